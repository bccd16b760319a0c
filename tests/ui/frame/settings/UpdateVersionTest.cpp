/*
 * Tests UpdateVersion's three static helpers. compare weighs a server answer against the built-in
 * version, sanitiseAnswer reduces raw server text to a dotted number or nothing, and
 * readStoredTime turns a stored check time into a bounded integer.
 */
#include "ui/frame/settings/UpdateVersion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using orv::UpdateVersion;

TEST(UpdateVersion, ComparesWithTheBuiltInVersionTokenByToken)
{
    struct Case
    {
        const char* answer;
        bool update;
        const char* latest;
    };
    // An empty answer keeps the built-in version as the latest. An older answer is still reported
    // as the latest, and a non-numeric token such as "x" counts as an update.
    const Case cases[] = {
        { "2.0.10", true, "2.0.10" },                            // 10 > 6 numerically, not as text
        { "2.1", true, "2.1" },       { "2.0", false, "2.0.6" }, // the built-in's third token is never compared
        { "2.0.6", false, "2.0.6" },  { "2.0.6.1", true, "2.0.6.1" },
        { "1.9.9", false, "1.9.9" }, // older, yet the latest known
        { "3.x", true, "3.x" },       { "", false, "2.0.6" },
    };
    for (const auto& c : cases)
    {
        const auto result = UpdateVersion::compare(c.answer, "2.0.6");
        EXPECT_EQ(result.updateAvailable, c.update) << c.answer;
        EXPECT_EQ(result.latestVersion, juce::String(c.latest)) << c.answer;
    }
}

TEST(UpdateVersion, KeepsOnlyShortDottedNumbersFromTheServer)
{
    // An answer is kept only as one to four digit groups joined by single dots, after surrounding
    // whitespace is trimmed. Empty groups, a sign, markup, a seven-digit group or five groups all
    // give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        { "2.0.7", "2.0.7" },
        { "  2.0.7\r\n", "2.0.7" },
        { "3", "3" },
        { "Unknown product", "" },
        { "<html>2.0.7</html>", "" },
        { "2..7", "" },
        { ".2", "" },
        { "2.", "" },
        { "-1.0", "" },
        { "1234567.0", "" },
        { "1.2.3.4.5.6.7.8.9.10.11.12", "" },
        { "1.2.3.4", "1.2.3.4" },
        { "1.2.3.4.5", "" },
        { "", "" },
    };
    for (const auto& [answer, kept] : cases)
        EXPECT_EQ(UpdateVersion::sanitiseAnswer(answer), juce::String(kept)) << answer;

    // Text built from the server's bytes without a check is checked here before it is trimmed.
    for (const char* raw : { "\xcc", "10.0.0\x80", " 1.2\xf0" })
        EXPECT_EQ(UpdateVersion::sanitiseAnswer(juce::String::fromUTF8(raw, int(std::strlen(raw)))), juce::String())
            << raw;
}

TEST(UpdateVersion, StoredTimesAreReadWithinASaneRange)
{
    // Leading digits are parsed and any rest is ignored, so " 42abc" gives 42. Non-numbers and
    // negatives give 0, and oversized values are clamped to kLatestStoredTime.
    const std::pair<const char*, juce::int64> cases[] = {
        { "1700000000000", 1700000000000 },
        { " 42abc", 42 },
        { "soon", 0 },
        { "", 0 },
        { "-5", 0 },
        { "-9223372036854775808", 0 },
        { "9223372036854775807", UpdateVersion::kLatestStoredTime },
        { "99999999999999999999999", UpdateVersion::kLatestStoredTime },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(UpdateVersion::readStoredTime(text), value) << text;
}
} // namespace
