#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dsp/analyser/SpectrumAnalyserBank.h"

using namespace orv;

TEST(SpectrumAnalyser, FrameSizeAndHopPerRate)
{
    struct Case
    {
        double rate;
        uint32_t frame, hop;
    };
    const Case cases[] = { { 44100, 5120, 512 }, { 48000, 5760, 480 }, { 96000, 11520, 960 }, { 88200, 10240, 1024 } };
    for (const Case& c : cases)
    {
        SpectrumAnalyser unit(1.0);
        unit.prepare(c.rate);
        EXPECT_EQ(unit.frameSize(), c.frame) << c.rate;
        EXPECT_EQ(unit.hopLength(), c.hop) << c.rate;
    }
    // A rate whose half-second count is itself of the allowed form gives exactly that size.
    EXPECT_EQ(SpectrumAnalyser::frameSizeFor(5760 * 9.0), 5760u);
}

TEST(SpectrumAnalyser, TinyRatesStillGetAUsableFrame)
{
    for (double rate : { 0.0, 1.0, 50.0, 250.0 })
    {
        SpectrumAnalyserBank bank(1.0);
        bank.prepare(rate);
        EXPECT_GE(bank.unit(0).frameSize(), 32u) << rate;
        EXPECT_GT(bank.unit(0).hopLength(), 0u) << rate;
        SampleBlock<S_Sample> block;
        block.count = 32;
        for (int i = 0; i < 32; ++i)
            block[i] = S_Sample(0.5, -0.5);
        for (int n = 0; n < 8; ++n)
            bank.processStereoBlock(block);
    }
}

TEST(SpectrumAnalyser, FramesCompleteOnTheHalfFrameGrid)
{
    SpectrumAnalyser unit(1.0);
    unit.prepare(44100.0);
    std::vector<int> completions;
    for (int i = 0; i < 5120 + 2 * 2560; ++i)
        if (unit.pushStereoSample(0.1f, 0.1f))
            completions.push_back(i + 1);
    EXPECT_EQ(completions, (std::vector<int>{ 5120, 7680, 10240 }));
}

TEST(SpectrumAnalyser, SineReadsItsLevelAtItsFrequency)
{
    // The display power of a sine, summed over the bands, equals by Parseval's theorem
    // (amplitude² × Σw² / Σw) × 10^(37.184/10), the analyser's display calibration.
    const double rate = 48000.0;
    const double frequency = 1000.0;
    const double amplitude = 0.25;
    SpectrumAnalyserBank bank(1.0);
    bank.unit(0).rawDisplay = true;
    bank.prepare(rate);
    SampleBlock<S_Sample> block;
    int n = 0;
    for (int b = 0; b < 400; ++b)
    {
        block.count = 32;
        for (int i = 0; i < 32; ++i, ++n)
        {
            const double x = amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * n / rate);
            block[i] = S_Sample(x, x);
        }
        bank.processStereoBlock(block);
    }
    const SpectrumAnalyser& unit = bank.unit(0);
    const std::vector<double>& bands = unit.displayBandPowers();
    const auto peak = std::max_element(bands.begin(), bands.end()) - bands.begin();
    const LogFrequencyGrid& grid = unit.displayGrid();
    EXPECT_LT(std::fabs(std::log(grid.frequencies[peak] / frequency)), grid.step);

    const uint32_t size = unit.frameSize();
    double sumW = 0.0, sumW2 = 0.0;
    for (uint32_t i = 0; i < size; ++i)
    {
        const double x = double(i) / (size - 1);
        const double pi = 3.14159265358979323846;
        const double w = 0.358750287312166 - 0.4882901074726 * std::cos(2 * pi * x)
                         + 0.141279712970519 * std::cos(4 * pi * x) - 0.011679892244715 * std::cos(6 * pi * x);
        sumW += w;
        sumW2 += w * w;
    }
    const double expected = amplitude * amplitude * sumW2 / sumW * std::pow(10.0, 37.184 / 10.0);
    const double total = std::accumulate(bands.begin(), bands.end(), 0.0);
    EXPECT_NEAR(10.0 * std::log10(total), 10.0 * std::log10(expected), 0.05);

    // Both channels equal: the side reads nothing; channel units read like the joint unit.
    EXPECT_NEAR(std::accumulate(bank.unit(1).displayBandPowers().begin(), bank.unit(1).displayBandPowers().end(), 0.0),
                total, total * 1e-5);
}

TEST(SpectrumAnalyserBank, SideUnitSeesHalfTheDifferenceAndMonoFeedsUnitZeroOnly)
{
    SpectrumAnalyserBank bank(1.0);
    bank.sideOn = true;
    bank.prepare(44100.0);
    SampleBlock<S_Sample> stereo;
    int n = 0;
    for (int b = 0; b < 200; ++b)
    {
        stereo.count = 32;
        for (int i = 0; i < 32; ++i, ++n)
        {
            const double x = std::sin(0.2 * n);
            stereo[i] = S_Sample(x, -x); // side = x, mid = 0
        }
        bank.processStereoBlock(stereo);
    }
    const double side =
        std::accumulate(bank.unit(3).displayBandPowers().begin(), bank.unit(3).displayBandPowers().end(), 0.0);
    const double left =
        std::accumulate(bank.unit(1).displayBandPowers().begin(), bank.unit(1).displayBandPowers().end(), 0.0);
    EXPECT_NEAR(side / left, 1.0, 1e-4);
    EXPECT_FALSE(bank.fedByMono);

    const std::vector<double> before = bank.unit(1).displayBandPowers();
    SampleBlock<double> mono;
    mono.count = 32;
    for (int i = 0; i < 32; ++i)
        mono[i] = 0.0;
    bank.processMonoBlock(mono);
    EXPECT_TRUE(bank.fedByMono);
    EXPECT_EQ(bank.unit(1).displayBandPowers(), before);
}

TEST(SpectrumAnalyser, SmoothedDisplayFollowsAStepLikeTwoEqualOnePoleLowPasses)
{
    // A steady sine makes the band powers jump from silence to their level when the first frame
    // completes. The smoothed display must follow that step like two cascaded one-pole low-passes
    // at 1 / 0.409 s: 1 - (1 + t/tau) e^(-t/tau), tau = 0.409 / (2 pi), sampled at the hops. It
    // settles on the raw level (unity gain) without overshooting it.
    const double pi = 3.14159265358979323846;
    const double rate = 44100.0;
    SpectrumAnalyser raw(1.0), smoothed(1.0);
    raw.rawDisplay = true;
    raw.prepare(rate);
    smoothed.prepare(rate);
    const uint32_t hop = smoothed.hopLength();
    const double tau = 0.409 / (2.0 * pi);

    std::size_t band = 0;
    int stepHop = -1;
    double level = 0.0, highest = 0.0, worst = 0.0;
    for (int h = 0, n = 0; h < 400; ++h)
    {
        for (uint32_t i = 0; i < hop; ++i, ++n)
        {
            const float x = float(0.5 * std::sin(2.0 * pi * 1000.0 * n / rate));
            raw.pushMonoSample(x);
            smoothed.pushMonoSample(x);
        }
        raw.processFrame();
        smoothed.processFrame();
        if (stepHop < 0)
        {
            const std::vector<double>& p = raw.displayBandPowers();
            band = std::size_t(std::max_element(p.begin(), p.end()) - p.begin());
            if (p[band] == 0.0)
                continue;
            stepHop = h;
            level = p[band];
        }
        const double y = smoothed.displayBandPowers()[band] / level;
        highest = std::max(highest, y);
        const double t = (h - stepHop + 0.5) * smoothed.hopDuration();
        worst = std::max(worst, std::fabs(y - (1.0 - (1.0 + t / tau) * std::exp(-t / tau))));
    }
    ASSERT_GE(stepHop, 0);
    EXPECT_LT(worst, 0.01);
    EXPECT_LE(highest, 1.0 + 1e-9);
    EXPECT_NEAR(smoothed.displayBandPowers()[band] / raw.displayBandPowers()[band], 1.0, 1e-6);
}

// A bank that spreads each frame's transforms and conversions over the blocks that fill the next
// frame shows, half a frame later, what the bank doing all of it at once shows: every unit's
// display (the joint unit smoothed, the others raw) and the statistics, fed in stereo and in
// mono. Only the transforms round differently, far under anything the display can draw.
TEST(SpectrumAnalyserBank, SpreadFrameWorkShowsEveryFrameHalfAFrameLater)
{
    const double rate = 48000.0;
    const int blockFrames = 32;
    for (bool mono : { false, true })
    {
        SpectrumAnalyserBank immediate(SpectrumAnalyserBank::inputGainFor(true));
        SpectrumAnalyserBank spread(SpectrumAnalyserBank::inputGainFor(true));
        spread.setSpreadFrameWork(true);
        for (SpectrumAnalyserBank* bank : { &immediate, &spread })
        {
            bank->sideOn = true;
            bank->unit(0).histogramOn = true;
            bank->prepare(rate);
            bank->setStatistics(true);
        }
        const int shift = int(spread.unit(0).frameSize() / 2) / blockFrames;
        ASSERT_EQ(shift * blockFrames, int(spread.unit(0).frameSize() / 2));
        const int blocks = 700;

        uint32_t seed = 7;
        int n = 0;
        auto feed = [&](SpectrumAnalyserBank& bank, int b) {
            // The same signal for both banks: block b is made from b alone.
            seed = 7u + uint32_t(b) * 2654435761u;
            SampleBlock<S_Sample> stereo;
            SampleBlock<double> single;
            stereo.count = single.count = blockFrames;
            for (int i = 0; i < blockFrames; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                n = b * blockFrames + i;
                const double noise = 0.1 * (double(seed >> 8) / double(1u << 24) - 0.5);
                const double l = noise + 0.3 * std::sin(0.061 * n), r = 0.5 * noise - 0.2 * std::sin(0.0137 * n);
                stereo[i] = S_Sample(l, r);
                single[i] = l;
            }
            if (mono)
                bank.processMonoBlock(single);
            else
                bank.processStereoBlock(stereo);
        };
        const int units = mono ? 1 : 4;
        std::vector<std::vector<double>> shown(size_t(blocks) * 4);
        for (int b = 0; b < blocks; ++b)
        {
            feed(immediate, b);
            for (int u = 0; u < units; ++u)
                shown[size_t(b) * 4 + size_t(u)] = immediate.unit(u).displayBandPowers();
        }
        double worstDb = 0.0, worstQuiet = 0.0;
        for (int b = 0; b < blocks + shift; ++b)
        {
            feed(spread, b);
            for (int u = 0; u < units; ++u)
            {
                const std::vector<double>& now = spread.unit(u).displayBandPowers();
                if (b < shift)
                {
                    ASSERT_TRUE(std::all_of(now.begin(), now.end(), [](double v) { return v == 0.0; })) << b;
                    continue;
                }
                const std::vector<double>& then = shown[size_t(b - shift) * 4 + size_t(u)];
                const double largest = *std::max_element(then.begin(), then.end());
                for (size_t k = 0; k < now.size(); ++k)
                {
                    // Bands within 60 dB of the loudest agree in level; quieter ones differ by
                    // the single-precision rounding of both transforms, which stays more than
                    // 100 dB under the loudest band (the display's range ends there).
                    if (then[k] > 1e-6 * largest)
                        worstDb = std::max(worstDb, std::abs(10.0 * std::log10(now[k] / then[k])));
                    else
                        worstQuiet = std::max(worstQuiet, std::abs(now[k] - then[k]) / largest);
                }
            }
        }
        EXPECT_LT(worstDb, 1e-4) << (mono ? "mono" : "stereo");
        EXPECT_LT(worstQuiet, 1e-10) << (mono ? "mono" : "stereo");

        EXPECT_GT(immediate.unit(0).statisticsCount(), 3.0);
        for (int u = 0; u < units; ++u)
        {
            EXPECT_EQ(spread.unit(u).statisticsCount(), immediate.unit(u).statisticsCount()) << u;
            double a[SpectrumAnalyser::kCurvePoints], e[SpectrumAnalyser::kCurvePoints];
            spread.unit(u).getMeanSpectrumDb(a);
            immediate.unit(u).getMeanSpectrumDb(e);
            for (int k = 0; k < SpectrumAnalyser::kCurvePoints; ++k)
                EXPECT_NEAR(a[k], e[k], 1e-4) << u << " point " << k;
        }
    }
}
