#include <gtest/gtest.h>

#include <cmath>

#include "analysis/LearnControllerData.h"
#include "common/CurveFixtures.h"

using namespace orv;

namespace
{
// The side 6 dB below the level.
LearnCurve flatCurve(double level) { return curvefixture::flatCurve(level, 6.0); }

struct Fixture : ::testing::Test
{
    LearnControllerData data;
    int cacheEmptied = 0;
    void SetUp() override
    {
        data.setCacheInvalidator([this] { ++cacheEmptied; });
    }
};
using LearnControllerDataTest = Fixture;
} // namespace

TEST(LearnCurve, PinkNoiseReferenceValues)
{
    const LearnCurve pink = LearnCurve::pinkNoise(LearnCurve::gridFrequencies());
    struct Case
    {
        int point;
        double side;
    };
    // The side falls by 6 dB per octave below 300 Hz; every other level is flat.
    const Case cases[] = { { 0, -52.3952 }, { 19, -23.8952 }, { 20, -22.3952 }, { 21, -22.317 }, { 49, -22.317 } };
    for (const Case& c : cases)
        EXPECT_NEAR(pink[c.point].value3, c.side, 5e-5) << c.point;
    for (const LearnCurvePoint& p : pink.points)
    {
        EXPECT_EQ(p.value, -16.317);
        EXPECT_EQ(p.value1, -16.317);
        EXPECT_EQ(p.value2, -16.317);
        EXPECT_EQ(p.mono, 0);
    }
    EXPECT_NEAR(LearnCurve::gridFrequencies()[19], 250.0, 0.01);
}

TEST_F(LearnControllerDataTest, StopDecidesWhetherTheInputIsTooLow)
{
    struct Case
    {
        double level;
        bool tooLow;
    };
    for (const Case& c : { Case{ -40.0, false }, Case{ -40.01, true }, Case{ -12.0, false } })
    {
        data.startLearning(nullptr);
        EXPECT_TRUE(data.isLearning());
        EXPECT_FALSE(data.hasLearnedInput());
        const LearnCurve curve = flatCurve(c.level);
        data.stopLearning(&curve);
        EXPECT_FALSE(data.isLearning());
        EXPECT_TRUE(data.hasLearnedInput());
        EXPECT_EQ(data.isInputTooLow(), c.tooLow) << c.level;
        // A too-quiet input is no reference.
        EXPECT_EQ(data.useLearnedInputAsReference(), ! c.tooLow) << c.level;
    }
    EXPECT_EQ(cacheEmptied, 3 + 2); // every stop, every accepted reference
}

TEST_F(LearnControllerDataTest, StopWithoutAReplyJudgesTheCurveItHas)
{
    const LearnCurve loud = flatCurve(-20.0);
    data.startLearning(&loud);
    data.stopLearning(nullptr);
    EXPECT_FALSE(data.isInputTooLow());
    EXPECT_EQ(data.getLearnedInput(), loud);
}

TEST_F(LearnControllerDataTest, SettledInputRaisesLowVarianceOnThe61stPoll)
{
    data.startLearning(nullptr);
    LearnCurve curve = flatCurve(-20.0);
    data.pollLearning(curve); // from the all-zero start: a change, not quiet
    for (int poll = 1; poll <= 60; ++poll)
    {
        curve[10].value += 0.1;
        data.pollLearning(curve);
        EXPECT_FALSE(data.isLowVariance()) << poll;
    }
    data.pollLearning(curve);
    EXPECT_TRUE(data.isLowVariance());
    // One poll with a larger change clears it and the counters.
    curve[3].value += 1.0;
    data.pollLearning(curve);
    EXPECT_FALSE(data.isLowVariance());
    for (int poll = 0; poll < 60; ++poll)
        data.pollLearning(curve);
    EXPECT_FALSE(data.isLowVariance());
}

TEST_F(LearnControllerDataTest, SilenceRaisesNoAudioOnThe12thPollUntilLearningStops)
{
    data.startLearning(nullptr);
    const LearnCurve quiet = flatCurve(-45.0);
    data.pollLearning(quiet); // old curve all zeros: level above -40 with a large change
    for (int poll = 1; poll <= 11; ++poll)
    {
        data.pollLearning(quiet);
        EXPECT_FALSE(data.isNoAudio()) << poll;
    }
    data.pollLearning(quiet);
    EXPECT_TRUE(data.isNoAudio());
    for (int poll = 0; poll < 30; ++poll)
        data.pollLearning(quiet);
    EXPECT_TRUE(data.isNoAudio());
    // The warning ends with the run (the quiet result is the too-low flag's); polls are
    // ignored once learning stopped.
    data.stopLearning(nullptr);
    EXPECT_FALSE(data.isNoAudio());
    EXPECT_TRUE(data.isInputTooLow());
    const LearnCurve loud = flatCurve(-10.0);
    data.pollLearning(loud);
    EXPECT_EQ(data.getLearnedInput(), quiet);
}

TEST_F(LearnControllerDataTest, ReferenceSourcesAndFlags)
{
    EXPECT_FALSE(data.hasReference());
    EXPECT_FALSE(data.setReferenceAsLearnedInput());

    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    EXPECT_TRUE(data.hasReference());
    EXPECT_TRUE(data.isPinkNoiseReference());
    EXPECT_TRUE(data.referenceChanged(true));
    EXPECT_FALSE(data.referenceChanged(false));

    // An analysed file replaces the reference without announcing it.
    const LearnCurve analysed = flatCurve(-18.0);
    data.setReference(analysed, false);
    EXPECT_FALSE(data.isPinkNoiseReference());
    EXPECT_FALSE(data.referenceChanged(false));
    double values[LearnCurve::kPoints];
    data.getReferenceCurve(values);
    EXPECT_EQ(values[7], -18.0);

    // The reference becomes the learned input, from any learn state, also from one that had
    // warned of silence.
    data.startLearning(nullptr);
    for (int poll = 0; poll < 13; ++poll)
        data.pollLearning(flatCurve(-45.0));
    ASSERT_TRUE(data.isNoAudio());
    EXPECT_TRUE(data.setReferenceAsLearnedInput());
    EXPECT_FALSE(data.isNoAudio());
    EXPECT_FALSE(data.isLearning());
    EXPECT_TRUE(data.hasLearnedInput());
    EXPECT_FALSE(data.isInputTooLow());
    EXPECT_EQ(data.getLearnedInput(), analysed);

    // Clearing keeps the curve but no longer offers it.
    data.clearReference();
    EXPECT_FALSE(data.hasReference());
    LearnCurve out;
    EXPECT_FALSE(data.getReference(out));
    data.getReferenceCurve(values);
    EXPECT_EQ(values[7], -18.0);
    EXPECT_EQ(cacheEmptied, 3);
}

TEST_F(LearnControllerDataTest, LimitsOfTheLearnedInput)
{
    LearnCurve curve;
    const std::vector<double>& f = LearnCurve::gridFrequencies();
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        // 24 dB per octave below 100 Hz and above 12 kHz.
        const double x = std::log2(f[std::size_t(k)]);
        double level = -10.0;
        if (f[std::size_t(k)] < 100.0)
            level -= 24.0 * (std::log2(100.0) - x);
        if (f[std::size_t(k)] > 12000.0)
            level -= 24.0 * (x - std::log2(12000.0));
        curve[k] = LearnCurvePoint::monoPoint(level);
    }
    data.startLearning(nullptr);
    data.stopLearning(&curve);
    double low = 0, high = 0;
    data.estimateLearnedInputLimits(f, low, high);
    // Unwidened: within one search step (0.046875 decades) of the corners.
    EXPECT_NEAR(std::log10(low), 2.0, 0.047);
    EXPECT_NEAR(std::log10(high), std::log10(12000.0), 0.047);
}
