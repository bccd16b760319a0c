/*
 * Checks how a plot layer turns series of x and value points into one pixel row per column, and
 * how it handles refused data, partial repaints, edge fades, highlights, fills and resizing. Each
 * test sets a layer up as the display does and feeds it through setData. It then reads the layer's
 * public fields (pixelY0, slopes, values, hold) or records what paint draws through
 * orvtest::record. A subclass keeps the regions handed to repaintRegion, so a test can see which
 * strips a change repaints. An allocation counter checks that feeding a sized layer again
 * allocates nothing. The last test stacks layers in a Plot.
 */
#include "ui/RecordingContext.h"
#include "ui/controls/PlotLayer.h"

#include <gtest/gtest.h>

#include "common/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
using orv::PlotLayer;
using orvtest::DrawOp;

// A layer whose partial repaints are recorded instead of sent to the framework.
struct ObservedLayer : PlotLayer
{
    // Reserving 256 slots and pushing only while below capacity means the vector never grows, so
    // recording repaints adds nothing to the allocation count measured below; any repaint past the
    // 256th is dropped.
    ObservedLayer() { repaints.reserve(256); }
    std::vector<juce::Rectangle<int>> repaints;
    void repaintRegion(juce::Rectangle<int> area) override
    {
        if (repaints.size() < repaints.capacity())
            repaints.push_back(area);
    }
};

// The display's way of setting up a layer: mirrored, not inverted.
void setUp(PlotLayer& layer, int w, int h, float yMin, float yMax)
{
    layer.setBounds(0, 0, w, h);
    layer.setMirrored(true);
    layer.setInverted(false);
    layer.setBufferedToImage(false);
    // The first two arguments set the value range drawn over the height. The last two set the x
    // range, which holds the 20 to 20000 points used below but not the 200000 point of the
    // rejection test.
    layer.setRanges(yMin, yMax, 10.0f, 44000.0f);
}

// Returns the natural-log x at the left edge of column i, spreading the layer's log range evenly
// over its width: column 0 gives lnXMin and column getWidth() gives lnXMax. The tests compare it
// with std::log and invert it with std::exp.
double columnLogFrequency(const PlotLayer& layer, int i)
{
    return (double) layer.lnXMin + i * ((double) layer.lnXMax - (double) layer.lnXMin) / layer.getWidth();
}

TEST(PlotLayer, ValuesBecomePixelRowsOfTheRange)
{
    struct Case
    {
        float yMin, yMax;
        int height;
        double value;
        float row;
    };
    // In mirrored mode every case fits row = height / 2 - value * height / (yMax - yMin) + 1. For
    // -18..18 over 216 rows a unit is 6 rows, so 0 lands on 108 + 1 = 109 and 18 on 108 - 108 + 1
    // = 1. For -96..96 over 192 rows, 48 lands on 96 - 48 + 1 = 49.
    const Case cases[] = {
        { -18.0f, 18.0f, 216, 0.0, 109.0f },
        { -18.0f, 18.0f, 216, 18.0, 1.0f },
        { -18.0f, 18.0f, 216, -18.0, 217.0f },
        { -96.0f, 96.0f, 192, 48.0, 49.0f },
        // Only the width of the range counts, not where it starts.
        { -17.1f, 18.9f, 216, 9.0, 55.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        PlotLayer layer;
        setUp(layer, 100, c.height, c.yMin, c.yMax);
        const double x[] = { 20.0, 20000.0 };
        const double y[] = { c.value, c.value };
        // A flat series from 20 to 20000 puts the same value in every column, so all 100 entries
        // of pixelY0 must equal the case's row.
        layer.setData(x, y, 2, 0, false);
        ASSERT_EQ(layer.pixelY0.size(), 100u);
        for (float p : layer.pixelY0)
            EXPECT_NEAR(p, c.row, 1e-3f);
    }

    // Not mirrored: values go down from the top edge; inverted negates the row.
    PlotLayer top;
    setUp(top, 50, 100, -10.0f, 10.0f);
    top.setMirrored(false);
    top.setInverted(true);
    top.setYOffset(2.0f);
    const double x[] = { 20.0, 20000.0 };
    const double y[] = { 4.0, 4.0 };
    top.setData(x, y, 2, 0, false);
    // With -10..10 over 100 rows a unit is 5 rows. The value 4 gives 20; adding the offset 2 and
    // the row every case adds gives 23, and inversion turns that into -23.
    EXPECT_NEAR(top.pixelY0[10], -(4.0f * 100.0f / 20.0f + 2.0f + 1.0f), 1e-4f);
}

TEST(PlotLayer, TwoPointsGiveAStraightLineInLogFrequency)
{
    PlotLayer layer;
    setUp(layer, 400, 240, -12.0f, 12.0f);
    const double x[] = { 100.0, 10000.0 };
    const double y[] = { -6.0, 6.0 };
    layer.setData(x, y, 2, 0, false);
    // Also left of the first point and right of the last: the line goes on.
    for (int i = 0; i < 400; i += 7)
    {
        const double value =
            -6.0 + 12.0 * (columnLogFrequency(layer, i) - std::log(100.0)) / (std::log(10000.0) - std::log(100.0));
        // With -12..12 over 240 rows, 0 sits at row 120 + 1 and each unit is 10 rows up, by the
        // rule of the first test.
        EXPECT_NEAR(layer.pixelY0[(size_t) i], 120.0 - value * 10.0 + 1.0, 1e-3) << "column " << i;
    }
}

TEST(PlotLayer, MonotoneSlopesKeepPlateausFlat)
{
    const double x[] = { 100.0, 300.0, 1000.0, 3000.0 };
    const double y[] = { 0.0, 1.0, 1.0, 0.0 };
    float highestValue[2] = {};
    for (int mode : { 0, 4 })
    {
        PlotLayer layer;
        setUp(layer, 400, 240, -12.0f, 12.0f);
        layer.slopeMode = mode;
        layer.setData(x, y, 4, 0, false);
        if (mode == 4)
        {
            EXPECT_DOUBLE_EQ(layer.slopes[0][1], 0.0);
            EXPECT_DOUBLE_EQ(layer.slopes[0][2], 0.0);
        }
        // Row 121 is 0, each unit 10 rows up.
        float lowestRow = 1e9f;
        for (int i = 0; i < 400; ++i)
            if (columnLogFrequency(layer, i) >= std::log(100.0) && columnLogFrequency(layer, i) <= std::log(3000.0))
                lowestRow = std::min(lowestRow, layer.pixelY0[(size_t) i]);
        // The lowest row between the first and last point is the highest value drawn: row 121 is 0
        // and each unit is 10 rows, so row 111 reads as 1.0.
        highestValue[mode == 4 ? 1 : 0] = (121.0f - lowestRow) / 10.0f;
    }
    EXPECT_GT(highestValue[0], 1.01f) << "central differences overshoot the plateau";
    EXPECT_LE(highestValue[1], 1.0f + 1e-4f) << "monotone tangents do not";
}

TEST(PlotLayer, HugeValuesAreRejectedAndTheLayerKeepsItsCurve)
{
    PlotLayer layer;
    setUp(layer, 200, 100, -10.0f, 10.0f);
    const double x[] = { 20.0, 20000.0 };
    const double huge[] = { 0.0, 100000.0 };
    layer.setData(x, huge, 2, 0, false);
    EXPECT_FALSE(layer.isVisible()) << "a layer that never had data stays hidden";
    EXPECT_TRUE(layer.hold);
    EXPECT_TRUE(orvtest::record([&](juce::Graphics& g) { layer.paint(g); }).ops.empty());

    const double good[] = { 2.0, 2.0 };
    layer.setData(x, good, 2, 0, false);
    EXPECT_TRUE(layer.isVisible());
    const auto before = layer.pixelY0;
    // Each refused series, too large either way, leaves the drawn rows exactly as they were: they
    // are compared with ==, not within a tolerance.
    for (double bad : { 1e5, -1e5, 3e7 })
    {
        const double y[] = { 1.0, bad };
        layer.setData(x, y, 2, 0, false);
        EXPECT_EQ(layer.pixelY0, before);
        // The stored first value stays 2.0. A refused series is therefore not even partly copied
        // in, since its first point, 1.0, would otherwise have replaced it.
        EXPECT_DOUBLE_EQ(layer.values[0][0], 2.0);
    }
    const double badX[] = { 20.0, 200000.0 };
    // An x of 200000, past the 44000 set in setUp, is refused the same way.
    layer.setData(badX, good, 2, 0, false);
    EXPECT_EQ(layer.pixelY0, before);
}

TEST(PlotLayer, OnlyTheStripsInWhichTheCurveMovedAreRepainted)
{
    ObservedLayer layer;
    setUp(layer, 800, 200, -10.0f, 10.0f);
    // 40 points evenly spaced in log-frequency over the axis: 20 columns each.
    double x[40], y[40];
    for (int i = 0; i < 40; ++i)
    {
        // Point i sits at fraction i / 39 of the log range, so points 0 and 39 land on the two
        // edges, and 39 gaps of about 20.5 columns cover the 800 columns.
        x[i] = std::exp(layer.lnXMin + (layer.lnXMax - layer.lnXMin) * i / 39.0);
        y[i] = std::sin(i * 0.3) * 4.0;
    }
    layer.setData(x, y, 40, 0, false);
    EXPECT_FALSE(layer.repaints.empty()) << "the first curve repaints";

    layer.repaints.clear();
    layer.setData(x, y, 40, 0, false);
    EXPECT_TRUE(layer.repaints.empty()) << "unchanged values repaint nothing";

    double moved[40];
    std::copy(y, y + 40, moved);
    moved[39] += 3.0;
    layer.setData(x, moved, 40, 0, false);
    ASSERT_FALSE(layer.repaints.empty());
    // The bound 7 * 100 - 1 reads the 800 columns as eight strips of 100 and allows one column of
    // margin before the last strip.
    for (const auto& r : layer.repaints)
        EXPECT_GE(r.getX(), 7 * 100 - 1) << "only the rightmost strip";
    // Its new region and the region it had before.
    EXPECT_EQ(layer.repaints.size(), 2u);
    EXPECT_NE(layer.repaints[0], layer.repaints[1]);

    // A forced repaint covers every strip.
    layer.repaints.clear();
    layer.clear(false);
    EXPECT_EQ(layer.repaints.size() >= 8u, true);
}

TEST(PlotLayer, FeedingALayerAllocatesNothingAfterConstruction)
{
    ObservedLayer layer;
    setUp(layer, 1332, 372, -96.0f, 96.0f);
    layer.repaintStrips = 16;
    layer.slopeMode = 4;
    static double x[400], y[400], x2[147], y2[147];
    // Both series double in x every 400/12 or 147/12 points from 10 and end below 44000, so
    // neither is refused during the counted frames.
    for (int i = 0; i < 400; ++i)
    {
        x[i] = 10.0 * std::pow(2.0, i * 12.0 / 400.0);
        y[i] = -40.0 + 10.0 * std::sin(i * 0.1);
    }
    for (int i = 0; i < 147; ++i)
    {
        x2[i] = 10.0 * std::pow(2.0, i * 12.0 / 147.0);
        y2[i] = 3.0 * std::cos(i * 0.2);
    }
    // The first setData may allocate its buffers; only what follows it is counted.
    layer.setData(x, y, 400, 0, false);

    const long before = orvtest::allocationCount();
    // Each frame shifts series 0, feeds a second series of another length, rebuilds and changes
    // the value range, all inside the counted span.
    for (int frame = 0; frame < 20; ++frame)
    {
        for (auto& v : y)
            v += 0.25;
        layer.setData(x, y, 400, 0, false);
        layer.setData(x2, y2, 147, 1, true);
        layer.rebuild();
        layer.setRanges(-48.0f, 48.0f, 10.0f, 44000.0f);
        layer.repaints.clear();
    }
    layer.clear(false);
    // The forced repaint of all 16 strips is counted too.
    EXPECT_EQ(orvtest::allocationCount() - before, 0);
}

TEST(PlotLayer, EdgeFadesMakeTheLineInvisibleAtTheEdges)
{
    PlotLayer layer;
    setUp(layer, 818, 213, -18.0f, 18.0f);
    const double x[] = { 20.0, 20000.0 };
    const double y[] = { 3.0, 3.0 };
    layer.setData(x, y, 2, 0, false);
    layer.setEdgeFades(220, 220, 0, 0);

    const auto rec = orvtest::record([&](juce::Graphics& g) { layer.paint(g); });
    const auto fills = rec.ofKind(DrawOp::fillPath);
    ASSERT_FALSE(fills.empty());
    ASSERT_TRUE(fills[0].isGradient());
    const auto& gradient = *fills[0].fill.gradient;
    // Gradient positions are fractions of the width, so a pixel position is divided by 818 before
    // the lookup.
    auto alphaAt = [&](double pixel) { return (int) gradient.getColourAtPosition(pixel / 818.0).getAlpha(); };
    // With 220-pixel fades, alpha rises from 0 at the left edge to 255 at 220, stays full up to
    // 598 (818 - 220) and falls back to 0 at 818. Halfway into each fade, at 110 and 708, it is
    // about 128.
    EXPECT_EQ(alphaAt(0), 0);
    EXPECT_EQ(alphaAt(818), 0);
    for (double p : { 220.0, 300.0, 409.0, 598.0 })
        EXPECT_EQ(alphaAt(p), 255) << p;
    EXPECT_NEAR(alphaAt(110), 128, 3);
    EXPECT_NEAR(alphaAt(708), 128, 3);
    // Forcing alpha to full shows that the colour under the fades is opaque red, the line colour
    // when the test sets none.
    EXPECT_EQ(gradient.getColourAtPosition(0.5).withAlpha((juce::uint8) 255).getARGB(), 0xffff0000u) << "line colour";
}

TEST(PlotLayer, HighlightColoursItsRangeOfTheLine)
{
    PlotLayer layer;
    setUp(layer, 800, 100, -10.0f, 10.0f);
    layer.highlightOn = true;
    layer.highlightColour = juce::Colour(0xff00ff00);
    layer.highlightStart = 200;
    layer.highlightEndInset = 400;
    layer.highlightFadeIn = 50;
    layer.highlightFadeOut = 50;
    // makeLineGradient is called directly with the width, without painting. 300 lies 100 pixels
    // past highlightStart and gets full green, while 100 and 600 lie more than the 50-pixel fades
    // outside the highlight and keep the red line colour.
    const auto gradient = layer.makeLineGradient(800);
    EXPECT_EQ(gradient.getColourAtPosition(300.0 / 800.0).getARGB(), 0xff00ff00u);
    EXPECT_EQ(gradient.getColourAtPosition(100.0 / 800.0).getARGB(), 0xffff0000u);
    EXPECT_EQ(gradient.getColourAtPosition(600.0 / 800.0).getARGB(), 0xffff0000u);
}

TEST(PlotLayer, FillsTheAreaUnderTheCurveOrBetweenTwoSeries)
{
    const double x[] = { 20.0, 20000.0 };
    const double low[] = { -5.0, -5.0 };
    const double high[] = { 5.0, 5.0 };
    for (bool twoSeries : { false, true })
    {
        SCOPED_TRACE(twoSeries);
        PlotLayer layer;
        setUp(layer, 500, 200, -10.0f, 10.0f);
        layer.fill = true;
        layer.line = false;
        layer.fillColour = juce::Colour(0xff123456);
        layer.setData(x, high, 2, 0, false);
        if (twoSeries)
            layer.setData(x, low, 2, 1, false);
        const auto rec = orvtest::record([&](juce::Graphics& g) { layer.paint(g); });
        const auto fills = rec.ofKind(DrawOp::fillPath);
        // Five fill paths per paint, both when filling down to the bottom and when filling between
        // the two series.
        ASSERT_EQ(fills.size(), 5u) << "five paths";
        juce::Rectangle<float> all;
        for (const auto& f : fills)
            all = all.isEmpty() ? f.area : all.getUnion(f.area);
        // +5 at row 51 (drawn one row up), -5 at row 151; without series 1 down to the bottom.
        EXPECT_NEAR(all.getY(), 50.0f, 1e-3f);
        EXPECT_NEAR(all.getBottom(), twoSeries ? 150.0f : 200.0f, 1e-3f);
        EXPECT_NEAR(all.getX(), 0.0f, 1e-3f);
        // The fill ends at 499, the last column's x in a 500-pixel layer, not at the width.
        EXPECT_NEAR(all.getRight(), 499.0f, 1e-3f);
    }
}

TEST(PlotLayer, ResizedWithoutRebuildDrawsThePreviousCurveStretched)
{
    PlotLayer layer;
    setUp(layer, 400, 100, -10.0f, 10.0f);
    const double x[] = { 20.0, 20000.0 };
    const double y[] = { 0.0, 5.0 };
    layer.setData(x, y, 2, 0, false);
    const auto before = orvtest::record([&](juce::Graphics& g) { layer.paint(g); }).ofKind(DrawOp::fillPath);

    // setSize alone does not rebuild, so the next paint stretches the curve built for 400 x 100 up
    // to 800 x 200: its right edge and vertical centre double, within 4 pixels.
    layer.setSize(800, 200);
    const auto after = orvtest::record([&](juce::Graphics& g) { layer.paint(g); }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(after.size(), before.size());
    juce::Rectangle<float> a, b;
    for (const auto& f : before)
        a = a.isEmpty() ? f.area : a.getUnion(f.area);
    for (const auto& f : after)
        b = b.isEmpty() ? f.area : b.getUnion(f.area);
    EXPECT_NEAR(b.getRight(), 2.0f * a.getRight(), 4.0f);
    EXPECT_NEAR(b.getCentreY(), 2.0f * a.getCentreY(), 4.0f);

    // The owner's rebuild then draws at the new size.
    layer.rebuild();
    // After rebuild there is one row per column of the new width.
    EXPECT_EQ(layer.pixelY0.size(), 800u);
}

TEST(Plot, LayersStackInOrderHiddenUntilTheirData)
{
    orv::Plot plot;
    PlotLayer a, b;
    // addLayer makes each layer a child in the order added and sizes it to the plot's local
    // bounds: the plot sits at (10, 10), but its layers sit at (0, 0).
    plot.addLayer(&a);
    plot.addLayer(&b);
    plot.setBounds(10, 10, 300, 120);
    EXPECT_EQ(plot.getIndexOfChildComponent(&a), 0);
    EXPECT_EQ(plot.getIndexOfChildComponent(&b), 1);
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
    const double x[] = { 20.0, 20000.0 };
    const double y[] = { 1.0, 1.0 };
    b.setData(x, y, 2, 0, false);
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(a.isVisible());
}
} // namespace
