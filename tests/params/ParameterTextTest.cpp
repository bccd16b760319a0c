/*
 * Table-driven tests for turning values into text and text back into values, for the plain,
 * decibel, boolean, discrete and frequency kinds. Each row names a Factory that builds a fresh
 * parameter, so no row sees state left by another. ShowsValues and ReadsTexts walk kShowCases and
 * kTextReadCases. The later tests cover setFromText, the round trip of shown text, processing
 * values and the logarithmic frequency axis.
 */
#include <gtest/gtest.h>

#include "params/BooleanParameter.h"
#include "params/DecibelParameter.h"
#include "params/DiscreteParameter.h"
#include "params/FrequencyParameter.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace orv;

namespace
{
using Factory = std::function<std::unique_ptr<Parameter>()>;

// -8..8 dB with one decimal, default 0.
const Factory gainDb = [] { return std::make_unique<DecibelParameter>("g", "", 1, 0, -8.0, 8.0, 0.0); };
const Factory percent = [] { return std::make_unique<Parameter>("p", "", "%", 0, "", 0, 0.0, 100.0, 0.0); };
const Factory twoDecimals = [] { return std::make_unique<Parameter>("p", "", "", 2, "", 0, 0.0, 10.0, 0.0); };
// Three choices fill the min, centre and max texts over -8..8 dB.
const Factory labelled = [] { return std::make_unique<Parameter>("l", "", "dB", 1, "Off|Mid|Max", 0, -8.0, 8.0, 0.0); };
// The single choice "0 dB" is the min text of -8..8, yet it also reads as a number.
const Factory zeroDbLabel = [] { return std::make_unique<Parameter>("z", "", "dB", 1, "0 dB", 0, -8.0, 8.0, 5.0); };
const Factory onOff = [] { return std::make_unique<BooleanParameter>("b", "", "Off|On", 0, 0.0); };
const Factory qShape = [] {
    // Five labels over 0..4 with default 2; a label is picked by index.
    return std::make_unique<DiscreteParameter>("q", "", "", 0, 4, 2, "Steep II|Steep I|Normal|Shallow I|Shallow II", 0);
};
// The labels are numbers that differ from their indices 0..3.
const Factory powersOfTwo = [] { return std::make_unique<DiscreteParameter>("n", "", "", 0, 3, 0, "1|2|4|8", 0); };
const Factory sensitivity = [] { return std::make_unique<DiscreteParameter>("s", "", "", 1, 200, 100, "", 0); };
// 20 Hz..20 kHz, default 1000.
const Factory audible = [] { return std::make_unique<FrequencyParameter>("f", "", 0, "", 0, 20.0, 20000.0, 1000.0); };

struct ShowCase
{
    const char* what;
    const Factory* make;
    double value;
    const char* text;
    const char* textWithUnit;
};

// Halves round towards positive infinity, so -2.25 shows as -2.2. Values beyond the range are
// shown, not clamped, and -0.4 at no decimals shows "0" with no sign. Min and max texts are shown
// bare and only the centre text gets the unit; the max text also covers 9.0, past the max. A
// boolean reads on from 0.5, and a choice index rounds. Frequencies up to 2500 show in Hz; above
// that they round to 100 Hz, so 3456 gives "3500" and "3.5 kHz".
const ShowCase kShowCases[] = {
    { "half rounds up", &gainDb, -2.25, "-2.2", "-2.2 dB" },
    { "half rounds up", &gainDb, 2.25, "2.3", "2.3 dB" },
    { "out of range is not clamped", &gainDb, 20.0, "20.0", "20.0 dB" },
    { "no decimals", &percent, 49.5, "50", "50 %" },
    { "no decimals", &percent, -0.4, "0", "0 %" },
    { "trailing zeros stay", &twoDecimals, 2.5, "2.50", "2.50" },
    { "min text without unit", &labelled, -8.0, "Off", "Off" },
    { "centre text with unit", &labelled, 0.0, "Mid", "Mid dB" },
    { "max text without unit", &labelled, 9.0, "Max", "Max" },
    { "boolean at half is on", &onOff, 0.5, "On", "On" },
    { "boolean below half is off", &onOff, 0.49, "Off", "Off" },
    { "choice", &qShape, 2.0, "Normal", "Normal" },
    { "choice rounds", &qShape, 2.4, "Normal", "Normal" },
    { "no such choice", &qShape, 5.0, "", "" },
    { "integer without choices", &sensitivity, 100.0, "100", "100" },
    { "hertz", &audible, 80.0, "80", "80 Hz" },
    { "threshold stays in hertz", &audible, 2500.0, "2500", "2500 Hz" },
    { "hertz rounds", &audible, 2499.6, "2500", "2500 Hz" },
    { "above threshold in 100 Hz steps", &audible, 2501.0, "2500", "2.5 kHz" },
    { "kilohertz", &audible, 3456.0, "3500", "3.5 kHz" },
    { "kilohertz near max", &audible, 19990.0, "20000", "20.0 kHz" },
};

struct TextReadCase
{
    const char* what;
    const Factory* make;
    const char* text;
    bool withUnit;
    bool ok;
    double value; // expected output; for a rejected text the current value
};

// A comma is a decimal point even before a point, so "1,234.5" gives 1.234. Out-of-range numbers
// are accepted, while empty, word, NaN, infinite and hex texts are refused. A plain Parameter
// reads a number before its texts, so "0 dB" is 0, not the min -8; a discrete one matches labels
// first, so "4" is index 2. "k" multiplies by 1000. With the unit, a bare number below the min is
// taken as kHz only if that reaches the min: 1.5 gives 1500, but 0.01 stays, since 10 is still
// below 20.
const TextReadCase kTextReadCases[] = {
    { "comma as point", &gainDb, "1,5", false, true, 1.5 },
    { "thousands comma", &gainDb, "1,234.5", false, true, 1.234 },
    { "leading space and unit", &gainDb, " 7 dB", true, true, 7.0 },
    { "out of range accepted", &gainDb, "99", false, true, 99.0 },
    { "empty", &gainDb, "", false, false, 0.0 },
    { "word", &gainDb, "loud", false, false, 0.0 },
    { "nan", &gainDb, "nan", false, false, 0.0 },
    { "infinity", &gainDb, "-inf", false, false, 0.0 },
    { "hex float", &gainDb, "0x1p2", false, false, 0.0 },
    { "min text ignores case", &labelled, "off", false, true, -8.0 },
    { "centre text", &labelled, "MID", false, true, 0.0 },
    { "number before texts", &zeroDbLabel, "0 dB", false, true, 0.0 },
    { "boolean label", &onOff, "on", false, true, 1.0 },
    { "choice ignores case", &qShape, "normal", false, true, 2.0 },
    { "number for a choice", &qShape, "3", false, true, 3.0 },
    { "unknown label", &qShape, "Medium", false, false, 2.0 },
    { "label wins over number", &powersOfTwo, "4", false, true, 2.0 },
    { "no rounding when read", &sensitivity, "100.4", false, true, 100.4 },
    { "k means kHz", &audible, "1.5k", false, true, 1500.0 },
    { "k means kHz with unit", &audible, "1.5 kHz", true, true, 1500.0 },
    { "plain number", &audible, "1.5", false, true, 1.5 },
    { "implicit kHz with unit", &audible, "1.5", true, true, 1500.0 },
    { "in range stays Hz", &audible, "30", true, true, 30.0 },
    { "no scaling when still below", &audible, "0.01", true, true, 0.01 },
    { "comma and k", &audible, "2,5k", false, true, 2500.0 },
    { "k without number", &audible, "k", false, false, 1000.0 },
    { "infinite kHz", &audible, "1e306k", false, false, 1000.0 },
};
} // namespace

TEST(ParameterText, ShowsValues)
{
    for (const auto& c : kShowCases)
    {
        const auto p = (*c.make)();
        EXPECT_EQ(p->valueToText(c.value), c.text) << c.what << " " << c.value;
        EXPECT_EQ(p->valueToTextWithUnit(c.value), c.textWithUnit) << c.what << " " << c.value;
    }
}

TEST(ParameterText, ReadsTexts)
{
    for (const auto& c : kTextReadCases)
    {
        const auto p = (*c.make)();
        // -12345 matches no row, so rejected rows that pass show that the reader wrote the current
        // value into out.
        double out = -12345.0;
        const bool ok = c.withUnit ? p->textWithUnitToValue(c.text, out) : p->textToValue(c.text, out);
        EXPECT_EQ(ok, c.ok) << c.what << " \"" << c.text << "\"";
        EXPECT_DOUBLE_EQ(out, c.value) << c.what << " \"" << c.text << "\"";
    }
}

TEST(ParameterText, SetFromTextForcesUnderstoodTextsAndIgnoresOthers)
{
    const auto p = gainDb();
    // "99" is accepted but set through the normalised axis, which clamps it to 8. setFromText
    // forces the write, so even "8" on a value of 8 raises every bit.
    EXPECT_TRUE(p->setFromText("99"));
    EXPECT_EQ(p->getValue(), 8.0) << "the normalised mapping clamps";
    EXPECT_EQ(p->getChangeFlags(), 0xffffu);

    p->testAndClearChangeFlags(ChangeFlags::allConsumers);
    EXPECT_TRUE(p->setFromText("8"));
    EXPECT_EQ(p->getChangeFlags(), 0xffffu) << "an understood text raises even without change";

    p->testAndClearChangeFlags(ChangeFlags::allConsumers);
    // Rejected texts write nothing and raise nothing.
    EXPECT_FALSE(p->setFromText(""));
    EXPECT_FALSE(p->setFromText("nan"));
    EXPECT_EQ(p->getValue(), 8.0);
    EXPECT_EQ(p->getChangeFlags(), 0u);
}

TEST(ParameterText, SetFromTextKeepsTheNumberExactly)
{
    // 0..100000000, no decimals.
    DiscreteParameter id("id", "", "", 0, 100000000, 0, "", 0);
    // Near 0.65 a float normalised position moves in steps of about 6e-8, about 6 units of this
    // range, so getting exactly 64938574 back needs more precision than that.
    ASSERT_TRUE(id.setFromText("64938574"));
    EXPECT_EQ(id.getValue(), 64938574.0);
    EXPECT_EQ(id.getText(), "64938574");

    const auto g = gainDb();
    ASSERT_TRUE(g->setFromText("2,5"));
    EXPECT_EQ(g->getValue(), 2.5);
    EXPECT_EQ(g->getNormalisedValue(), g->valueToNormalised(2.5));

    FrequencyParameter f("f", "", 0, "", 0, 20.0, 20000.0, 1000.0);
    // Without the unit, 0.01 is read as Hz and then clamped to the min 20.
    ASSERT_TRUE(f.setFromText("0.01"));
    EXPECT_EQ(f.getValue(), 20.0);
}

TEST(ParameterText, ShownTextReadsBackToTheShownValue)
{
    for (const Factory* make : { &gainDb, &percent, &labelled, &onOff, &qShape, &audible })
    {
        const auto p = (*make)();
        for (float n : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // Forced with no change bits, so only the value moves.
            p->setNormalisedValue(n, true, 0);
            const juce::String shown = p->getText();
            // At each of five points over the axis, the shown text must read back and then show
            // the same text again.
            ASSERT_TRUE(p->setFromText(shown)) << shown;
            EXPECT_EQ(p->getText(), shown);
        }
    }
}

TEST(ParameterKinds, ProcessingValues)
{
    DecibelParameter db("g", "", 1, 0, -8.0, 8.0, 0.0);
    // 0 dB maps to a gain of 1.0, and -6 dB to 10^(-6/20), about 0.5012.
    EXPECT_EQ(db.getProcessingValue(), 1.0) << "0 dB must be exactly unity";
    db.setValue(-6.0, false);
    EXPECT_NEAR(db.getProcessingValue(), 0.5011872336272722, 1e-15);
    db.setValue(-2.25, false); // the engine hears the shown -2.2 dB
    EXPECT_NEAR(db.getProcessingValue(), std::pow(10.0, -2.2 / 20.0), 1e-12);

    FrequencyParameter f("f", "", 0, "", 0, 20.0, 20000.0, 3456.0);
    // A frequency's processing value is its rounded shown value: 3456 gives 3500 and 123.4 gives
    // 123, while noRounding passes 3456 through.
    EXPECT_EQ(f.getProcessingValue(), 3500.0);
    f.setValue(123.4, false);
    EXPECT_EQ(f.getProcessingValue(), 123.0);
    FrequencyParameter exact("f", "", 0, "", ParamFlags::noRounding, 20.0, 20000.0, 3456.0);
    EXPECT_EQ(exact.getProcessingValue(), 3456.0);

    DiscreteParameter d("d", "", "", 0, 4, 0, "", 0);
    d.setValue(2.4, false);
    // A discrete processing value is not rounded, so 2.4 stays 2.4; 0..4 counts 5 steps, both ends
    // included.
    EXPECT_DOUBLE_EQ(d.getProcessingValue(), 2.4);
    EXPECT_EQ(d.getNumSteps(), 5);

    BooleanParameter b("b", "", "Off|On", 0, 1.0);
    EXPECT_EQ(b.getProcessingValue(), 1.0);
    // setMinMax on a boolean leaves its range at 0..1.
    b.setMinMax(-5.0, 5.0);
    EXPECT_EQ(b.getMin(), 0.0);
    EXPECT_EQ(b.getMax(), 1.0);
}

TEST(ParameterKinds, FrequencyAxisIsLogarithmic)
{
    FrequencyParameter f("f", "", 0, "", 0, 10.0, 5000.0, 80.0);
    // On a log axis 0.5 is the geometric mean of the ends, sqrt(10 * 5000) ≈ 223.607, and 80 sits
    // at log(80 / 10) / log(5000 / 10) = log 8 / log 500.
    EXPECT_NEAR(f.normalisedToValue(0.5f), 223.606797749979, 1e-9);
    EXPECT_NEAR(f.valueToNormalised(223.606797749979), 0.5f, 1e-7);
    EXPECT_NEAR(f.getNormalisedValue(), std::log(8.0) / std::log(500.0), 1e-6);
    EXPECT_EQ(f.normalisedToValue(0.0f), 10.0);
    EXPECT_EQ(f.normalisedToValue(1.0f), 5000.0);
}

TEST(ParameterKinds, TypeNames)
{
    EXPECT_EQ(onOff()->getTypeName(), "TimeParameter");
    EXPECT_EQ(gainDb()->getTypeName(), "DecibelParameter");
    EXPECT_EQ(qShape()->getTypeName(), "DiscreteParameter");
    EXPECT_EQ(audible()->getTypeName(), "FrequencyParameter");
    // A plain Parameter's choices fill its min, centre and max texts, but a discrete parameter's
    // choices leave them empty.
    EXPECT_EQ(qShape()->getMinText(), "") << "choices alone label a discrete parameter";
    EXPECT_EQ(audible()->getUnit(), "Hz");
}
