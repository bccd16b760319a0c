/*
 * Tests the exciter kernel and the engine's nonlinearity setters. `makeStage` assembles an exciter
 * stage by hand: its band bank, an optional DC blocker, a crossfade length and a requested band.
 * `run` then pushes a signal through it in 32-frame blocks. The tests cover the soft clip against
 * tanh and how a corner picks a band and weight. They also cover identity at zero amount, added
 * harmonics, crossfading on a band change and stereo–mono agreement. The last tests cover the
 * legacy saturation masks and the make-up gains, including with deferred updates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/stages/ExciterKernel.h"
#include "dsp/engine/TessalyMEngine.h"
#include "dsp/SignalTestSupport.h"

using namespace orv;

namespace
{
using signaltest::kPi;
constexpr double kRate = 48000.0;

// The high stage uses 17 ascending bands from 1000 Hz plus a DC blocker. The low stage uses 18
// bands from 440 Hz with the init flag set and no blocker. Both are designed at kRate, and the
// crossfade is 20 ms rounded, which is 960 samples.
template <typename T> ExciterStage<T> makeStage(bool high, double amount, double frequency)
{
    ExciterStage<T> s;
    if (high)
    {
        s.bank.init(17, false, 1000.0);
        s.hasDcBlocker = true;
        s.designDcBlocker(kRate);
    }
    else
    {
        s.bank.init(18, true, 440.0);
    }
    s.bank.design(kRate);
    s.crossfadeLength = uint32_t(std::floor(0.02 * kRate + 0.5));
    s.amount = amount;
    // Passing !high as the low flag selects the low-side weighting rule. State is reset after the
    // band request.
    requestExciterBand(s.bank.frequencies, frequency, ! high, s.requestedIndex, s.requestedWeight);
    s.resetState();
    return s;
}

// Runs a signal through an exciter in 32-frame chunks (low exciter fully on).
std::vector<double> run(ExciterStage<double>& s, bool high, const std::vector<double>& x)
{
    // The fade is fully on (position equal to length, not off); only the low exciter takes it.
    StageFade fade;
    fade.length = 100;
    fade.position = 100;
    fade.off = 0;
    std::vector<double> y(x.size());
    for (size_t at = 0; at < x.size(); at += 32)
    {
        SampleBlock<double> b;
        // The last chunk may be shorter than 32 frames when the length is not a multiple of 32.
        b.count = int(std::min<size_t>(32, x.size() - at));
        for (int i = 0; i < b.count; ++i)
            b[i] = x[at + size_t(i)];
        if (high)
            processHighExciter(s, b);
        else
            processLowExciter(s, fade, b);
        for (int i = 0; i < b.count; ++i)
            y[at + size_t(i)] = b[i];
    }
    return y;
}

std::vector<double> sine(double hz, double amplitude, size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * kPi * hz * double(i) / kRate);
    return x;
}
} // namespace

TEST(Exciter, SoftClipFollowsTanhWhereItMatters)
{
    for (double v : { -3.0, -1.0, -0.2, 0.0, 0.05, 0.7, 2.0 })
        EXPECT_NEAR(exciterSoftClip(v), std::tanh(v), 2e-4 * std::max(1.0, std::fabs(v))) << v;
    // Each stereo lane is clipped on its own value.
    const S_Sample both = exciterSoftClip(S_Sample(0.5, -1.5));
    EXPECT_NEAR(both.left(), std::tanh(0.5), 1e-6);
    EXPECT_NEAR(both.right(), std::tanh(-1.5), 1e-4);
}

TEST(Exciter, CornerFrequencyPicksBandAndWeight)
{
    struct Case
    {
        bool high;
        double f;
        int index;
        double weight;
    };
    // A corner exactly on a high band gives weight 1, and the top high band (16 kHz) gives weight
    // 0. Low 500 Hz lies above the 440 Hz top, so it gives index 17 and weight 0. For low 30 Hz:
    // weight = ln(30/27.5) / ln(32.70/27.5) ≈ 0.502.
    for (const Case& c : { Case{ true, 4000.0, 8, 1.0 }, Case{ true, 4400.0, 8, 0.4505 }, Case{ true, 1000.0, 0, 1.0 },
                           Case{ true, 16000.0, 16, 0.0 }, Case{ false, 500.0, 17, 0.0 }, Case{ false, 440.0, 17, 0.0 },
                           Case{ false, 30.0, 1, 0.5021 } })
    {
        auto s = makeStage<double>(c.high, 1.0, c.f);
        EXPECT_EQ(s.requestedIndex, c.index) << c.f;
        EXPECT_NEAR(s.requestedWeight, c.weight, 1e-3) << c.f;
    }
    // Below the bank (or not a number) the request stays as it was.
    auto s = makeStage<double>(true, 1.0, 4000.0);
    // 500 Hz is below the high bank's lowest band of 1000 Hz, and NaN compares false everywhere,
    // so neither call changes the earlier index 8.
    requestExciterBand(s.bank.frequencies, 500.0, false, s.requestedIndex, s.requestedWeight);
    requestExciterBand(s.bank.frequencies, std::nan(""), false, s.requestedIndex, s.requestedWeight);
    EXPECT_EQ(s.requestedIndex, 8);
}

TEST(Exciter, AmountZeroIsAnIdentity)
{
    const auto x = sine(3000.0, 0.8, 2048);
    for (bool high : { true, false })
    {
        auto s = makeStage<double>(high, 0.0, high ? 2000.0 : 200.0);
        // Zero amount must give exact equality, bit for bit, for both sides.
        EXPECT_EQ(run(s, high, x), x);
    }
}

TEST(Exciter, HighExciterAddsHarmonicsButNoDc)
{
    // A strong tone inside the bank: the even term makes an offset that the 5 Hz blocker removes.
    const size_t n = size_t(kRate) * 2;
    const auto x = sine(2500.0, 0.9, n);
    auto s = makeStage<double>(true, 1.0, 1000.0);
    const auto y = run(s, true, x);
    double mean = 0.0, diff = 0.0;
    // Only the second second is measured, after the blocker has had a full second to settle.
    for (size_t i = n / 2; i < n; ++i)
    {
        mean += y[i];
        diff = std::max(diff, std::fabs(y[i] - x[i]));
    }
    mean /= double(n / 2);
    EXPECT_LT(std::fabs(mean), 1e-4);
    EXPECT_GT(diff, 1e-3); // it does excite
}

TEST(Exciter, LowExciterMakesOddHarmonicsOfABassTone)
{
    // At 48 kHz, 100 Hz has a 480-sample period, so the measured 4800 samples hold 10 periods of
    // the tone and 30 of its third harmonic.
    const size_t n = 9600;
    const auto x = sine(100.0, 0.9, n);
    auto s = makeStage<double>(false, 1.0, 440.0);
    const auto y = run(s, false, x);
    // Level of the third harmonic over the last 4800 samples (a whole number of periods).
    auto level = [&](const std::vector<double>& v, double hz) {
        double re = 0, im = 0;
        for (size_t i = n / 2; i < n; ++i)
        {
            re += v[i] * std::cos(2 * kPi * hz * double(i) / kRate);
            im += v[i] * std::sin(2 * kPi * hz * double(i) / kRate);
        }
        // A single-bin DFT scaled by 2/N gives the sinusoid's amplitude.
        return std::hypot(re, im) / double(n / 2) * 2;
    };
    EXPECT_LT(level(x, 300.0), 1e-9);
    EXPECT_GT(level(y, 300.0), 1e-3);
}

TEST(Exciter, BandChangeCrossfadesWithoutAStep)
{
    // Moving the corner across bands: the output's largest step stays what a steady corner gives.
    const size_t n = 19200;
    const auto x = sine(3000.0, 0.9, n);
    auto steady = makeStage<double>(true, 2.0, 4000.0);
    const auto ref = run(steady, true, x);
    auto moving = makeStage<double>(true, 2.0, 4000.0);
    std::vector<double> y(n);
    for (size_t at = 0; at < n; at += 32)
    {
        if (at == 4800)
            requestExciterBand(moving.bank.frequencies, 1200.0, false, moving.requestedIndex, moving.requestedWeight);
        SampleBlock<double> b;
        b.count = 32;
        for (int i = 0; i < 32; ++i)
            b[i] = x[at + size_t(i)];
        processHighExciter(moving, b);
        for (int i = 0; i < 32; ++i)
            y[at + size_t(i)] = b[i];
    }
    EXPECT_EQ(moving.currentIndex, 1); // 1189 Hz is the last band at or below 1200 Hz
    auto maxStep = [](const std::vector<double>& v, size_t from, size_t to) {
        double m = 0;
        for (size_t i = from + 1; i < to; ++i)
            m = std::max(m, std::fabs(v[i] - v[i - 1]));
        return m;
    };
    // The steady reference step is the larger of the unchanged stage's step after sample 2000 and
    // the moving stage's step after sample 12000.
    const double steadyStep = std::max(maxStep(ref, 2000, n), maxStep(y, 12000, n));
    // The window from 4700 to 6000 spans the band change, and its largest step may exceed the
    // steady one by at most 5%.
    EXPECT_LT(maxStep(y, 4700, 6000), steadyStep * 1.05);
}

TEST(Exciter, StereoLanesMatchTheMonoForm)
{
    auto mono = makeStage<double>(true, 1.5, 3000.0);
    auto stereo = makeStage<S_Sample>(true, 1.5, 3000.0);
    const auto x = sine(5000.0, 0.7, 256);
    const auto ym = run(mono, true, x);
    for (size_t at = 0; at < x.size(); at += 32)
    {
        SampleBlock<S_Sample> b;
        b.count = 32;
        for (int i = 0; i < 32; ++i)
            b[i] = S_Sample(x[at + size_t(i)]);
        processHighExciter(stereo, b);
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_DOUBLE_EQ(b[i].left(), ym[at + size_t(i)]);
            EXPECT_DOUBLE_EQ(b[i].right(), ym[at + size_t(i)]);
        }
    }
}

TEST(EngineNonlinearity, LegacyModeSetsBandsInTheChannelUnitsOnly)
{
    TessalyMEngine<S_Sample> e;
    e.setSampleRate(kRate, 1.0);
    // Legacy mode (mode 0) on the high side sets mask 0x38 in units A, B, D and E but not in C. It
    // also keeps the high exciter's fade off.
    e.setHighNonlinearity(true, 0, 1.0, 0.0);
    for (const auto* unit : { &e.unitA, &e.unitB, &e.unitD })
        EXPECT_EQ(unit->legacyMask, 0x38u);
    EXPECT_EQ(e.unitE.legacyMask, 0x38u);
    EXPECT_EQ(e.unitC.legacyMask, 0u);
    EXPECT_EQ(e.unitA.legacySat[4].type, 4u);
    EXPECT_DOUBLE_EQ(e.unitA.legacySat[4].bias, 0.125);
    EXPECT_DOUBLE_EQ(e.unitA.legacySat[4].driveScale, 0.55);
    EXPECT_TRUE(e.hfExciterFade.off);

    e.setLowNonlinearity(true, 0, 2.0, 0.0);
    // Legacy low adds the low bits, so the mask becomes 0x3f.
    EXPECT_EQ(e.unitB.legacyMask, 0x3fu);
    // Exciter mode on the low side clears only the low bits; a zero amount leaves the
    // saturation out instead of dividing by a vanishing drive.
    e.setLowNonlinearity(true, 1, 0.5, 100.0);
    // Switching the low side to exciter mode returns the mask to the high bits alone and turns the
    // low exciter on. A high legacy amount of 0 then clears the remaining bits.
    EXPECT_EQ(e.unitA.legacyMask, 0x38u);
    EXPECT_TRUE(e.lfExciterOn);
    e.setHighNonlinearity(true, 0, 0.0, 0.0);
    EXPECT_EQ(e.unitA.legacyMask, 0u);
}

TEST(EngineNonlinearity, MakeupGainsFollowAmountAndEngineKind)
{
    TessalyMEngine<double> e;
    e.setSampleRate(kRate, 1.0);
    e.setHighNonlinearity(true, 1, 0.0, 3000.0);
    e.setLowNonlinearity(true, 1, 0.0, 100.0);
    // Zero drive makes the linearised gain m zero, so both responses are flat and both make-ups
    // are exactly 1.
    EXPECT_DOUBLE_EQ(e.hfMakeupGain, 1.0);
    EXPECT_DOUBLE_EQ(e.lfMakeupGain, 1.0);

    e.setHighNonlinearity(true, 1, 1.0, 3000.0);
    e.setLowNonlinearity(true, 1, 1.0, 100.0);
    // Drive 2.7 and 2.8 give a linearised boost, so the make-up turns the level down.
    EXPECT_LT(e.hfMakeupGain, 1.0);
    EXPECT_LT(e.lfMakeupGain, 1.0);
    EXPECT_GT(e.hfMakeupGain, 0.5);

    // Engines that evaluate analog prototypes keep the high make-up at 1 but compute the low.
    e.analogResponse = 1;
    // The update calls recompute from the stored settings after the `analogResponse` flag changes.
    e.updateHighNonlinearity();
    e.updateLowNonlinearity();
    EXPECT_DOUBLE_EQ(e.hfMakeupGain, 1.0);
    EXPECT_LT(e.lfMakeupGain, 1.0);

    // Switching off (either mode) returns both to 1.
    e.setHighNonlinearity(false, 1, 1.0, 3000.0);
    e.setLowNonlinearity(true, 0, 1.0, 0.0);
    // Turning the high side off and setting the low side to legacy mode both reset the make-up to
    // 1.
    EXPECT_DOUBLE_EQ(e.hfMakeupGain, 1.0);
    EXPECT_DOUBLE_EQ(e.lfMakeupGain, 1.0);
}

TEST(EngineNonlinearity, DeferredEnginesLeaveTheMakeupToTheRefresh)
{
    TessalyMEngine<double> e;
    e.setSampleRate(kRate, 1.0);
    e.deferUpdates = 1;
    e.setLowNonlinearity(true, 1, 1.0, 100.0);
    // With `deferUpdates` set, the setter leaves the make-up at 1 until `updateLowNonlinearity`
    // runs.
    EXPECT_DOUBLE_EQ(e.lfMakeupGain, 1.0);
    e.updateLowNonlinearity();
    EXPECT_LT(e.lfMakeupGain, 1.0);
}
