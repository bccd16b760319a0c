/*
 * Tests the high-pass stage on its own and inside the engine, measuring designs through an impulse
 * response or through responseAt. On its own, the stage must cross -3.0103 dB at the corner for
 * every slope, rate and corner, and its overshoot above the corner must match a fixed figure per
 * slope. In the engine, the phase mode must change only the phase, and setting changes must fade
 * in a bare engine but jump to their end when instantSwitching and deferUpdates are set. In the
 * stereo chain, the elliptical filter must narrow only the side signal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterTestSupport.h"
#include "dsp/stages/HighPassStage.h"

using namespace filtertest;
using namespace orv;

namespace
{
// Feeds a unit impulse of n samples through the stage block by block and returns the output.
std::vector<double> stageImpulseResponse(HighPassStage<double>& stage, size_t n)
{
    return runBlocks<double>(impulse(n), [&](SampleBlock<double>& b) { stage.process(b); });
}

// Highest magnitude of the stage's response above its corner, in dB.
double peakDb(const HighPassStage<double>& stage, double corner)
{
    double peak = -1e9;
    for (int i = 0; i <= 400; ++i)
    {
        const double f = corner * std::pow(2.0, 6.0 * i / 400.0);
        peak = std::max(peak, toDb(std::abs(stage.responseAt(std::polar(1.0, -2.0 * M_PI * f)))));
    }
    return peak;
}
} // namespace

TEST(HighPass, EverySlopePassesMinus3DbAtItsCorner)
{
    // Two rates, four slopes and five corners give 40 designs, each measured over one second of
    // impulse response.
    for (double rate : { 44100.0, 96000.0 })
        for (uint32_t slope = 0; slope < 4; ++slope)
            for (double hz : { 10.0, 30.0, 100.0, 400.0, 1000.0 })
            {
                HighPassStage<double> stage;
                stage.setRate(rate);
                stage.design(slope, hz / rate);
                const auto ir = stageImpulseResponse(stage, size_t(rate));
                // Half power must lie between 0.99 and 1.01 times the corner, which places the
                // corner within 1%.
                EXPECT_LT(magnitudeDbAt(ir, hz * 0.99, rate), -3.0103)
                    << "slope " << slope << " corner " << hz << " rate " << rate;
                EXPECT_GT(magnitudeDbAt(ir, hz * 1.01, rate), -3.0103)
                    << "slope " << slope << " corner " << hz << " rate " << rate;
                // At 40 times the corner the response must be back within 0.15 dB of flat.
                EXPECT_NEAR(magnitudeDbAt(ir, hz * 40.0, rate), 0.0, 0.15);
            }
}

TEST(HighPass, OvershootFollowsTheCorner)
{
    const double rate = 48000.0;
    const double low = 0.1;
    // The point halfway, in linear gain, between the 0.1 dB figure and 1.069045, expressed in dB.
    const double mid6 = toDb((std::pow(10.0, 0.1 / 20.0) + 1.069045) / 2.0);
    struct Case
    {
        uint32_t slope;
        double hz, db, tolerance;
    };
    // For slopes 0 and 1 the overshoot is 0.1 dB at 8 Hz and takes one fixed figure at both 20 and
    // 500 Hz.
    const Case cases[] = {
        { 0, 8.0, low, 0.01 },    { 0, 15.0, mid6, 0.01 },  { 0, 20.0, 0.58, 0.01 },
        { 0, 500.0, 0.58, 0.01 }, { 1, 8.0, low, 0.01 },    { 1, 20.0, 0.3, 0.01 },
        { 1, 500.0, 0.3, 0.01 },  { 2, 100.0, 0.14, 0.02 }, { 3, 100.0, 0.28, 0.02 },
    };
    for (const Case& c : cases)
    {
        HighPassStage<double> stage;
        stage.setRate(rate);
        stage.design(c.slope, c.hz / rate);
        EXPECT_NEAR(peakDb(stage, c.hz / rate), c.db, c.tolerance) << "slope " << c.slope << " at " << c.hz;
    }
}

TEST(HighPass, PhaseModeKeepsTheMagnitudeAndMovesThePhase)
{
    const double rate = 48000.0, hz = 60.0;
    auto plain = makeMonoEngine(rate);
    auto phi = makeMonoEngine(rate);
    // The two engines differ only in the second argument; the fade flags checked below show that
    // it switches the phase network on for phi.
    plain->setHighPass(1, 2, false, hz / rate, 0.0);
    phi->setHighPass(1, 1, false, hz / rate, 0.0);
    for (auto* e : { plain.get(), phi.get() })
    {
        // Settling lets the fades finish and resetting clears the filter state, so the impulse
        // responses start from the final settings.
        settle(*e, 0.2);
        e->resetState();
    }
    EXPECT_EQ(phi->phaseNetworkFade.off, 0);
    EXPECT_EQ(plain->phaseNetworkFade.off, 1);
    const auto a = monoImpulseResponse(*plain, 48000);
    const auto b = monoImpulseResponse(*phi, 48000);
    for (double f : { 30.0, 60.0, 200.0, 1000.0, 8000.0 })
    {
        EXPECT_NEAR(magnitudeDbAt(a, f, rate), magnitudeDbAt(b, f, rate), 1e-6) << f;
        // The phases must differ by more than 0.05 rad at each checked frequency, while the
        // magnitudes agree within 1e-6 dB.
        EXPECT_GT(std::abs(std::arg(dftAt(a, f, rate) / dftAt(b, f, rate))), 0.05) << f;
    }
}

TEST(HighPass, SwitchingFadesInTheBareEngineAndJumpsInEngineObjects)
{
    auto bare = makeMonoEngine(48000.0);
    auto object = makeMonoEngine(48000.0);
    // With both flags set, the fades jump straight to their end instead of ramping.
    object->instantSwitching = 1;
    object->deferUpdates = 1;
    for (auto* e : { bare.get(), object.get() })
        e->setHighPass(3, 2, true, 100.0 / 48000.0, 150.0 / 48000.0);
    EXPECT_EQ(bare->highPassFade.position, 0u);
    EXPECT_EQ(object->highPassFade.position, object->highPassFade.length);
    EXPECT_EQ(object->ellipticalFade.position, object->ellipticalFade.length);
    EXPECT_EQ(object->phaseNetworkFade.position, 0u);
    // The bare engine reaches the end of its 50 ms fade in exactly its length.
    EXPECT_EQ(bare->highPassFade.length, 2400u);
    // 50 ms at 48 kHz is 2400 frames.
    settle(*bare, 0.05);
    EXPECT_EQ(bare->highPassFade.position, 2400u);
}

TEST(Elliptical, NarrowsTheLowEndOnly)
{
    const double rate = 48000.0, corner = 200.0;
    auto e = makeStereoEngine(rate);
    e->setHighPass(0, 0, true, 0.1, corner / rate);
    settle(*e, 0.1);
    e->resetState();
    std::vector<S_Sample> mid(48000, S_Sample(0.0)), side(48000, S_Sample(0.0));
    // Equal lanes carry only mid; opposite lanes carry only side.
    mid[0] = S_Sample(1.0, 1.0);
    side[0] = S_Sample(1.0, -1.0);
    auto left = [](const std::vector<S_Sample>& y) {
        std::vector<double> v(y.size());
        for (size_t i = 0; i < y.size(); ++i)
            v[i] = y[i].left();
        return v;
    };
    const auto ym = runBlocks<S_Sample>(mid, [&](SampleBlock<S_Sample>& b) { e->processBlock(b); });
    for (size_t i = 0; i < ym.size(); ++i)
        ASSERT_EQ(ym[i].left(), ym[i].right());
    EXPECT_NEAR(magnitudeDbAt(left(ym), 5.0, rate), 0.5, 0.01);
    EXPECT_NEAR(magnitudeDbAt(left(ym), 10000.0, rate), 0.0, 0.01);
    e->resetState();
    const auto ys = runBlocks<S_Sample>(side, [&](SampleBlock<S_Sample>& b) { e->processBlock(b); });
    // The side signal gets the high pass at the 200 Hz corner and loses over 25 dB at 10 Hz, while
    // the mid stays near flat.
    EXPECT_NEAR(magnitudeDbAt(left(ys), corner, rate), -3.0103, 0.01);
    EXPECT_LT(magnitudeDbAt(left(ys), 10.0, rate), -25.0);

    // The mono chain has no elliptical filter.
    auto mono = makeMonoEngine(rate);
    mono->setHighPass(0, 0, true, 0.1, corner / rate);
    settle(*mono, 0.1);
    mono->resetState();
    const auto ir = monoImpulseResponse(*mono, 4800);
    // With the same settings the mono engine returns the impulse exactly unchanged.
    EXPECT_EQ(ir[0], 1.0);
    for (size_t i = 1; i < ir.size(); ++i)
        ASSERT_EQ(ir[i], 0.0);
}
