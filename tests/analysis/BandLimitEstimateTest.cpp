#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "analysis/BandLimitEstimate.h"
#include "dsp/analyser/LearnCurve.h"

using namespace orv;

namespace
{
std::vector<FrequencyLevel> curveFrom(const BandLimitModel& model)
{
    std::vector<FrequencyLevel> points;
    for (double f : LearnCurve::gridFrequencies())
        points.push_back({ f, model.levelAt(std::log10(f)) });
    return points;
}

struct Limits
{
    double lowHz = 0, highHz = 0;
    int lowSlope = -1, highSlope = -1;
};

Limits estimate(const std::vector<FrequencyLevel>& points, bool widen = false)
{
    Limits l;
    estimateBandLimits(points, l.lowHz, l.lowSlope, l.highHz, l.highSlope, widen);
    return l;
}

BandLimitModel model(double lowHz, double highHz, int sl, int sh, double level)
{
    BandLimitModel m;
    m.xl = std::log10(lowHz);
    m.xh = std::log10(highHz);
    m.ll = m.lh = level;
    m.sl = sl;
    m.sh = sh;
    return m;
}
} // namespace

TEST(BandLimitEstimate, NothingAudibleGivesTheFullRange)
{
    std::vector<FrequencyLevel> quiet;
    for (double f : LearnCurve::gridFrequencies())
        quiet.push_back({ f, -60.0 });
    for (const auto& points : { std::vector<FrequencyLevel>{}, quiet })
    {
        const Limits l = estimate(points);
        EXPECT_EQ(l.lowHz, 10.0);
        EXPECT_EQ(l.lowSlope, 0);
        EXPECT_EQ(l.highHz, 60000.0);
        EXPECT_EQ(l.highSlope, 0);
    }
}

TEST(BandLimitEstimate, FindsTheCornersAndSlopesOfABandLimitedCurve)
{
    struct Case
    {
        double lowHz, highHz;
        int sl, sh;
    };
    // The search is local (corners and levels move one at a time), so these are curves whose
    // corners it reaches from its 20 Hz / 20 kHz start.
    const Case cases[] = {
        { 80.0, 16000.0, 3, 2 }, { 30.0, 10000.0, 0, 3 }, { 100.0, 12000.0, 3, 3 }, { 25.0, 18000.0, 2, 1 }
    };
    for (const Case& c : cases)
    {
        std::vector<FrequencyLevel> points = curveFrom(model(c.lowHz, c.highHz, c.sl, c.sh, -10.0));
        const Limits l = estimate(points);
        // Corners move in steps of 0.046875 decades (about 11 %).
        EXPECT_NEAR(std::log10(l.lowHz), std::log10(c.lowHz), 0.047) << c.lowHz;
        EXPECT_NEAR(std::log10(l.highHz), std::log10(c.highHz), 0.047) << c.highHz;
        EXPECT_EQ(l.lowSlope, c.sl) << c.lowHz;
        EXPECT_EQ(l.highSlope, c.sh) << c.highHz;

        // A rate-limited top end (the highest points at -100 dB) must not pull the corner.
        for (std::size_t k = 46; k < points.size(); ++k)
            points[k].level = -100.0;
        const Limits cut = estimate(points);
        EXPECT_EQ(cut.highHz, l.highHz) << c.highHz;
        EXPECT_EQ(cut.highSlope, l.highSlope) << c.highHz;
    }
}

TEST(BandLimitEstimate, ACurveOnTheStartingModelStaysThere)
{
    // Every neighbour of an exact fit has a larger error, so the search stops at once.
    const Limits l = estimate(curveFrom(model(20.0, 20000.0, 1, 1, -12.0)));
    EXPECT_NEAR(l.lowHz, 20.0, 1e-9);
    EXPECT_NEAR(l.highHz, 20000.0, 1e-6);
    EXPECT_EQ(l.lowSlope, 1);
    EXPECT_EQ(l.highSlope, 1);
}

TEST(BandLimitEstimate, CornersStayInsideTheirBounds)
{
    // Falling from 1 kHz and rising to 500 Hz: the corners stop at 8 kHz and 250 Hz.
    // A narrow band around 700 Hz pushes the low corner to its top (250 Hz); a curve with a
    // shelf far below 5 Hz and one beyond 60 kHz pushes the corners to their outer bounds.
    const Limits narrow = estimate(curveFrom(model(500.0, 1000.0, 3, 3, 0.0)));
    EXPECT_NEAR(narrow.lowHz, 250.0, 1e-9);
    EXPECT_GE(narrow.highHz, 8000.0 - 1e-6);
    EXPECT_LE(narrow.highHz, 60000.0 + 1e-6);

    const std::vector<std::pair<double, double>> shapes = {
        { 1.0, 100000.0 }, { 2.0, 70000.0 }, { 300.0, 3000.0 }, { 150.0, 9000.0 }
    };
    for (const auto& shape : shapes)
    {
        const Limits l = estimate(curveFrom(model(shape.first, shape.second, 0, 0, -5.0)));
        EXPECT_GE(l.lowHz, 5.0 - 1e-9) << shape.first;
        EXPECT_LE(l.lowHz, 250.0 + 1e-9) << shape.first;
        EXPECT_GE(l.highHz, 8000.0 - 1e-6) << shape.second;
        EXPECT_LE(l.highHz, 60000.0 + 1e-6) << shape.second;
    }
}

TEST(BandLimitEstimate, WideningMovesEachCornerOutByThreeDecibelsOfItsSlope)
{
    // On the starting model (12 dB per octave) that is a quarter octave.
    const std::vector<FrequencyLevel> start = curveFrom(model(20.0, 20000.0, 1, 1, -12.0));
    const Limits wide = estimate(start, true);
    EXPECT_NEAR(wide.lowHz, 20.0 / std::pow(2.0, 0.25), 1e-9);
    EXPECT_NEAR(wide.highHz, 20000.0 * std::pow(2.0, 0.25), 1e-6);

    const std::vector<FrequencyLevel> steep = curveFrom(model(80.0, 16000.0, 3, 2, -10.0));
    const Limits plain = estimate(steep);
    const Limits wider = estimate(steep, true);
    EXPECT_NEAR(plain.lowHz / wider.lowHz, std::pow(2.0, 3.0 / 24.0), 1e-9);
    EXPECT_NEAR(wider.highHz / plain.highHz, std::pow(2.0, 3.0 / 18.0), 1e-9);
}
