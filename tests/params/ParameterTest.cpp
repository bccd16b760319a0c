/*
 * Unit tests for the Parameter class as these tests drive it. The constructor splits the id and
 * the choice texts, and values map to a 0..1 normalised axis that is linear, skewed or inverted.
 * Readers clamp to the full and the restricted range while the raw value is stored as given, and
 * the rounding and interval helpers follow the decimals count. Change flags record which consumers
 * still have to see a change, so almost every test checks getChangeFlags after a setter: a setter
 * that finds no real change must raise nothing.
 */
#include <gtest/gtest.h>

#include "params/DiscreteParameter.h"
#include "params/Parameter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace ChangeFlags = orv::ChangeFlags;
using orv::Parameter;
namespace ParamFlags = orv::ParamFlags;

namespace
{
// Returns by value. The value argument is both the default and the starting value, and flags go
// straight to the constructor.
Parameter gain(double value = 0.0, uint32_t flags = 0)
{
    // -8..8 dB with one decimal: the shape of most of the equaliser's gains.
    return Parameter("gain", "Gain", "dB", 1, "", flags, -8.0, 8.0, value);
}
} // namespace

TEST(Parameter, ConstructionSplitsNameAndChoiceTexts)
{
    // The id holds two names joined by '|': the part before it becomes the id and the part after
    // it the legacy id, and with an empty display name the whole string is shown.
    Parameter legacy("eqRange|parameterRange", "", "%", 0, "", 0, -200, 200, 100);
    EXPECT_EQ(legacy.getId(), "eqRange");
    EXPECT_TRUE(legacy.hasLegacyId());
    EXPECT_EQ(legacy.getLegacyId(), "parameterRange");
    EXPECT_EQ(legacy.getDisplayName(), "eqRange|parameterRange");
    EXPECT_EQ(legacy.getTypeName(), "Parameter");

    Parameter plain("outGain", "Output Gain", "dB", 1, "", 0, -12, 12, 0);
    EXPECT_FALSE(plain.hasLegacyId());
    EXPECT_EQ(plain.getLegacyId(), "");
    EXPECT_EQ(plain.getDisplayName(), "Output Gain");

    struct Case
    {
        const char* choices;
        const char* minText;
        const char* centreText;
        const char* maxText;
        int numChoices;
    };
    // A choice string fills the min, centre and max texts only for one to three entries. Two give
    // min and max, three give all three and one gives only the min; four give none, though every
    // entry still counts as a choice. Quotes around "a|b" stay in the text.
    const Case
        cases[] = {
            { "Off|On", "Off", "", "On", 2 },       { "Low|Mid|High", "Low", "Mid", "High", 3 },
            { "Only", "Only", "", "", 1 },          { "A|B|C|D", "", "", "", 4 },
            { "\"a|b\"|c", "\"a|b\"", "", "c", 2 }, // "|" inside double quotes does not split
        };
    for (const auto& c : cases)
    {
        // Range 0..10 with no unit; only the choice string differs between cases.
        Parameter p("p", "", "", 0, c.choices, 0, 0, 10, 0);
        EXPECT_EQ(p.getMinText(), c.minText) << c.choices;
        EXPECT_EQ(p.getCentreText(), c.centreText) << c.choices;
        EXPECT_EQ(p.getMaxText(), c.maxText) << c.choices;
        EXPECT_EQ(p.getChoices().size(), c.numChoices) << c.choices;
    }
}

TEST(Parameter, DefaultOutsideRangeClampsOnlyTheValue)
{
    Parameter p("p", "", "", 1, "", 0, -8, 8, 12);
    // Both defaults keep 12 unclamped. Only the value is cut to 8, which is normalised 1, and
    // building the parameter raises no change flag.
    EXPECT_EQ(p.getDefault(), 12.0);
    EXPECT_EQ(p.getDeclaredDefault(), 12.0);
    EXPECT_EQ(p.getValue(), 8.0);
    EXPECT_EQ(p.getNormalisedValue(), 1.0f);
    EXPECT_EQ(p.getChangeFlags(), 0u);
}

TEST(Parameter, NormalisedMappingIsLinearAndHonoursInversion)
{
    Parameter p = gain();
    // Over -8..8 the span is 16, so 4 maps to (4 + 8) / 16 = 0.75 and 0.25 maps back to -8 + 0.25
    // * 16 = -4. Inputs outside either axis are clamped to its ends.
    EXPECT_FLOAT_EQ(p.valueToNormalised(-8), 0.0f);
    EXPECT_FLOAT_EQ(p.valueToNormalised(4), 0.75f);
    EXPECT_FLOAT_EQ(p.valueToNormalised(100), 1.0f);
    EXPECT_DOUBLE_EQ(p.normalisedToValue(0.25f), -4.0);
    EXPECT_EQ(p.normalisedToValue(-0.5f), -8.0);
    EXPECT_EQ(p.normalisedToValue(1.5f), 8.0);

    // With the inverted flag the axis runs from max to min: normalised 0.25 gives 10 - 0.25 * 10 =
    // 7.5, and the stored value 0 reads as normalised 1.
    Parameter inverted("inv", "", "", 0, "", ParamFlags::inverted, 0, 10, 0);
    EXPECT_EQ(inverted.valueToNormalised(0), 1.0f);
    EXPECT_EQ(inverted.normalisedToValue(0.0f), 10.0);
    EXPECT_DOUBLE_EQ(inverted.normalisedToValue(0.25f), 7.5);
    EXPECT_EQ(inverted.getNormalisedValue(), 1.0f);
}

TEST(Parameter, SkewMapWarpsTheNormalisedAxisBothWays)
{
    Parameter p("p", "", "", 2, "", 0, 0, 100, 0);
    // Points are (normalised, fraction of range) pairs, and a later point with a smaller x is
    // refused.
    EXPECT_FALSE(p.setSkewMap({ { 0.5f, 0.2f }, { 0.4f, 0.6f } })); // x must increase
    ASSERT_TRUE(p.setSkewMap({ { 0.5f, 0.2f } }));
    // At these points the map acts as straight segments through (0, 0), (0.5, 0.2) and (1, 1). So
    // 0.5 gives 0.2 of 0..100, which is 20, and 0.75 gives 0.2 + 0.5 * 0.8 = 0.6, which is 60; the
    // reverse mapping undoes both.
    EXPECT_NEAR(p.normalisedToValue(0.5f), 20.0, 1e-4);
    EXPECT_NEAR(p.normalisedToValue(0.75f), 60.0, 1e-4);
    EXPECT_NEAR(p.valueToNormalised(20.0), 0.5f, 1e-6);
    EXPECT_NEAR(p.valueToNormalised(60.0), 0.75f, 1e-6);
}

TEST(Parameter, SetNormalisedRaisesOnlyOnRealChange)
{
    Parameter p("p", "", "", 2, "", 0, 0, 1, 0);
    // The first set moves 0 to 0.25 and raises every consumer bit it is given, which reads back as
    // 0xffff.
    p.setNormalisedValue(0.25f, false, ChangeFlags::allConsumers);
    EXPECT_EQ(p.getChangeFlags(), 0xffffu);
    EXPECT_DOUBLE_EQ(p.getValue(), 0.25);

    ASSERT_TRUE(p.testAndClearChangeFlags(ChangeFlags::allConsumers));
    // After clearing, the same value again raises nothing; only the force argument of the third
    // call raises the host bit with no change.
    p.setNormalisedValue(0.25f, false, ChangeFlags::allConsumers);
    EXPECT_EQ(p.getChangeFlags(), 0u);

    p.setNormalisedValue(0.25f, true, ChangeFlags::host);
    EXPECT_EQ(p.getChangeFlags(), (uint32_t) ChangeFlags::host) << "force writes and raises even without change";
}

TEST(Parameter, SteppedParameterRaisesOnlyWhenTheRoundedValueMoves)
{
    // Range 0..4, default 2, no labels.
    orv::DiscreteParameter p("q", "", "", 0, 4, 2, "", 0);
    // 2.3 is stored as it is but still rounds to step 2, the step it started on, so no flag is
    // raised; 2.6 rounds to 3 and raises all bits.
    p.setNormalisedValue((float) (2.3 / 4.0), false, ChangeFlags::allConsumers);
    EXPECT_NEAR(p.getValue(), 2.3, 1e-6) << "the new value is taken";
    EXPECT_EQ(p.getChangeFlags(), 0u) << "but nobody is told: the step did not change";

    p.setNormalisedValue((float) (2.6 / 4.0), false, ChangeFlags::allConsumers);
    EXPECT_EQ(p.getChangeFlags(), 0xffffu);
    EXPECT_EQ(p.getIntValue(), 3);
}

TEST(Parameter, SetValueStoresUnclampedAndReadersClamp)
{
    Parameter p = gain();
    // The raw value keeps 20 while getValue clamps to the max and isAtMax holds. A second
    // setValue(20) finds the raw value unchanged and raises nothing.
    p.setValue(20.0, false);
    EXPECT_EQ(p.getRawValue(), 20.0);
    EXPECT_EQ(p.getValue(), 8.0);
    EXPECT_TRUE(p.isAtMax());
    EXPECT_EQ(p.getChangeFlags(), 0xffffu);

    p.testAndClearChangeFlags(ChangeFlags::allConsumers);
    p.setValue(20.0, false);
    EXPECT_EQ(p.getChangeFlags(), 0u);
}

TEST(Parameter, NanNeverReachesTheValue)
{
    Parameter p = gain(2.0);
    // Both setters are forced and still leave the value at 2 and the flags clear, so a NaN is
    // dropped even when forced.
    p.setNormalisedValue(std::numeric_limits<float>::quiet_NaN(), true, ChangeFlags::allConsumers);
    p.setValue(std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_EQ(p.getValue(), 2.0);
    EXPECT_EQ(p.getChangeFlags(), 0u);
}

TEST(Parameter, RestrictedRangeNarrowsReadersButKeepsTheStoredValue)
{
    Parameter p = gain(5.0);
    // The stored 5 now reads as 3, which is (3 + 8) / 16 = 0.6875 on the full axis, while the raw
    // 5 is 0.8125. Consumers get all value bits plus restrictedRange. The third argument shows up
    // as the declared default, while getDefault keeps 5.
    p.setRestrictedRange(-3, 3, 0, 1);
    EXPECT_EQ(p.getValue(), 3.0);
    EXPECT_EQ(p.getRawValue(), 5.0);
    EXPECT_EQ(p.getNormalisedValue(), 0.6875f);
    EXPECT_EQ(p.getRawNormalisedValue(), 0.8125f);
    EXPECT_EQ(p.getChangeFlags(), 0xffffu | ChangeFlags::restrictedRange);
    EXPECT_EQ(p.getDefault(), 5.0) << "the current default is not moved";
    EXPECT_EQ(p.getDeclaredDefault(), 0.0);

    // Arguments outside the full range are cut to it; a value inside stays unflagged.
    Parameter q = gain(1.0);
    // -20..20 is cut to the full -8..8, and the value 1 was already inside, so only
    // restrictedRange is raised.
    q.setRestrictedRange(-20, 20, 0, 1);
    EXPECT_EQ(q.getRestrictedMin(), -8.0);
    EXPECT_EQ(q.getRestrictedMax(), 8.0);
    EXPECT_EQ(q.getChangeFlags(), (uint32_t) ChangeFlags::restrictedRange);
}

TEST(Parameter, SetRangeKeepsPositionOrValue)
{
    Parameter same = gain(2.0);
    same.setRange(-8, 8, 2.0, 1, false);
    EXPECT_EQ(same.getChangeFlags(), 0u) << "an unchanged range raises nothing, not even the range flag";

    Parameter position = gain(4.0); // normalised 0.75
    // Without the keep-value flag the normalised position 0.75 is kept: 0 + 0.75 * 100 = 75. The
    // new default 50 becomes both the current and the declared default.
    position.setRange(0, 100, 50, 0, false);
    EXPECT_DOUBLE_EQ(position.getValue(), 75.0);
    EXPECT_EQ(position.getDefault(), 50.0);
    EXPECT_EQ(position.getDeclaredDefault(), 50.0);
    EXPECT_EQ(position.getChangeFlags(), 0xffffu | ChangeFlags::range);

    Parameter value = gain(4.0);
    value.setRestrictedRange(-2, 2, 0, 1);
    // With the keep-value flag the value stays 4, now normalised 4 / 100 = 0.04, and the earlier
    // -2..2 restriction is dropped.
    value.setRange(0, 100, 50, 0, true);
    EXPECT_EQ(value.getValue(), 4.0);
    EXPECT_FLOAT_EQ(value.getNormalisedValue(), 0.04f);
    EXPECT_EQ(value.getRestrictedMax(), 100.0) << "a new range resets the restriction";
}

TEST(Parameter, DefaultChangesRaiseTheirOwnFlag)
{
    Parameter p = gain();
    // Setting the default it already has raises nothing.
    p.setDefault(0.0);
    EXPECT_EQ(p.getChangeFlags(), 0u);
    // 0.75 of -8..8 is 4; only defaultChanged is raised and the value stays at 0.
    p.setDefaultNormalised(0.75f);
    EXPECT_EQ(p.getDefault(), 4.0);
    EXPECT_EQ(p.getChangeFlags(), (uint32_t) ChangeFlags::defaultChanged);
    EXPECT_EQ(p.getValue(), 0.0);
}

TEST(Parameter, RoundsHalfUpInDoublePrecision)
{
    struct Case
    {
        double value;
        int decimals;
        uint32_t flags;
        double expected;
    };
    // Halves round towards positive infinity, so -1.25 and -2.25 become -1.2 and -2.2, and 2.125,
    // exact in binary, becomes 2.13. noRounding returns the input, and so does roundToDecimals
    // below.
    const Case cases[] = {
        { 2.125, 2, 0, 2.13 }, { 2.125, 2, ParamFlags::noRounding, 2.125 },
        { 1.005, 2, 0, 1.0 }, // 1.005 * 100 lies just below 100.5
        { -1.25, 1, 0, -1.2 }, { -2.25, 1, 0, -2.2 },
        { 49.5, 0, 0, 50.0 },
    };
    for (const auto& c : cases)
    {
        Parameter p("p", "", "", c.decimals, "", c.flags, -100, 100, 0);
        EXPECT_DOUBLE_EQ(p.roundToPrecision(c.value), c.expected) << c.value << " at " << c.decimals;
    }
    Parameter noRounding("p", "", "", 1, "", ParamFlags::noRounding, 0, 10, 0);
    EXPECT_EQ(noRounding.roundToDecimals(1.234, 1), 1.234);
}

TEST(Parameter, NiceIntervalPicksOneTwoFiveSteps)
{
    Parameter percent("p", "", "", 0, "", 0, 0, 100, 0);
    // 0..100 with no decimals gets 0.02, a step of 2; the 16 dB gain gets 0.0125, a step of 0.2
    // dB.
    EXPECT_FLOAT_EQ(percent.getNiceNormalisedInterval(false), 0.02f);
    EXPECT_FLOAT_EQ(gain().getNiceNormalisedInterval(false), 0.0125f);

    Parameter restricted = gain();
    restricted.setRestrictedRange(-2, 2, 0, 1); // 40 steps of 0.1
    // Over the restricted 4 dB the step is 0.1 dB, returned on the full 16 dB axis as 0.1 / 16.
    EXPECT_FLOAT_EQ(restricted.getNiceNormalisedInterval(true), 0.1f / 16.0f);

    // Min equals max, 3..3.
    Parameter empty("p", "", "", 1, "", 0, 3, 3, 3);
    EXPECT_EQ(empty.getNiceNormalisedInterval(false), 0.0f) << "an empty range has no step";
}

TEST(Parameter, TestAndClearClearsOnlyTheMaskWhenSet)
{
    Parameter p = gain();
    // Clearing host from 0x7 leaves 0x3. A second clear finds host gone, returns false and changes
    // nothing.
    p.setChangeFlags(0x7);
    EXPECT_TRUE(p.hasChangeFlags(ChangeFlags::host));
    EXPECT_TRUE(p.testAndClearChangeFlags(ChangeFlags::host));
    EXPECT_EQ(p.getChangeFlags(), 0x3u);
    EXPECT_FALSE(p.testAndClearChangeFlags(ChangeFlags::host));
    EXPECT_EQ(p.getChangeFlags(), 0x3u);
    EXPECT_FALSE(p.hasChangeFlags(ChangeFlags::defaultChanged));
}

TEST(Parameter, ChangeBitsSurviveConcurrentClearing)
{
    // The audio thread clears the engine bit while the message thread raises and consumes the
    // window bit; a non-atomic read-modify-write would drop window bits.
    Parameter p = gain();
    // Each round raises engine and window together and then consumes window; lost counts the
    // rounds where window was already gone.
    constexpr int kRounds = 200000;
    std::atomic<bool> done{ false };
    // Clears engine in a loop until the main thread sets done.
    std::thread audio([&] {
        while (! done.load(std::memory_order_relaxed))
            p.testAndClearChangeFlags(ChangeFlags::engine);
    });
    int lost = 0;
    for (int i = 0; i < kRounds; ++i)
    {
        p.setChangeFlags(ChangeFlags::engineAndWindow);
        if (! p.testAndClearChangeFlags(ChangeFlags::window))
            ++lost;
    }
    // Set before join so that the loop ends.
    done = true;
    audio.join();
    EXPECT_EQ(lost, 0);
}

TEST(Parameter, NullParameterIsAnInvalidUnitRange)
{
    // A shared instance named "invalid" over 0..1 holding 0.
    EXPECT_EQ(orv::nullParameter.getId(), "invalid");
    EXPECT_EQ(orv::nullParameter.getDisplayName(), "invalid");
    EXPECT_EQ(orv::nullParameter.getMin(), 0.0);
    EXPECT_EQ(orv::nullParameter.getMax(), 1.0);
    EXPECT_EQ(orv::nullParameter.getValue(), 0.0);
}
