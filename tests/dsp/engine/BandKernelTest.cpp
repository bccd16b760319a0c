#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/FilterTestSupport.h"
#include "dsp/engine/BandStage.h"

using namespace filtertest;
using namespace orv;

namespace
{
// Every check here holds for any input (identities, exact inverses, one path against another,
// states kept or flushed), so the shared noise at a moderate level serves them all.
constexpr double kNoiseLevel = 0.5;

std::vector<S_Sample> stereoNoise(size_t n)
{
    const auto l = uniformNoise(n, 37, kNoiseLevel);
    const auto r = uniformNoise(n, 53, kNoiseLevel);
    std::vector<S_Sample> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = S_Sample(l[i], r[i]);
    return x;
}

std::vector<S_Sample> runStereo(TessalyMEngine<S_Sample>& e, const std::vector<S_Sample>& x)
{
    return runBlocks<S_Sample>(x, [&](SampleBlock<S_Sample>& b) { e.processBlock(b); });
}
} // namespace

TEST(BandKernels, AllBandsAtZeroDbAreABitExactIdentity)
{
    auto mono = makeMonoEngine(48000.0);
    auto stereo = makeStereoEngine(48000.0);
    for (int b = 0; b < 6; ++b)
    {
        enableBand(*mono, b);
        enableBand(*stereo, b);
        setBandDb(*mono, b, b % 2, b % 5, 100.0 * (b + 1), 0.0);
        setBandDb(*stereo, b, b % 2, b % 5, 100.0 * (b + 1), 0.0);
    }
    const auto x = uniformNoise(2000, 41, kNoiseLevel);
    EXPECT_EQ(runBlocks<double>(x, [&](SampleBlock<double>& b) { mono->processBlock(b); }), x);
    const auto xs = stereoNoise(2000);
    const auto ys = runStereo(*stereo, xs);
    for (size_t i = 0; i < xs.size(); ++i)
        ASSERT_EQ(ys[i], xs[i]) << i;
}

// A boost and a cut of the same size at the same frequency and Q are exact inverses, in the mono
// unit, the separate stereo units and the linked unit.
TEST(BandKernels, OppositeBandsCancel)
{
    const auto x = uniformNoise(3000, 29, kNoiseLevel);
    for (int shape : { 0, 1 })
    {
        auto mono = makeMonoEngine(44100.0);
        enableBand(*mono, 0);
        enableBand(*mono, 1);
        setBandDb(*mono, 0, shape, 1, 900.0, 6.0);
        setBandDb(*mono, 1, shape, 1, 900.0, -6.0);
        const auto y = runBlocks<double>(x, [&](SampleBlock<double>& b) { mono->processBlock(b); });
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], x[i], 1e-12) << "shape " << shape << " sample " << i;
    }
    // Separate channel gains: each channel's cut is the reciprocal of its boost.
    for (bool separate : { false, true })
    {
        auto stereo = makeStereoEngine(44100.0);
        enableBand(*stereo, 0);
        enableBand(*stereo, 1);
        const double left = 2.0, right = separate ? 1.5 : 2.0;
        stereo->setBand(0, 0, 3, 2500.0 / 44100.0, 2.0, left, right, 1.0);
        stereo->setBand(1, 0, 3, 2500.0 / 44100.0, 0.5, 1.0 / left, 1.0 / right, 1.0);
        EXPECT_EQ(stereo->linked, separate ? 0 : 1);
        const auto xs = stereoNoise(3000);
        const auto ys = runStereo(*stereo, xs);
        for (size_t i = 0; i < xs.size(); ++i)
        {
            ASSERT_NEAR(ys[i].left(), xs[i].left(), 1e-12) << i;
            ASSERT_NEAR(ys[i].right(), xs[i].right(), 1e-12) << i;
        }
    }
}

// Switching between the separate units and the linked unit carries the states, so the output is
// the same as that of an engine that never linked.
TEST(BandKernels, LinkChangesAreSeamless)
{
    auto switching = makeStereoEngine(48000.0);
    auto separate = makeStereoEngine(48000.0);
    for (auto* e : { switching.get(), separate.get() })
    {
        enableBand(*e, 0);
        enableBand(*e, 4);
        setBandDb(*e, 0, 1, 2, 150.0, 5.0);
        setBandDb(*e, 4, 0, 1, 4000.0, -4.0);
    }
    ASSERT_EQ(switching->linked, 1);
    separate->linked = 0; // states are still zero: the separate units may take over here
    const auto x = stereoNoise(4096);
    const std::vector<S_Sample> first(x.begin(), x.begin() + 2048);
    const std::vector<S_Sample> second(x.begin() + 2048, x.end());
    const auto a1 = runStereo(*switching, first);
    const auto b1 = runStereo(*separate, first);
    for (size_t i = 0; i < a1.size(); ++i)
        ASSERT_NEAR(a1[i].left() - b1[i].left(), 0.0, 1e-13) << i;

    for (auto* e : { switching.get(), separate.get() })
        setBandDb(*e, 4, 0, 1, 4000.0, -4.0, 1.0, 1.25);
    ASSERT_EQ(switching->linked, 0);
    const auto a2 = runStereo(*switching, second);
    const auto b2 = runStereo(*separate, second);
    for (size_t i = 0; i < a2.size(); ++i)
    {
        ASSERT_NEAR(a2[i].left(), b2[i].left(), 1e-13) << i;
        ASSERT_NEAR(a2[i].right(), b2[i].right(), 1e-13) << i;
    }
}

// Balance reaches the channel units and width the side unit: at a bell's centre the measured
// gain is the unit's own gain.
TEST(BandKernels, ChannelAndSideGainsReachTheirSignals)
{
    const double rate = 48000.0, hz = 1000.0;
    auto e = makeStereoEngine(rate);
    enableBand(*e, 2);
    const double balance = 1.5, width = 2.0;
    setBandDb(*e, 2, 0, 2, hz, 6.0, width, balance);
    const double g = std::pow(10.0, 6.0 / 20.0);
    const double b4 = std::pow(balance, 4.0);

    std::vector<S_Sample> left(24000, S_Sample(0.0)), side(24000, S_Sample(0.0));
    left[0] = S_Sample(1.0, 0.0);
    side[0] = S_Sample(1.0, -1.0);
    // Widening is on (width > 1 above 300 Hz); its path lies 40 dB down and is delayed 15 ms, so
    // read the first 15 ms only.
    const size_t n = size_t(0.015 * rate);
    auto firstChannel = [&](const std::vector<S_Sample>& y, bool right) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = right ? y[i].right() : y[i].left();
        return v;
    };
    // At the centre every bell is real: A and B on the channels, the width W on the side.
    const double gainA = g * std::sqrt(2.0 / (b4 + 1.0));
    const double gainB = g * std::sqrt(2.0 / (1.0 / b4 + 1.0));
    e->resetState();
    const auto yl = runStereo(*e, left);
    // Left alone: mid and side are A/2 each, the side is widened.
    EXPECT_NEAR(magnitudeDbAt(firstChannel(yl, false), hz, rate), toDb(gainA * (1.0 + width) / 2.0), 0.02);
    EXPECT_NEAR(magnitudeDbAt(firstChannel(yl, true), hz, rate), toDb(gainA * (width - 1.0) / 2.0), 0.02);
    e->resetState();
    const auto ys = runStereo(*e, side);
    EXPECT_NEAR(magnitudeDbAt(firstChannel(ys, false), hz, rate),
                toDb(((gainA - gainB) + width * (gainA + gainB)) / 2.0), 0.02);
}

// Past its first 15 ms a widened side also carries the widening path: 40 dB down, a copy delayed by
// the 15 ms ring with crossed, inverted feedback 15 dB down through the 80 Hz - 10 kHz band-pass.
// For a side input the crossing keeps the sign, so at a band's centre the side gain is
// W·|1 + 0.01·Y| with Y = F·D/(1 - 0.178·F·D), D the ring's delay and F the band-pass. At 1 kHz
// the ring holds whole cycles and the copy adds (+0.10 dB on +6 dB); at 1050 Hz it lags by a
// quarter cycle and takes a little off.
TEST(BandKernels, WidenedSideCarriesTheDelayedFeedbackCopy)
{
    const double rate = 48000.0, width = std::pow(10.0, 6.0 / 20.0);
    const double feedback = std::pow(10.0, -15.0 / 20.0), mix = std::pow(10.0, -40.0 / 20.0);
    const double ringLength = std::ceil(rate * 0.015);
    auto firstOrder = [&](double hz, bool high, std::complex<double> z) {
        const double k = 1.0 / std::tan(kPi * hz / rate);
        const double b = 1.0 / (1.0 + k), a = (k - 1.0) / (k + 1.0);
        const std::complex<double> lowpass = (b + b / z) / (1.0 - a / z);
        return high ? 1.0 - lowpass : lowpass;
    };
    for (const double hz : { 1000.0, 1050.0 })
    {
        SCOPED_TRACE(hz);
        auto e = makeStereoEngine(rate);
        enableBand(*e, 3);
        setBandDb(*e, 3, 0, 2, hz, 0.0, width);
        ASSERT_TRUE(e->widenMask & 8u);

        std::vector<S_Sample> x(48000, S_Sample(0.0));
        x[0] = S_Sample(1.0, -1.0);
        const auto y = runStereo(*e, x);
        std::vector<double> side(y.size());
        for (size_t i = 0; i < y.size(); ++i)
            side[i] = 0.5 * (y[i].left() - y[i].right());

        const std::complex<double> z = std::polar(1.0, 2.0 * kPi * hz / rate);
        const std::complex<double> f = firstOrder(80.0, true, z) * firstOrder(10000.0, false, z);
        const std::complex<double> d = std::pow(z, -ringLength);
        const std::complex<double> copy = f * d / (1.0 - feedback * f * d);
        EXPECT_NEAR(magnitudeDbAt(side, hz, rate), toDb(width * std::abs(1.0 + mix * copy)), 0.002);
    }
}

TEST(BandKernels, WideningDelayIsFlushedWhenNoBandWidens)
{
    auto e = makeStereoEngine(48000.0);
    enableBand(*e, 3);
    setBandDb(*e, 3, 0, 2, 2000.0, 4.0, 2.0);
    ASSERT_NE(e->widenMask, 0u);
    runStereo(*e, stereoNoise(4800));
    const uint32_t length = e->widenDelay.length();
    ASSERT_EQ(length, 720u);
    double energy = 0.0;
    for (uint32_t i = 0; i < length; ++i)
        energy += e->widenDelay.data()[i].left() * e->widenDelay.data()[i].left();
    ASSERT_GT(energy, 0.0);

    setBandDb(*e, 3, 0, 2, 2000.0, 4.0, 1.0);
    ASSERT_EQ(e->widenMask, 0u);
    runStereo(*e, stereoNoise(length + 32));
    for (uint32_t i = 0; i < length; ++i)
        ASSERT_EQ(e->widenDelay.data()[i], S_Sample(0.0)) << i;
}

// The legacy saturation divides by its smoothed drive; once the drive has decayed to nothing the
// band must go on sounding linear instead of producing NaN.
TEST(BandKernels, LegacySaturationSurvivesAVanishedDrive)
{
    auto legacy = makeMonoEngine(44100.0);
    auto plain = makeMonoEngine(44100.0);
    for (auto* e : { legacy.get(), plain.get() })
    {
        enableBand(*e, 0);
        setBandDb(*e, 0, 0, 2, 300.0, 6.0);
    }
    legacy->unitD.legacyMask = 1;
    auto& sat = legacy->unitD.legacySat[0];
    sat.amount = 0.0;
    sat.driveSmoother.x1 = sat.driveSmoother.y1 = 0.0;
    const auto x = uniformNoise(2048, 31, kNoiseLevel);
    const auto a = runBlocks<double>(x, [&](SampleBlock<double>& b) { legacy->processBlock(b); });
    const auto b = runBlocks<double>(x, [&](SampleBlock<double>& b2) { plain->processBlock(b2); });
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(a[i])) << i;
        ASSERT_NEAR(a[i], b[i], 1e-12) << i;
    }
}

// More amount drives the legacy saturation harder on both sides. The drive smoother restarts from a
// fixed value and follows the amount at 1 Hz, so it settles first. Only harmonics count: the slowly
// fading offset the high bands' bias leaves behind the corner high-pass after a reset is no
// distortion.
TEST(BandKernels, LegacySaturationGrowsWithItsAmount)
{
    struct Case
    {
        bool high;
        int band;
        double hz;
    };
    const double rate = 48000.0;
    const size_t window = 4800; // whole cycles of both tones
    for (const Case c : { Case{ false, 0, 100.0 }, Case{ true, 4, 5000.0 } })
    {
        SCOPED_TRACE(c.high ? "high" : "low");
        double previous = -400.0;
        for (const double amountDb : { -18.0, 0.0, 18.0 })
        {
            auto e = makeMonoEngine(rate);
            enableBand(*e, c.band);
            setBandDb(*e, c.band, 0, 2, c.hz, 6.0);
            const double amount = std::pow(10.0, amountDb / 20.0);
            if (c.high)
                e->setHighNonlinearity(true, 0, amount, 0.0);
            else
                e->setLowNonlinearity(true, 0, amount, 0.0);
            settle(*e, 2.0);
            std::vector<double> x(3 * window);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.5 * std::sin(2.0 * kPi * c.hz * double(i) / rate);
            auto y = runBlocks<double>(x, [&](SampleBlock<double>& b) { e->processBlock(b); });
            y.erase(y.begin(), y.end() - std::ptrdiff_t(window));
            const double fundamental = std::norm(dftAt(y, c.hz, rate));
            double harmonics = 0.0;
            for (int k = 2; k * c.hz < 0.5 * rate; ++k)
                harmonics += std::norm(dftAt(y, k * c.hz, rate));
            const double distortionDb = 10.0 * std::log10(harmonics / fundamental);
            EXPECT_GT(distortionDb, previous + 10.0) << amountDb << " dB";
            previous = distortionDb;
        }
    }
}

TEST(BandKernels, BandsOffOrFlaggedHighKeepTheirStates)
{
    auto e = makeMonoEngine(48000.0);
    enableBand(*e, 0);
    enableBand(*e, 1);
    setBandDb(*e, 0, 0, 2, 500.0, 6.0);
    setBandDb(*e, 1, 0, 2, 5000.0, -6.0);
    const auto x = uniformNoise(256, 23, kNoiseLevel);
    runBlocks<double>(x, [&](SampleBlock<double>& b) { e->processBlock(b); });
    const Biquad first = e->unitD.activeSection[0];
    const Biquad second = e->unitD.activeSection[1];
    e->unitD.bandOn[0] = 0;
    e->unitD.highBand[1] = 1;
    const auto y = runBlocks<double>(x, [&](SampleBlock<double>& b) { e->processBlock(b); });
    EXPECT_EQ(y, x);
    EXPECT_EQ(e->unitD.activeSection[0].y1, first.y1);
    EXPECT_EQ(e->unitD.activeSection[1].y1, second.y1);
    EXPECT_EQ(e->unitD.activeSection[1].x2, second.x2);
}

TEST(LegacySatFilters, DesignAndReset)
{
    LegacySatFilterSet set;
    set.type = 5;
    set.rate = 44100.0;
    set.design();
    EXPECT_NE(set.shapeFilter3.a1, 0.0);
    // 17 kHz lies above half of 32 kHz: that low-pass passes the signal through.
    set.rate = 32000.0;
    set.design();
    EXPECT_EQ(set.shapeFilter3.b0, 1.0);
    EXPECT_EQ(set.shapeFilter3.b1, 0.0);
    EXPECT_EQ(set.shapeFilter3.a1, 0.0);
    set.biasSmoother.y1 = 0.3;
    set.resetState();
    EXPECT_NEAR(set.driveSmoother.tick(0.1), 0.1, 1e-12);
    EXPECT_EQ(set.biasSmoother.tick(0.0), 0.0);
}

// Left and right units whose bands boost, cut or rest in different patterns, with as many or
// with different numbers of boosts and cuts, run in the two lanes of one pass; each channel must
// get the bits (signed zeros included) and keep the states of the two passes a unit runs on its
// own: boosts, the widening signal, then the cuts' loop.
TEST(BandKernels, LeftAndRightInOnePassMatchTheirOwnTwoPasses)
{
    struct Case
    {
        double left[6], right[6];
    };
    const Case cases[] = {
        { { 2.0, 0.5, 1.0, 1.5, 0.7, 1.2 }, { 0.5, 2.0, 1.5, 1.0, 1.3, 0.6 } },
        { { 0.5, 0.6, 0.7, 0.8, 0.9, 0.75 }, { 2.0, 1.5, 1.2, 1.1, 1.4, 1.3 } },
        { { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 }, { 0.5, 1.0, 2.0, 1.0, 0.7, 1.0 } },
        // One side with a single cut, the other all at rest.
        { { 0.5, 1.0, 1.0, 1.0, 1.0, 1.0 }, { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 } },
    };
    const double hz[6] = { 60.0, 200.0, 700.0, 2000.0, 6000.0, 12000.0 };
    auto left = uniformNoise(700, 41, kNoiseLevel), right = uniformNoise(700, 29, kNoiseLevel);
    const auto extraLeft = uniformNoise(700, 17, kNoiseLevel), extraRight = uniformNoise(700, 23, kNoiseLevel);
    // A stretch of negative zeros: a lane must not turn them positive by adding what it does not take.
    for (size_t i = 0; i < 64; ++i)
        left[i] = right[i] = -0.0;
    auto bitsOf = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const Case& c : cases)
    {
        auto e = makeStereoEngine(48000.0);
        for (int b = 0; b < 6; ++b)
        {
            enableBand(*e, b);
            e->setBand(b, b % 2, 2, hz[b] / 48000.0, std::sqrt(c.left[b] * c.right[b]), c.left[b], c.right[b], 1.0);
        }
        BandUnit a1 = e->unitA, b1 = e->unitB, a2 = e->unitA, b2 = e->unitB;
        for (bool withExtra : { false, true })
            for (size_t at = 0; at + 32 <= left.size(); at += 32)
            {
                SampleBlock<double> l1, r1, l2, r2, unused;
                l1.count = r1.count = l2.count = r2.count = 32;
                for (int i = 0; i < 32; ++i)
                {
                    l1.frames[i] = l2.frames[i] = left[at + size_t(i)];
                    r1.frames[i] = r2.frames[i] = right[at + size_t(i)];
                }
                a1.processBoosts(l1, 0, unused);
                b1.processBoosts(r1, 0, unused);
                if (withExtra)
                    for (int i = 0; i < 32; ++i)
                    {
                        l1.frames[i] += 0.01 * extraLeft[at + size_t(i)];
                        r1.frames[i] += 0.01 * extraRight[at + size_t(i)];
                    }
                a1.processCuts(l1);
                b1.processCuts(r1);

                SampleBlock<S_Sample> both;
                SampleBlock<S_Sample> extra;
                both.count = extra.count = 32;
                for (int i = 0; i < 32; ++i)
                {
                    both.frames[i] = S_Sample(l2.frames[i], r2.frames[i]);
                    extra.frames[i] = S_Sample(extraLeft[at + size_t(i)], extraRight[at + size_t(i)]);
                }
                pairBoostsAndCuts(a2, b2, both,
                                  withExtra ? BoostCutExtra<S_Sample>{ extra.frames, 0.01 }
                                            : BoostCutExtra<S_Sample>{});
                for (int i = 0; i < 32; ++i)
                {
                    l2.frames[i] = both.frames[i].left();
                    r2.frames[i] = both.frames[i].right();
                }
                for (int i = 0; i < 32; ++i)
                {
                    ASSERT_EQ(bitsOf(l1.frames[i]), bitsOf(l2.frames[i])) << at + size_t(i);
                    ASSERT_EQ(bitsOf(r1.frames[i]), bitsOf(r2.frames[i])) << at + size_t(i);
                }
            }
        for (int b = 0; b < 6; ++b)
        {
            EXPECT_EQ(bitsOf(a1.activeSection[b].y1), bitsOf(a2.activeSection[b].y1)) << b;
            EXPECT_EQ(bitsOf(a1.activeSection[b].x1), bitsOf(a2.activeSection[b].x1)) << b;
            EXPECT_EQ(bitsOf(b1.activeSection[b].y2), bitsOf(b2.activeSection[b].y2)) << b;
            EXPECT_EQ(bitsOf(b1.activeSection[b].x2), bitsOf(b2.activeSection[b].x2)) << b;
        }
    }
}
