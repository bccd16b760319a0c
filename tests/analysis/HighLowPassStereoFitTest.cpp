#include <gtest/gtest.h>

#include <cmath>

#include "analysis/HighLowPassFit.h"
#include "analysis/MatchReferenceFit.h"
#include "analysis/StereoFit.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
// Flat between 50 Hz and 10 kHz, falling 12 dB per octave outside.
LearnCurve bandLimited()
{
    return optest::curveOf([](double f) {
        if (f < 50.0)
            return -20.0 - 12.0 * std::log2(50.0 / f);
        if (f > 10000.0)
            return -20.0 - 12.0 * std::log2(f / 10000.0);
        return -20.0;
    });
}

OperationTargetFlags filters(bool hp, bool lp)
{
    OperationTargetFlags f;
    f.highPass = hp;
    f.lowPass = lp;
    return f;
}
} // namespace

TEST(HighLowPassFit, PlacesFiltersAnOctaveOutsideTheBand)
{
    std::string text;
    fitHighLowPass(text, optest::listOf(bandLimited()), filters(true, true));
    EXPECT_EQ(text.rfind("<ORVTessalyMWF ", 0), 0u);
    const auto a = optest::attributes(text);
    // At least one octave outside the band (the corner widened, then an octave out), and not
    // so far out that the filter stops doing anything.
    const double hp = optest::number(a, "hpFreqParam");
    const double lp = optest::number(a, "lowPassFreq");
    EXPECT_GE(hp, 50.0 / 4.0);
    EXPECT_LE(hp, 50.0 / 2.0);
    EXPECT_GE(lp, 10000.0 * 2.0);
    EXPECT_LE(lp, 10000.0 * 4.0);
    EXPECT_EQ(optest::text(a, "highPassOn"), "On");
    EXPECT_EQ(optest::text(a, "lpBypassParam"), "On");
    // The curve falls alike on both sides.
    EXPECT_EQ(optest::text(a, "highPassQ"), optest::text(a, "lowPassQ"));
    EXPECT_NE(std::string("6dB/oct 12dB/oct 18dB/oct 24dB/oct").find(optest::text(a, "highPassQ")), std::string::npos);
}

TEST(HighLowPassFit, LimitsAndTargets)
{
    const auto silent = optest::listOf(optest::curveOf([](double) { return -70.0; }));
    std::string text;
    fitHighLowPass(text, silent, filters(true, true));
    auto a = optest::attributes(text);
    EXPECT_EQ(optest::text(a, "hpFreqParam"), "10.00");
    EXPECT_EQ(optest::text(a, "lowPassFreq"), "60000.00");
    EXPECT_EQ(optest::text(a, "highPassQ"), "6dB/oct");
    EXPECT_EQ(optest::text(a, "lowPassQ"), "6dB/oct");

    fitHighLowPass(text, optest::listOf(bandLimited()), filters(true, false));
    a = optest::attributes(text);
    EXPECT_EQ(optest::text(a, "lpBypassParam"), "Off");
    EXPECT_EQ(a.count("lowPassFreq"), 0u);
    EXPECT_EQ(optest::text(a, "highPassOn"), "On");

    fitHighLowPass(text, optest::listOf(bandLimited()), filters(false, false));
    a = optest::attributes(text);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(optest::text(a, "highPassOn"), "Off");
    EXPECT_EQ(optest::text(a, "lpBypassParam"), "Off");
}

class StereoFitTest : public ::testing::Test
{
protected:
    // Learned: both channels equal, side 10 dB below. Reference: the same overall level with
    // the right channel `rightDb` above the left from 2 kHz up, and the side `sideDb` higher
    // from 1 kHz up.
    std::map<std::string, std::string> run(bool pan, bool width, double rightDb, double sideDb)
    {
        const LearnCurve learned = optest::curveOf([](double) { return -20.0; });
        LearnCurve reference = learned;
        for (int k = 0; k < LearnCurve::kPoints; ++k)
        {
            const double f = optest::grid()[size_t(k)];
            if (f >= 2000.0)
            {
                reference[k].value1 -= rightDb / 2.0;
                reference[k].value2 += rightDb / 2.0;
            }
            if (f >= 1000.0)
                reference[k].value3 += sideDb;
        }
        OperationTargetFlags flags = OperationTargetFlags::fromRequest(optest::request(1.0));
        flags.pan = pan;
        flags.width = width;
        std::string text;
        EXPECT_TRUE(
            fitMatchReference(20.0, 20000.0, 1.0, text, optest::pointsOf(learned, reference), false, false, flags));
        return optest::attributes(text);
    }

    // The balance the fitted bands give at f, from their settings: the band nearest f counts.
    static double nearestBand(const std::map<std::string, std::string>& a, double f, const char* what)
    {
        int best = 1;
        for (int i = 2; i <= 6; ++i)
            if (std::fabs(std::log(optest::number(a, "bandFreq" + std::to_string(i)) / f))
                < std::fabs(std::log(optest::number(a, "bandFreq" + std::to_string(best)) / f)))
                best = i;
        return optest::number(a, what + std::to_string(best));
    }
};

TEST_F(StereoFitTest, PanFitsBalancesOnly)
{
    const auto a = run(true, false, 3.0, 0.0);
    // The right channel must rise at the top relative to the bottom (the mean is removed).
    EXPECT_GT(nearestBand(a, 8000.0, "bandStereoBalance"), nearestBand(a, 60.0, "bandStereoBalance") + 0.5);
    for (int i = 1; i <= 6; ++i)
    {
        EXPECT_EQ(optest::text(a, "bandStereoWidth" + std::to_string(i)), "0.00") << i;
        EXPECT_EQ(optest::text(a, "bandOn" + std::to_string(i)), "On") << i; // stereo needs the bands
        const double balance = optest::number(a, "bandStereoBalance" + std::to_string(i));
        EXPECT_LE(std::fabs(balance), 3.0);
        EXPECT_TRUE(balance == 0.0 || std::fabs(balance) >= 0.1) << balance;
    }
    EXPECT_EQ(optest::text(a, "lfElliptical"), "Off");
    EXPECT_EQ(optest::text(a, "outWidthParam"), "0.00");
}

TEST_F(StereoFitTest, ConstantChannelDifferenceNeedsNoBalance)
{
    // A right channel louder by the same amount everywhere has no balance shape to match.
    const LearnCurve learned = optest::curveOf([](double) { return -20.0; });
    LearnCurve reference = learned;
    for (LearnCurvePoint& p : reference.points)
    {
        p.value1 -= 1.0;
        p.value2 += 1.0;
    }
    OperationTargetFlags flags = OperationTargetFlags::fromRequest(optest::request(1.0));
    flags.pan = true;
    std::string text;
    ASSERT_TRUE(fitStereo(1.0, optest::pointsOf(learned, reference), MatchParameterSet(), flags, text));
    const auto a = optest::attributes(text);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(optest::text(a, "bandStereoBalance" + std::to_string(i)), "0.00") << i;
    EXPECT_EQ(optest::text(a, "outBalanceParam"), "0.00");
}

TEST_F(StereoFitTest, WidthRaisesTheSideAtTheTopAndBoundsTheElliptical)
{
    const auto a = run(false, true, 0.0, 6.0);
    const double top = optest::number(a, "outWidthParam") + nearestBand(a, 8000.0, "bandStereoWidth");
    const double bottom = optest::number(a, "outWidthParam") + nearestBand(a, 60.0, "bandStereoWidth");
    EXPECT_GT(top, bottom + 2.0);
    for (int i = 1; i <= 6; ++i)
    {
        EXPECT_EQ(optest::text(a, "bandStereoBalance" + std::to_string(i)), "0.00") << i;
        EXPECT_LE(std::fabs(optest::number(a, "bandStereoWidth" + std::to_string(i))), 10.0);
    }
    if (optest::text(a, "lfElliptical") == "On")
    {
        EXPECT_GT(optest::number(a, "lfEllipticalFreq"), 10.0);
        EXPECT_LE(optest::number(a, "lfEllipticalFreq"), 350.01);
    }
    else
        EXPECT_EQ(a.count("lfEllipticalFreq"), 0u);
}
