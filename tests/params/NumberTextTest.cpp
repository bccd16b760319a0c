/*
 * Tests NumberText's reading and formatting of numbers. A table of cases gives each text, whether
 * a comma counts as the decimal point, and the expected success and value; the first test runs
 * every case and checks that a rejected text leaves the output untouched. The other tests check
 * that integer reading saturates instead of overflowing, and that formatting uses a full stop and
 * keeps trailing zeros.
 */
#include <gtest/gtest.h>

#include "params/NumberText.h"

#include <climits>
#include <cmath>

using orv::NumberText;

namespace
{
// One reading case; value is checked only when ok is true.
struct ReadCase
{
    const char* text;
    bool commaAsPoint;
    bool ok;
    double value;
};

// Examples: "3,5 dB" without the comma flag stops at the comma and gives 3, while "1,234.5" with
// the flag reads the comma as the point and stops at the full stop, giving 1.234; overflow such as
// "1e400" is rejected, but underflow is accepted.
const ReadCase kReadCases[] = {
    { "3.5", false, true, 3.5 },        { "  7", false, true, 7.0 },
    { "-2.25 dB", false, true, -2.25 }, { "+4", false, true, 4.0 },
    { ".5", false, true, 0.5 },         { "5.", false, true, 5.0 },
    { "1e3Hz", false, true, 1000.0 },   { "2.5E-1", false, true, 0.25 },
    { "1e", false, true, 1.0 }, // an exponent without digits is not part of the number
    { "1e+", false, true, 1.0 },        { "3,5 dB", true, true, 3.5 },
    { "3,5 dB", false, true, 3.0 },     { "1,234.5", true, true, 1.234 },
    { "1e-400", false, true, 0.0 }, // underflows to zero: still a number
    { "", false, false, 0.0 },          { "   ", false, false, 0.0 },
    { "Off", false, false, 0.0 },       { ".", false, false, 0.0 },
    { "-", false, false, 0.0 },         { "+-1", false, false, 0.0 },
    { "nan", false, false, 0.0 },       { "NaN(1)", false, false, 0.0 },
    { "inf", false, false, 0.0 },       { "-Infinity", false, false, 0.0 },
    { "0x10", false, false, 0.0 },      { "0x1p3", false, false, 0.0 },
    { "-0X1.8p1", false, false, 0.0 },  { "1e400", false, false, 0.0 },
    { "-1e309", false, false, 0.0 },
};
} // namespace

TEST(NumberText, ReadsOnlyFiniteDecimalNumbers)
{
    for (const auto& c : kReadCases)
    {
        // A sentinel that no case expects, so any write on rejection shows.
        double value = -99.0;
        const bool ok = NumberText::readLeadingNumber(juce::String(c.text), value, c.commaAsPoint);
        EXPECT_EQ(ok, c.ok) << "text \"" << c.text << "\"";
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value) << "text \"" << c.text << "\"";
        else
            EXPECT_EQ(value, -99.0) << "a rejected text must leave the output alone: \"" << c.text << "\"";
    }
}

TEST(NumberText, ReadsIntegersLikeAtoiWithoutOverflow)
{
    EXPECT_EQ(NumberText::readLeadingInt(" 30S"), 30);
    EXPECT_EQ(NumberText::readLeadingInt("-12"), -12);
    EXPECT_EQ(NumberText::readLeadingInt("S"), 0);
    // Out-of-range digits saturate to INT_MAX or INT_MIN instead of wrapping.
    EXPECT_EQ(NumberText::readLeadingInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(NumberText::readLeadingInt("-99999999999999999999"), INT_MIN);
}

TEST(NumberText, FormatsWithFullStopAndKeepsTrailingZeros)
{
    EXPECT_EQ(NumberText::formatFixed(2.5, 2), "2.50");
    EXPECT_EQ(NumberText::formatFixed(-2.2, 1), "-2.2");
    EXPECT_EQ(NumberText::formatFixed(20.0, 1), "20.0");
    EXPECT_EQ(NumberText::formatInt(50.0), "50");
    // Values beyond int range are clamped, so 1e30 formats as INT_MAX.
    EXPECT_EQ(NumberText::formatInt(1e30), juce::String(INT_MAX));
}
