/*
 * Checks a version string received from an update query and compares it with the built-in version,
 * group by group, as whole numbers.
 */
#include "ui/frame/UpdateVersion.h"

namespace orv
{
juce::String UpdateVersion::sanitiseAnswer(const juce::String& answer)
{
    const auto text = answer.trim();
    if (text.isEmpty() || text.length() > kMaxVersionLength)
        return {};

    // At most four groups of at most six digits, separated by single dots.
    int groupLength = 0;
    int groups = 1;
    for (auto c : text)
    {
        if (c >= '0' && c <= '9')
        {
            if (++groupLength > 6)
                return {};
        }
        else if (c == '.' && groupLength > 0 && groups < kMaxVersionGroups)
        {
            groupLength = 0;
            ++groups;
        }
        else
            return {};
    }
    // A trailing dot leaves groupLength at 0 and is rejected, so "1.2." fails and "1.2.3" passes.
    return groupLength > 0 ? text : juce::String();
}

UpdateVersion::Comparison UpdateVersion::compare(const juce::String& latest, const juce::String& builtIn)
{
    juce::StringArray latestTokens;
    latestTokens.addTokens(latest, ".", "");
    juce::StringArray builtInTokens;
    builtInTokens.addTokens(builtIn, ".", "");

    Comparison result;
    result.latestVersion = builtIn;
    // Only latest's groups are walked, and a missing built-in group reads as 0: latest 1.2.1
    // against 1.2 reports an update at the third group, while equal leading groups leave
    // latestVersion as builtIn.
    for (int i = 0; i < latestTokens.size(); ++i)
    {
        const int a = latestTokens[i].getIntValue();
        const int b = builtInTokens[i].getIntValue();
        if (a != b)
        {
            result.updateAvailable = a > b;
            result.latestVersion = latest;
            break;
        }
    }
    return result;
}
} // namespace orv
