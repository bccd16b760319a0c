/*
 * Tests the centre filter stage: `design(type, amount)` builds a cascade of sections from a type
 * and a linear amount, and `count` reports how many sections it built. The tests check the
 * measured digital response and the analog prototype against tabulated decibel values, and check
 * each section's peak gain. They also check that a unity amount is flat, that a redesign keeps the
 * state of the sections that remain, and how `applyCenterFilter` switches the stage on and off on
 * a bare engine and on an engine object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterTestSupport.h"
#include "dsp/stages/CenterFilterStage.h"
#include "dsp/engine/EngineStageSetters.h"
#include "dsp/filters/FilterResponse.h"

using namespace filtertest;
using namespace orv;

namespace
{
// Converts decibels to a linear amplitude ratio. For example, 2 dB gives 10^0.1 ≈ 1.259, and 0 dB
// gives exactly 1.0, the amount that later tests treat as flat.
double amountFor(double db) { return std::pow(10.0, db / 20.0); }

// Runs a unit impulse of n samples through the stage block by block, so the result is the stage's
// impulse response, which `magnitudeDbAt` can evaluate at any frequency.
std::vector<double> stageImpulseResponse(CenterFilterStage<double>& stage, size_t n)
{
    return runBlocks<double>(impulse(n), [&](SampleBlock<double>& b) { stage.process(b); });
}
} // namespace

TEST(CenterFilter, BrightnessTiltsAroundTheMiddle)
{
    const double rate = 192000.0;
    CenterFilterStage<double> stage;
    stage.rate = rate;
    stage.design(0, amountFor(2.0));
    ASSERT_EQ(stage.count, 3);
    // Takes 384000 samples of response at this rate; the lowest point checked below is 5 Hz.
    const auto ir = stageImpulseResponse(stage, size_t(rate * 2));
    struct Point
    {
        double hz, db;
    };
    // The same tabulated value must hold within 0.01 dB for both the measured digital response and
    // the analog prototype. The values rise from about -3 dB at 5 Hz to about +2.7 dB at 20 kHz,
    // passing +0.37 dB at 1 kHz.
    for (const Point& p : { Point{ 5.0, -2.98 }, Point{ 20.0, -2.74 }, Point{ 1000.0, 0.37 }, Point{ 20000.0, 2.72 } })
    {
        EXPECT_NEAR(magnitudeDbAt(ir, p.hz, rate), p.db, 0.01) << p.hz;
        EXPECT_NEAR(toDb(std::abs(stage.analogResponseAt(2.0 * M_PI * p.hz))), p.db, 0.01) << p.hz;
    }
    // At the extremes the analog response settles at -3 dB below and +3 dB above, so a +2 dB
    // amount gives these asymptotes on either side.
    EXPECT_NEAR(toDb(std::abs(stage.analogResponseAt(2.0 * M_PI * 1e-3))), -3.0, 1e-3);
    EXPECT_NEAR(toDb(std::abs(stage.analogResponseAt(2.0 * M_PI * 1e7))), 3.0, 1e-3);
}

TEST(CenterFilter, EachSectionPeaksAtItsTableGain)
{
    const double rate = 96000.0;
    CenterFilterStage<double> stage;
    stage.rate = rate;
    stage.design(2, amountFor(4.0));
    ASSERT_EQ(stage.count, 3);
    // Each section is evaluated at its own centre frequency, given to
    // `getBiquadResponseAtFrequency` as a fraction of the rate (centre / rate).
    const double centres[] = { 95.001012, 1910.201404, 6033.288428 };
    const double peaks[] = { 1.3597, 3.9286, 0.7348 };
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(toDb(std::abs(getBiquadResponseAtFrequency(stage.sections[size_t(i)], centres[i] / rate))),
                    peaks[i], 1e-4)
            << i;

    // "Hardness" at +4 dB: 80 Hz and 3 kHz peaks of the full amount, 450 Hz of an eighth.
    stage.design(1, amountFor(4.0));
    // For type 1, a +4 dB amount builds four sections, while the 0 dB and -1 dB designs in the
    // later tests build five.
    ASSERT_EQ(stage.count, 4);
    EXPECT_NEAR(toDb(std::abs(getBiquadResponseAtFrequency(stage.sections[1], 80.0 / rate))), 4.0, 1e-9);
    EXPECT_NEAR(toDb(std::abs(getBiquadResponseAtFrequency(stage.sections[2], 450.0 / rate))), 0.5, 1e-9);
    EXPECT_NEAR(toDb(std::abs(getBiquadResponseAtFrequency(stage.sections[3], 3000.0 / rate))), 4.0, 1e-9);
    // Section 0 is checked near DC, at 1 Hz, with a looser tolerance than the peak checks.
    EXPECT_NEAR(toDb(std::abs(getBiquadResponseAtFrequency(stage.sections[0], 1.0 / rate))), -0.5, 1e-3);
}

TEST(CenterFilter, ZeroAmountIsFlatForEveryType)
{
    CenterFilterStage<double> stage;
    stage.rate = 48000.0;
    for (int type = 0; type < 3; ++type)
    {
        stage.design(type, 1.0);
        // Only type 1 changes its section count with the amount: at unity it builds 5 sections,
        // while types 0 and 2 build 3.
        EXPECT_EQ(stage.count, type == 1 ? 5 : 3);
        for (double hz : { 10.0, 100.0, 1000.0, 10000.0, 23000.0 })
        {
            // `digitalResponseAt` takes the unit-circle point e^(-jω). For example, 1 kHz at 48
            // kHz gives an angle of -2π/48 radians.
            EXPECT_NEAR(std::abs(stage.digitalResponseAt(std::polar(1.0, -2.0 * M_PI * hz / 48000.0))), 1.0, 1e-12);
            EXPECT_NEAR(std::abs(stage.analogResponseAt(2.0 * M_PI * hz)), 1.0, 1e-12);
        }
    }
}

TEST(CenterFilter, SectionCountChangesKeepTheRemainingStates)
{
    CenterFilterStage<S_Sample> stage;
    stage.rate = 48000.0;
    stage.design(1, amountFor(-1.0));
    ASSERT_EQ(stage.count, 5);
    SampleBlock<S_Sample> block;
    block.count = 32;
    for (int i = 0; i < 32; ++i)
        block.frames[i] = S_Sample(std::sin(0.3 * i), std::cos(0.2 * i));
    // Processing a non-trivial stereo block leaves non-zero filter states in the sections.
    stage.process(block);
    const S_Sample y1 = stage.sections[3].y1;
    // The redesign drops from five sections to four; the vector shrinks to match, and section 3
    // keeps its state.
    stage.design(1, amountFor(1.0));
    ASSERT_EQ(stage.count, 4);
    ASSERT_EQ(stage.sections.size(), 4u);
    EXPECT_EQ(stage.sections[3].y1, y1);
    // An unknown type changes nothing.
    const double b0 = stage.sections[0].b0;
    // Type 7 is not a known type, so neither the count nor the coefficients change.
    stage.design(7, amountFor(6.0));
    EXPECT_EQ(stage.count, 4);
    EXPECT_EQ(stage.sections[0].b0, b0);
}

TEST(CenterFilter, SwitchingOnAnEngine)
{
    auto bare = makeStereoEngine(48000.0);
    auto object = makeStereoEngine(48000.0);
    // The engine object is set up with both `instantSwitching` and `deferUpdates`.
    object->instantSwitching = object->deferUpdates = 1;
    for (auto* e : { bare.get(), object.get() })
        e->autoGainOn = 1;

    applyCenterFilter(*bare, 1, 1, amountFor(3.0));
    applyCenterFilter(*object, 1, 1, amountFor(3.0));
    // The bare engine fades in and compensates at once; an engine object's engine jumps and
    // leaves the compensation to its refresh.
    EXPECT_EQ(bare->centerFade.position, 0u);
    EXPECT_LT(bare->autoGain, 1.0);
    EXPECT_EQ(object->centerFade.position, object->centerFade.length);
    EXPECT_EQ(object->autoGain, 1.0);

    // Off leaves the sections as they are.
    const double b0 = bare->center.sections[1].b0;
    // Switching off with a different amount only sets the fade's off flag. The count and
    // coefficients stay, and the automatic gain returns to exactly 1.
    applyCenterFilter(*bare, 0, 0, amountFor(-6.0));
    EXPECT_EQ(bare->centerFade.off, 1);
    EXPECT_EQ(bare->center.count, 4);
    EXPECT_EQ(bare->center.sections[1].b0, b0);
    EXPECT_EQ(bare->autoGain, 1.0);
}
