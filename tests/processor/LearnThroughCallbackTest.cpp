// Learning as the smart operations panel drives it: the product's learn controller starts, polls
// and stops learning through the data channel while noise of a known spectrum runs through the
// product's audio callback. The learned curve must follow the spectrum that went in.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ProductTestSupport.h"
#include "TiltedNoise.h"

using namespace producttest;
using namespace orv;

namespace
{
using noisetest::kBlock;
using noisetest::kPeriod;
using noisetest::kRate;
using noisetest::tiltedPinkNoise;

struct Line
{
    double slope;  // dB per octave
    double at1kHz; // dB
};

// Least-squares line over log2 frequency between lo and hi, evaluated at 1 kHz.
Line fitLine(const std::vector<double>& f, const std::vector<double>& levels, double lo, double hi)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (size_t k = 0; k < f.size(); ++k)
        if (f[k] >= lo && f[k] <= hi)
        {
            const double x = std::log2(f[k] / 1000.0);
            sx += x;
            sy += levels[k];
            sxx += x * x;
            sxy += x * levels[k];
            n += 1;
        }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return { slope, (sy - slope * sx) / n };
}

// One learn cycle, polled every four blocks as the panel's tick does, on a processor whose main
// buses have the given number of channels (the right channel is dropped on a mono bus). Returns
// the curve the controller keeps after the stop.
std::vector<double> learn(OrvanelTessalyMAudioProcessor& p, const std::vector<double>& left,
                          const std::vector<double>& right, const std::vector<double>& frequencies)
{
    orv::OrvanelTemplateLearnController& c = p.getLearnController();
    c.startLearning();
    EXPECT_TRUE(c.isLearning());
    EXPECT_TRUE(p.isLearning());

    const int channels = p.getTotalNumInputChannels();
    juce::AudioBuffer<double> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0, blocks = 0; start + kBlock <= left.size(); start += kBlock, ++blocks)
    {
        buffer.copyFrom(0, 0, left.data() + start, kBlock);
        if (channels > 1)
            buffer.copyFrom(1, 0, right.data() + start, kBlock);
        p.processBlock(buffer, midi);
        if (blocks % 4 == 3)
        {
            c.pollLearning(1);
            p.serviceRequests();
        }
    }
    // While learning, the polls already show the curve the panel draws.
    std::vector<double> polled(50);
    c.getLearnedInputCurve(polled.data());
    EXPECT_FALSE(c.hasLearnedInput());

    c.stopLearning();
    EXPECT_FALSE(p.isLearning());
    EXPECT_TRUE(c.hasLearnedInput());
    EXPECT_FALSE(c.isInputTooLow());
    std::vector<double> learned(50);
    c.getLearnedInputCurve(learned.data());
    const LearnCurve curve = c.getData().getLearnedInput();
    for (int k = 0; k < 50; ++k)
    {
        EXPECT_EQ(curve[k].mono, channels == 1 ? 1 : 0);
        if (frequencies[(size_t) k] >= 100.0 && frequencies[(size_t) k] <= 10000.0)
        {
            EXPECT_NEAR(polled[(size_t) k], learned[(size_t) k], 0.5) << frequencies[(size_t) k];
        }
    }
    return learned;
}
} // namespace

// Quarter-octave bands of pink noise carry equal power, so its learned curve is flat; a tilt of
// the input is learned as the same tilt, and a level change as the same level change. Learning
// twice in a row also shows that a new start forgets the previous input.
TEST(LearnThroughCallback, LearnedCurveFollowsTheInputSpectrum)
{
    constexpr double kTilt = 2.5, kOffset = -6.0, kLow = 100.0, kHigh = 10000.0;
    const auto pinkLeft = tiltedPinkNoise(0.0, 0.0, 1), pinkRight = tiltedPinkNoise(0.0, 0.0, 2);
    const auto tiltedLeft = tiltedPinkNoise(kTilt, kOffset, 3), tiltedRight = tiltedPinkNoise(kTilt, kOffset, 4);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
        auto p = makeProcessor(channels, kRate, kBlock);
        std::vector<double> f(50);
        ASSERT_TRUE(p->getLearnController().getCurveFrequencies(f.data()));

        const auto pink = learn(*p, pinkLeft, pinkRight, f);
        const auto tilted = learn(*p, tiltedLeft, tiltedRight, f);

        const Line flat = fitLine(f, pink, kLow, kHigh);
        EXPECT_NEAR(flat.slope, 0.0, 0.1);
        std::vector<double> difference(50);
        for (size_t k = 0; k < 50; ++k)
        {
            difference[k] = tilted[k] - pink[k];
            if (f[k] < kLow || f[k] > kHigh)
                continue;
            // Single bands scatter by a few tenths of a dB, more with one channel than with two.
            EXPECT_NEAR(pink[k], flat.at1kHz, 0.75) << f[k];
            EXPECT_NEAR(difference[k], kOffset + kTilt * std::log2(f[k] / 1000.0), 0.75) << f[k];
        }
        const Line d = fitLine(f, difference, kLow, kHigh);
        EXPECT_NEAR(d.slope, kTilt, 0.1);
        EXPECT_NEAR(d.at1kHz, kOffset, 0.25);
    }
}
