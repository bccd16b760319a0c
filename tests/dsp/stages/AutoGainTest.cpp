#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterTestSupport.h"
#include "dsp/stages/AutoGainPoints.h"
#include "dsp/stages/OutputStage.h"

using namespace filtertest;
using namespace orv;

namespace
{
// C-weighted loudness over third octaves from 20 Hz, with the textbook weighting curve
// (poles at 20.6 Hz and 12194 Hz), from magnitudes measured at those frequencies.
double cWeightedLoudness(const std::function<double(double)>& magnitude)
{
    double sum = 0.0, previous = 0.0, previousF = 0.0;
    for (int i = 0; i <= 30; ++i)
    {
        const double f = 20.0 * std::pow(2.0, i / 3.0);
        const double f2 = f * f;
        const double c = 12194.0 * 12194.0 * f2 / ((f2 + 20.6 * 20.6) * (f2 + 12194.0 * 12194.0));
        const double m = magnitude(f);
        const double p = m * m * c * c / f;
        if (i > 0)
            sum += (f - previousF) * (p + previous) / 2.0;
        previous = p;
        previousF = f;
    }
    return std::sqrt(sum);
}

double flatLoudness()
{
    return cWeightedLoudness([](double) { return 1.0; });
}
} // namespace

TEST(AutoGain, FlatEqualiserNeedsNoGain)
{
    auto e = makeMonoEngine(48000.0);
    for (int b = 0; b < 6; ++b)
    {
        enableBand(*e, b);
        setBandDb(*e, b, 0, 2, 200.0 * (b + 1), 0.0);
    }
    e->autoGainOn = 1;
    e->updateAutoGain();
    EXPECT_EQ(e->autoGain, 1.0);
    std::complex<double> ones[AutoGainPoints::kCount];
    for (auto& v : ones)
        v = 1.0;
    EXPECT_EQ(integrateWeightedPower(e->autoGainPoints, ones), 1.0);
}

// The running engine with its automatic gain keeps the C-weighted loudness of the input.
TEST(AutoGain, CompensatedOutputKeepsTheFlatLoudness)
{
    const double rate = 48000.0;
    auto e = makeMonoEngine(rate);
    enableBand(*e, 2);
    setBandDb(*e, 2, 0, 2, 1000.0, 6.0);
    e->autoGainOn = 1;
    e->updateAutoGain();
    EXPECT_LT(e->autoGain, 1.0);
    settle(*e, 0.2);
    e->resetState();
    const auto ir = monoImpulseResponse(*e, size_t(rate / 2));
    const double loud = cWeightedLoudness([&](double f) { return std::abs(dftAt(ir, f, rate)); });
    EXPECT_NEAR(loud / flatLoudness(), 1.0, 2e-3);

    // Without automatic gain the center filter alone is compensated.
    auto c = makeMonoEngine(rate);
    c->centerFade.off = 0;
    c->center.design(1, std::pow(10.0, 5.0 / 20.0));
    c->sideAutoGainOn = 1;
    c->updateAutoGain();
    EXPECT_NE(c->centerGain, 1.0);
    EXPECT_EQ(c->sideAutoGain, 1.0);
    settle(*c, 0.2);
    c->resetState();
    const auto irc = monoImpulseResponse(*c, size_t(rate / 2));
    EXPECT_NEAR(cWeightedLoudness([&](double f) { return std::abs(dftAt(irc, f, rate)); }) / flatLoudness(), 1.0, 2e-3);
}

TEST(AutoGain, SideCompensationFollowsTheOldBehaviourSwitch)
{
    auto e = makeStereoEngine(48000.0);
    enableBand(*e, 3);
    setBandDb(*e, 3, 0, 2, 2000.0, 3.0, 2.0);
    e->autoGainOn = 1;
    e->sideAutoGainOn = 1;
    e->updateAutoGain();
    EXPECT_LT(e->sideAutoGain, 1.0);
    e->sideAutoGainOn = 0;
    e->updateAutoGain();
    EXPECT_EQ(e->sideAutoGain, 1.0);
}

// A gain change while audio runs ramps over 50 ms from the old gain; a reset starts at the
// gain the settings call for, as a reset settles every fade.
TEST(AutoGain, ChangesRampButAResetSettlesTheFinalGain)
{
    auto e = makeMonoEngine(48000.0);
    e->autoGainOn = 1;
    settle(*e, 0.1);
    enableBand(*e, 2);
    setBandDb(*e, 2, 0, 2, 1000.0, 9.0);
    e->updateAutoGain();
    const double g = e->autoGain;
    ASSERT_LT(g, 0.9);
    // A bell passes DC untouched: once the step's ringing has died away, the output shows the
    // final gain alone. The ramp lasts 2401 frames.
    const std::vector<double> dc(3200, 1.0);
    std::vector<double> y = runBlocks<double>(dc, [&](SampleBlock<double>& b) { e->processBlock(b); });
    EXPECT_NEAR(y[600], 1.0 + (g - 1.0) * 600.0 / 2401.0, 1e-4);
    EXPECT_NEAR(y[1200], 1.0 + (g - 1.0) * 1200.0 / 2401.0, 1e-4);
    EXPECT_NEAR(y[3000], g, 1e-4);

    setBandDb(*e, 2, 0, 2, 1000.0, 12.0);
    e->updateAutoGain();
    const double g2 = e->autoGain;
    ASSERT_LT(g2, g);
    e->resetState();
    y = runBlocks<double>(dc, [&](SampleBlock<double>& b) { e->processBlock(b); });
    EXPECT_NEAR(y[600], g2, 1e-4);
    EXPECT_NEAR(y[1200], g2, 1e-4);
}

TEST(AutoGain, CurveLoudnessScalesWithTheCurve)
{
    std::vector<std::pair<double, double>> one, two;
    for (int i = 0; i < 50; ++i)
    {
        const double f = 20.0 * std::pow(1000.0, i / 49.0);
        one.push_back({ f, 1.0 });
        two.push_back({ f, 2.0 });
    }
    EXPECT_GT(measureCurveLoudness(one), 0.0);
    EXPECT_NEAR(measureCurveLoudness(two), 2.0 * measureCurveLoudness(one), 1e-12);
    EXPECT_EQ(measureCurveLoudness({ { 1000.0, 1.0 } }), 0.0);
}

TEST(OutputStage, BalanceWidthGainAndBypass)
{
    OutputStage out;
    out.bypassFade.off = 0;
    out.bypassFade.setLength(1728); // 36 ms at 48 kHz
    SampleBlock<S_Sample> wet, dry;
    wet.count = dry.count = 4;

    // Balance +3 dB: equal power, the right gain over the left one is b².
    const double b = std::pow(10.0, 3.0 / 20.0);
    out.setOutputBalance(b);
    EXPECT_NEAR(out.balanceRightGain / out.balanceLeftGain, b * b, 1e-12);
    EXPECT_NEAR(out.balanceLeftGain * out.balanceLeftGain + out.balanceRightGain * out.balanceRightGain, 2.0, 1e-12);
    out.setOutputBalance(1.0);

    // Width 2 with automatic gain: side doubled, then the block scaled by 1/1.25.
    out.setOutputWidth(2.0);
    for (int i = 0; i < 4; ++i)
        wet.frames[i] = S_Sample(1.0, 0.0);
    out.process(wet, dry, true);
    EXPECT_NEAR(wet.frames[0].left(), 1.5 / 1.25, 1e-15);
    EXPECT_NEAR(wet.frames[0].right(), -0.5 / 1.25, 1e-15);
    out.setOutputWidth(1.0);

    // Bypass: a 36 ms crossfade, then exactly the dry block.
    out.bypassFade.off = 1;
    int frames = 0;
    while (out.bypassFade.position > 0 && frames < 5000)
    {
        for (int i = 0; i < 4; ++i)
        {
            wet.frames[i] = S_Sample(1.0, 1.0);
            dry.frames[i] = S_Sample(0.25, -0.25);
        }
        out.process(wet, dry, false);
        frames += 4;
    }
    EXPECT_EQ(frames, 1728);
    for (int i = 0; i < 4; ++i)
        wet.frames[i] = S_Sample(1.0, 1.0);
    out.process(wet, dry, false);
    EXPECT_EQ(wet.frames[3], S_Sample(0.25, -0.25));
}
