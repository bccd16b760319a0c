/*
 * Implements the panel's component-free rules as static functions that depend only on their
 * arguments, apart from the existence test that cleanHistory's caller supplies. The history pair
 * works as a round trip: splitHistory turns the stored "|"-joined string into entries, and
 * cleanHistory returns the list that is joined and stored again.
 */
#include "ui/smartops/SmartActionRules.h"

#include "params/PlainPath.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace orv
{
int SmartActionRules::scaled(float length, float scale) { return truncatedPx(length, scale); }

int SmartActionRules::bandsRowY(const OperationControlMask& mask, float scale, int header)
{
    int y = scaled(319.5f, scale) + header;
    if (mask[OperationRequest::lowestHz] || mask[OperationRequest::highestHz] || mask[OperationRequest::amount])
        y += scaled(130.5f, scale);
    if (mask[OperationRequest::matchLoudness])
        y += scaled(20.5f, scale);
    return y;
}

std::vector<int> SmartActionRules::toggleXs(const juce::StringArray& targetNames, float scale)
{
    const int start = scaled(146.5f, scale);
    const int w = scaled(20.5f, scale);
    std::vector<int> xs;
    int x = start;
    for (const juce::String& name : targetNames)
    {
        if (name.isEmpty())
        {
            // x has moved from start only once a toggle is placed, so leading empty names add
            // nothing, while each later empty name adds another half width: names A, empty, B put
            // B at start + w + gap + w/2.
            if (x != start)
                x += w / 2;
            continue;
        }
        xs.push_back(x);
        x += w + scaled(2.5f, scale);
    }
    return xs;
}

juce::StringArray SmartActionRules::splitHistory(const juce::String& saved, bool dropDuplicates)
{
    juce::StringArray entries;
    if (saved.isEmpty())
        return entries;
    entries.addTokens(saved, "|", "");
    // removeDuplicates(false) compares case-sensitively and keeps the first copy, so the newest
    // entry survives.
    if (dropDuplicates)
        entries.removeDuplicates(false);
    return entries;
}

juce::StringArray SmartActionRules::cleanHistory(const juce::StringArray& entries, const juce::String& newestPath,
                                                 const std::function<bool(const juce::String&)>& isExistingFile)
{
    juce::StringArray list(entries);
    if (newestPath.isNotEmpty())
        list.insert(0, newestPath);
    list.removeDuplicates(false);
    // Walking backwards keeps the indices still to be visited valid; the limit counts positions
    // before removals, so 20 entries with 3 missing among the first 16 leave 13.
    for (int i = list.size(); --i >= 0;)
        if (i >= kMaxHistory || ! isExistingFile(list[i]))
            list.remove(i);
    return list;
}

juce::String SmartActionRules::suggestedCurveName(const juce::String& instanceName)
{
    return instanceName.removeCharacters("/\\?%*:|\"<>.");
}

juce::File SmartActionRules::cacheFileFor(const juce::File& audioFile, const juce::String& referenceWildcard)
{
    // For /music/take.wav and "*.ext" this gives /music/take.ext.
    return PlainPath::child(audioFile.getParentDirectory(),
                            audioFile.getFileNameWithoutExtension() + referenceWildcard.removeCharacters("*"));
}

bool SmartActionRules::isReferenceFile(const juce::File& file, const juce::String& referenceWildcard)
{
    return ("*" + file.getFileExtension()) == referenceWildcard;
}

int SmartActionRules::parseLenientInt(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    juce::int64 value = 0;
    // limit is one past INT_MAX so "-2147483648" reaches INT_MIN exactly, and jmin keeps long
    // digit strings from overflowing the int64; " +99999999999" ends as 2147483647.
    const juce::int64 limit = juce::int64(std::numeric_limits<int>::max()) + 1;
    while (juce::CharacterFunctions::isDigit(*p))
    {
        value = juce::jmin(limit, value * 10 + (p.getAndAdvance() - '0'));
    }
    if (negative)
        value = -value;
    return int(juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

double SmartActionRules::parseStoredNumber(const juce::String& text)
{
    std::istringstream in(text.trim().toStdString());
    // The classic locale makes '.' the decimal point whatever the user's locale; reading stops at
    // the first character that isn't part of the number, so "1,5" gives 1.
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (! (in >> value) || ! std::isfinite(value))
        return 0.0;
    return value;
}

juce::String SmartActionRules::formatStoredNumber(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The default stream precision is six, so 0.1234567 becomes "0.123457" and 10000000 becomes
    // "1e+07".
    out << value;
    return juce::String(out.str());
}

// Integer division truncates: 37 gives 35, 4 gives 0, 100 stays 100.
juce::String SmartActionRules::progressText(int percent) { return "Progress " + juce::String(percent / 5 * 5) + "%"; }
} // namespace orv
