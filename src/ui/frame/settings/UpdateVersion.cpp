#include "ui/frame/settings/UpdateVersion.h"

#include "params/SafeXml.h"

#include <cstdlib>
#include <cstring>

namespace orv
{
juce::String UpdateVersion::sanitiseAnswer(const juce::String& answer)
{
    // The bytes are checked before any text function walks them.
    const char* raw = answer.toRawUTF8();
    const auto rawSize = std::strlen(raw);
    if (rawSize > std::size_t(kMaxAnswerBytes) || ! SafeXml::isValidUtf8(raw, rawSize))
        return {};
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
    return groupLength > 0 ? text : juce::String();
}

juce::int64 UpdateVersion::readStoredTime(const juce::String& text)
{
    // Read like the framework reads a 64-bit number (leading white space, a sign, the digits up
    // to the first other character, 0 for none) but saturating instead of overflowing.
    const char* raw = text.toRawUTF8();
    const long long value = std::strtoll(raw, nullptr, 10);
    return juce::jlimit(juce::int64(0), kLatestStoredTime, juce::int64(value));
}

UpdateVersion::Comparison UpdateVersion::compare(const juce::String& latest, const juce::String& builtIn)
{
    juce::StringArray latestTokens;
    latestTokens.addTokens(latest, ".", "");
    juce::StringArray builtInTokens;
    builtInTokens.addTokens(builtIn, ".", "");

    Comparison result;
    result.latestVersion = builtIn;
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
