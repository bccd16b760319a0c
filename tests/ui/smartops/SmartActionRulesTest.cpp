/*
 * Checks the pure layout, history, naming, parsing and formatting rules of SmartActionRules
 * against tables of expected values, with no panel built. Each test runs its cases through static
 * functions and compares exact results. Layout cases are checked at UI scales 1, 1.25 and 1.5.
 * Text rules are checked against empty, malformed and overflowing input.
 */
#include <gtest/gtest.h>

#include "ui/smartops/SmartActionRules.h"

using orv::OperationControlMask;
using orv::SmartActionRules;

namespace
{
// Sets each listed index on a default-built mask. Indices must lie within entries, since a
// negative one wraps through the size_t cast.
OperationControlMask maskOf(std::initializer_list<int> on)
{
    OperationControlMask m;
    for (int i : on)
        m.entries[size_t(i)] = true;
    return m;
}
} // namespace

TEST(SmartActionRules, LengthsAndBandsRowPerScale)
{
    struct Case
    {
        float scale;
        int header, learnX, learnW, spinner;
    };
    // Each expected length is the scaled product with its fraction dropped, e.g. 28.5 × 1.25 =
    // 35.625 gives 35 and 145.5 × 1.5 = 218.25 gives 218.
    for (const Case& c :
         { Case{ 1.0f, 28, 145, 181, 48 }, Case{ 1.25f, 35, 181, 226, 60 }, Case{ 1.5f, 42, 218, 272, 72 } })
    {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(SmartActionRules::scaled(28.5f, c.scale), c.header);
        EXPECT_EQ(SmartActionRules::scaled(145.5f, c.scale), c.learnX);
        EXPECT_EQ(SmartActionRules::scaled(181.5f, c.scale), c.learnW);
        EXPECT_EQ(SmartActionRules::scaled(48.5f, c.scale), c.spinner);
    }

    struct Row
    {
        OperationControlMask mask;
        int y;
    };
    // At scale 1, entry 3 lowers the row by 20 and entry 2 alone lowers it by 130, as far as
    // entries 0 to 2 together; entries 4 and 5 leave it at 347.
    const Row rows[] = { { maskOf({}), 347 },          { maskOf({ 4, 5 }), 347 }, { maskOf({ 3 }), 367 },
                         { maskOf({ 0, 1, 2 }), 477 }, { maskOf({ 2 }), 477 },    { maskOf({ 0, 1, 2, 3 }), 497 } };
    for (const Row& r : rows)
        EXPECT_EQ(SmartActionRules::bandsRowY(r.mask, 1.0f, 28), r.y);
    // The 195 and 30 terms are 1.5 times the 130 and 20 steps seen at scale 1.
    EXPECT_EQ(SmartActionRules::bandsRowY(maskOf({ 0, 3 }), 1.5f, 42), 479 + 42 + 195 + 30);
}

TEST(SmartActionRules, BandToggleRowOpensGapsOnlyInside)
{
    struct Case
    {
        juce::StringArray names;
        float scale;
        std::vector<int> xs;
    };
    // Empty names take no position and only widen the gap before the next toggle. At scale 1
    // toggles stand 22 apart from 146 and each empty name adds 10, so 278 to 310 is 32. A leading
    // empty name adds nothing. At 1.5 the step is 33 and each gap adds 15.
    const Case cases[] = {
        // The product's targets: groups of seven and two, half a toggle apart.
        { { "1", "2", "3", "4", "5", "6", "CF", "", "HP", "LP" },
          1.0f,
          { 146, 168, 190, 212, 234, 256, 278, 310, 332 } },
        { { "", "A", "B" }, 1.0f, { 146, 168 } },
        { { "A", "", "", "B" }, 1.0f, { 146, 188 } },
        { { "A", "", "B" }, 1.5f, { 219, 219 + 30 + 3 + 15 } },
        { {}, 1.0f, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartActionRules::toggleXs(c.names, c.scale), c.xs) << c.names.joinIntoString(",");
}

TEST(SmartActionRules, HistoryIsDedupedBoundedAndKeepsOnlyExistingFiles)
{
    // Any path containing "gone" counts as a missing file.
    auto exists = [](const juce::String& path) { return ! path.contains("gone"); };
    struct Case
    {
        juce::String saved, newest, expected;
    };
    const Case cases[] = {
        { "", "", "" },
        { "", "/a", "/a" },
        { "/a|/b|/c", "/b", "/b|/a|/c" }, // a listed path moves to the front
        { "/a|/gone|/b", "", "/a|/b" },   // missing files go
        { "/a|/a|/b", "", "/a|/b" },      // duplicates go
        { "/A|/a", "", "/A|/a" },         // paths compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartActionRules::cleanHistory(SmartActionRules::splitHistory(c.saved, false), c.newest, exists)
                      .joinIntoString("|"),
                  c.expected)
            << c.saved;

    // Seventeen entries: the oldest goes, counted before the missing ones are dropped.
    juce::StringArray many;
    for (int i = 0; i < 17; ++i)
        many.add("/f" + juce::String(i));
    many.set(3, "/gone");
    const juce::StringArray kept = SmartActionRules::cleanHistory(many, {}, exists);
    // Seventeen entries are cut to sixteen, dropping /f16, then /gone is removed, which leaves 15
    // with /f15 last.
    EXPECT_EQ(kept.size(), 15);
    EXPECT_EQ(kept[kept.size() - 1], "/f15");

    // With the flag set, repeats are dropped and the first occurrence keeps its place; without it,
    // all three are kept.
    EXPECT_EQ(SmartActionRules::splitHistory("/a|/b|/a", true).joinIntoString(","), "/a,/b");
    EXPECT_EQ(SmartActionRules::splitHistory("/a|/b|/a", false).size(), 3);
    EXPECT_TRUE(SmartActionRules::splitHistory("", false).isEmpty());
}

TEST(SmartActionRules, SuggestedNamesAndCacheFiles)
{
    EXPECT_EQ(SmartActionRules::suggestedCurveName("ORV Tessaly M (2)"), "ORV Tessaly M (2)");
    // Colons, dots, slashes, backslashes, ?, %, *, |, quotes and angle brackets are removed, while
    // spaces and parentheses stay.
    EXPECT_EQ(SmartActionRules::suggestedCurveName("Mix: v1.2/3\\4?5%6*7|8\"9<0>"), "Mix v1234567890");

    const juce::String wildcard = "*.tessalymref";
    struct Case
    {
        const char* audio;
        const char* cache;
    };
    // Only the last extension of the file's own name is replaced by the wildcard's, so
    // "Mix.final.wav" keeps ".final".
    const Case cases[] = {
        { "/music/Mix.wav", "/music/Mix.tessalymref" },
        { "/music/Mix.final.wav", "/music/Mix.final.tessalymref" },
        // A dot in a folder name and a file name without extension keep the file's own name.
        { "/music/v1.2/Mix", "/music/v1.2/Mix.tessalymref" },
        { "/music/.hidden", "/music/.hidden.tessalymref" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartActionRules::cacheFileFor(juce::File(c.audio), wildcard).getFullPathName(), c.cache);

    EXPECT_TRUE(SmartActionRules::isReferenceFile(juce::File("/x/Mix.tessalymref"), wildcard));
    // The extension is compared case-sensitively.
    EXPECT_FALSE(SmartActionRules::isReferenceFile(juce::File("/x/Mix.TESSALYMREF"), wildcard));
    EXPECT_FALSE(SmartActionRules::isReferenceFile(juce::File("/x/Mix"), wildcard));
}

TEST(SmartActionRules, StoredTextsReadLenientlyAndWriteWithoutLocale)
{
    struct IntCase
    {
        const char* text;
        int value;
    };
    // Leading spaces and a sign are accepted, reading stops at the first non-digit, text without
    // digits gives 0, and values beyond int are clamped to its limits.
    for (const IntCase& c : { IntCase{ "5", 5 }, IntCase{ "  -1", -1 }, IntCase{ "+3abc", 3 }, IntCase{ "abc", 0 },
                              IntCase{ "", 0 }, IntCase{ "-", 0 }, IntCase{ "1.9", 1 },
                              IntCase{ "99999999999", 2147483647 }, IntCase{ "-99999999999", -2147483647 - 1 } })
        EXPECT_EQ(SmartActionRules::parseLenientInt(c.text), c.value) << c.text;

    struct NumberCase
    {
        const char* text;
        double value;
    };
    // Text that is not a number, and "inf", reads as 0, while exponent notation is read.
    for (const NumberCase& c : { NumberCase{ "250", 250.0 }, NumberCase{ "-12.5", -12.5 }, NumberCase{ "x", 0.0 },
                                 NumberCase{ "inf", 0.0 }, NumberCase{ "1e3", 1000.0 } })
        EXPECT_EQ(SmartActionRules::parseStoredNumber(c.text), c.value) << c.text;

    // The results fit six significant digits with trailing zeros and a bare point trimmed, and the
    // decimal point is always '.'.
    EXPECT_EQ(SmartActionRules::formatStoredNumber(40000.0), "40000");
    EXPECT_EQ(SmartActionRules::formatStoredNumber(12345.678), "12345.7");
    EXPECT_EQ(SmartActionRules::formatStoredNumber(-12.5), "-12.5");
    EXPECT_EQ(SmartActionRules::formatStoredNumber(30.000001), "30");

    // The percentage is rounded down to a multiple of 5, so 4 shows 0% and 37 shows 35%.
    for (const auto& [percent, text] : { std::pair<int, const char*>{ 0, "Progress 0%" },
                                         { 4, "Progress 0%" },
                                         { 37, "Progress 35%" },
                                         { 100, "Progress 100%" } })
        EXPECT_EQ(SmartActionRules::progressText(percent), text);
}
