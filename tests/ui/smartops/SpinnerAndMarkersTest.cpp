/*
 * Tests the spinner, the square marker and the dashed display marker. Spinner geometry is checked
 * through the static firstSquare and nextAngle, so positions need no timer. Its timed state is
 * advanced by calling timerCallback directly, and visibility starts and stops the timer. Painting
 * is recorded through RecordingContext, except for the square marker, which is painted into a real
 * ARGB image so pixel alphas can be read. The marker looks take their dimming from the parent's
 * enablement.
 */
#include "ui/RecordingContext.h"
#include "ui/smartops/SmartActionDisplayMarker.h"
#include "ui/smartops/SmartActionMarker.h"
#include "ui/smartops/Spinner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

constexpr float kPi = 3.14159265f;

// The size factor is 0.6 at angles 0 and π, and 1.0 at π/2 and 3π/2.
TEST(Spinner, SquarePositionAndSizeAroundTheTrack)
{
    // In a spinner 80 wide the track's corners are at 20 and 60.
    struct Case
    {
        float angle;
        float x, y, size;
    };
    const Case cases[] = {
        { 0.0f, 20, 20, 0.6f },       // top-left corner, smallest
        { kPi / 4.0f, 40, 20, 0.8f }, // halfway along the top, growing
        { kPi / 2.0f, 60, 20, 1.0f }, // top-right corner, full size
        { 3.0f * kPi / 4.0f, 60, 40, 0.8f },
        { kPi, 60, 60, 0.6f }, // bottom-right corner
        { 5.0f * kPi / 4.0f, 40, 60, 0.8f },
        { 3.0f * kPi / 2.0f, 20, 60, 1.0f }, // bottom-left corner
        { 7.0f * kPi / 4.0f, 20, 40, 0.8f },
    };
    for (const auto& c : cases)
    {
        // firstSquare takes the angle and the spinner's side length.
        const auto square = Spinner::firstSquare(c.angle, 80.0f);
        EXPECT_NEAR(square.centre.x, c.x, 1e-3f) << c.angle;
        EXPECT_NEAR(square.centre.y, c.y, 1e-3f) << c.angle;
        EXPECT_NEAR(square.sizeFactor, c.size, 1e-5f) << c.angle;
    }
}

TEST(Spinner, AngleWrapsAfterOneTurn)
{
    float angle = 0.0f;
    // 33 steps reach 33 × 0.18849556 ≈ 6.2203, still under one turn (6.2832).
    for (int i = 0; i < 33; ++i)
        angle = Spinner::nextAngle(angle);
    EXPECT_NEAR(angle, 33.0f * 0.18849556f, 1e-4f);
    // A 34th step would give about 6.409, which wraps to 6.409 − 6.283 ≈ 0.1257.
    angle = Spinner::nextAngle(angle);
    EXPECT_NEAR(angle, 0.1257f, 1e-3f);

    // Whatever it starts from, the angle stays within one turn.
    for (float start : { -0.1f, 6.2f, 6.28f })
    {
        const float next = Spinner::nextAngle(start);
        EXPECT_GE(next, 0.0f) << start;
        EXPECT_LE(next, 6.2831855f) << start;
    }
}

TEST(Spinner, HiddenSpinnerStandsStillAndResumes)
{
    Spinner spinner;
    spinner.setSize(40, 40);
    // The clock runs only while the spinner is shown: an idle window has nothing to wake for.
    EXPECT_FALSE(spinner.isTimerRunning());
    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isTimerRunning());
    // The timer ticks every 40 ms.
    EXPECT_EQ(spinner.getTimerInterval(), 40);
    EXPECT_EQ(spinner.getSpinnerColour().getARGB(), 0xfff0ffffu);

    spinner.setVisible(false);
    EXPECT_FALSE(spinner.isTimerRunning());
    // Ticks while hidden leave the angle at 0.
    for (int i = 0; i < 5; ++i)
        spinner.timerCallback();
    EXPECT_EQ(spinner.getAngle(), 0.0f);

    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isTimerRunning());
    spinner.timerCallback();
    spinner.timerCallback();
    const float shown = spinner.getAngle();
    // Two ticks give 2 × 0.18849556 ≈ 0.377.
    EXPECT_NEAR(shown, 2.0f * 0.18849556f, 1e-6f);

    spinner.setVisible(false);
    spinner.timerCallback();
    spinner.setVisible(true);
    // A tick while hidden does not move the angle, and showing again resumes from it.
    EXPECT_EQ(spinner.getAngle(), shown);
}

TEST(Spinner, PaintsTwoOppositeSquares)
{
    Spinner spinner;
    spinner.setSize(80, 80);
    spinner.setVisible(true);
    spinner.setSpinnerColour(juce::Colour(0xffcc0066u));

    // At angle 0 the squares are unturned, at 0.6 of a side of 20.
    auto fills = orvtest::record([&](juce::Graphics& g) { spinner.paint(g); }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(fills.size(), 2u);
    const auto near = [](R a, R b) {
        return std::abs(a.getX() - b.getX()) < 1e-3f && std::abs(a.getY() - b.getY()) < 1e-3f
               && std::abs(a.getWidth() - b.getWidth()) < 1e-3f && std::abs(a.getHeight() - b.getHeight()) < 1e-3f;
    };
    // The first square's centre is (20, 20) and its side is 0.6 × 20 = 12, so it spans 14..26. The
    // opposite square is centred at (60, 60).
    EXPECT_TRUE(near(fills[0].area, R(14, 14, 12, 12)));
    EXPECT_TRUE(near(fills[1].area, R(54, 54, 12, 12)));
    EXPECT_EQ(fills[0].colour().getARGB(), 0xffcc0066u);

    // After a quarter turn (a bit over eight ticks) they are at the other two corners, at full size.
    while (spinner.getAngle() < kPi / 2.0f)
        spinner.timerCallback();
    fills = orvtest::record([&](juce::Graphics& g) { spinner.paint(g); }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_GT(fills[0].area.getCentreX(), 55.0f);
    EXPECT_LT(fills[0].area.getCentreY(), 25.0f);
    // The centres sum to 80 on each axis, so the squares are mirrored through the middle (40, 40).
    EXPECT_NEAR(fills[0].area.getCentreX() + fills[1].area.getCentreX(), 80.0f, 1e-3f);
    EXPECT_NEAR(fills[0].area.getCentreY() + fills[1].area.getCentreY(), 80.0f, 1e-3f);
    // A turned square's bounds are wider than its side.
    EXPECT_GT(fills[0].area.getWidth(), 20.0f * 0.95f);

    spinner.setVisible(false);
    // A hidden spinner paints nothing.
    EXPECT_TRUE(orvtest::record([&](juce::Graphics& g) { spinner.paint(g); }).ops.empty());
}

TEST(SmartActionMarker, FillPerState)
{
    struct Case
    {
        juce::uint32 colour;
        bool enabled;
        juce::uint32 fill;
    };
    // Disabled replaces the alpha rather than scaling it.
    for (const auto c : { Case{ 0xff0099ffu, true, 0xff0099ffu }, Case{ 0xff0099ffu, false, 0x7f0099ffu },
                          Case{ 0x40ffffffu, false, 0x7fffffffu }, Case{ 0x40ffffffu, true, 0x40ffffffu } })
        EXPECT_EQ(SmartActionMarker::fillColour(juce::Colour(c.colour), c.enabled).getARGB(), c.fill)
            << std::hex << c.colour << " " << c.enabled;

    // The painted square follows its parent's enablement.
    juce::Component panel;
    SmartActionMarker marker;
    // A new marker's colour is fully transparent black until one is set.
    EXPECT_EQ(marker.getMarkerColour().getARGB(), 0x00000000u);
    panel.addAndMakeVisible(marker);
    marker.setBounds(0, 0, 10, 10);
    marker.setMarkerColour(juce::Colour(0xff0099ffu));
    panel.setEnabled(false);
    // The image starts cleared, and only the marker's own paint is drawn into it.
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g(image);
        marker.paint(g);
    }
    // The centre and a corner pixel read the same alpha, so the square fills its whole bounds.
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0x7f);
    EXPECT_EQ(image.getPixelAt(0, 9).getAlpha(), 0x7f);
}

// The dashes of a display marker as (top, bottom) pairs, read from the filled strokes.
std::vector<std::pair<float, float>> dashes(const SmartActionDisplayMarker& marker)
{
    // Each dash's (top, bottom) is read from the bounds of its filled path.
    std::vector<std::pair<float, float>> result;
    // paint is not const, so the marker is cast to call it.
    auto& m = const_cast<SmartActionDisplayMarker&>(marker);
    for (const auto& op : orvtest::record([&](juce::Graphics& g) { m.paint(g); }).ofKind(DrawOp::fillPath))
        result.emplace_back(op.area.getY(), op.area.getBottom());
    return result;
}

TEST(SmartActionDisplayMarker, DashPositions)
{
    SmartActionDisplayMarker marker;
    marker.setSize(2, 152);
    struct Case
    {
        int dashIndex;
        float firstTop;
    };
    for (const auto c : { Case{ 0, 0.0f }, Case{ 1, 2.0f } })
    {
        marker.setDashIndex(c.dashIndex);
        const auto got = dashes(marker);
        // With a 2-long dash and a period of 4, a 152-high marker holds 152 / 4 = 38 dashes. From
        // index 1 the last one spans 150..152.
        ASSERT_EQ(got.size(), 38u) << c.dashIndex;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR(got[i].first, c.firstTop + 4.0f * (float) i, 1e-3f) << c.dashIndex << " " << i;
            EXPECT_NEAR(got[i].second, c.firstTop + 4.0f * (float) i + 2.0f, 1e-3f) << c.dashIndex << " " << i;
        }
    }

    // Two markers at one place with opposite starts leave no gap: their dashes tile the height.
    SmartActionDisplayMarker from, to;
    from.setSize(3, 150);
    to.setSize(3, 150);
    from.setDashIndex(1);
    auto all = dashes(from);
    const auto more = dashes(to);
    all.insert(all.end(), more.begin(), more.end());
    // Sorted by top, the dashes must run from 0 to 150, each starting where the previous one ends.
    std::sort(all.begin(), all.end());
    ASSERT_FALSE(all.empty());
    EXPECT_NEAR(all.front().first, 0.0f, 1e-3f);
    EXPECT_NEAR(all.back().second, 150.0f, 1e-3f);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_NEAR(all[i].first, all[i - 1].second, 1e-3f) << i;
}

TEST(SmartActionDisplayMarker, ColourFadesFromTheMiddleAndDimsWhenDisabled)
{
    // The disabled colour keeps the same red, green and blue at alpha 0x4c.
    EXPECT_EQ(SmartActionDisplayMarker::lineColour(true).getARGB(), 0xffcc0066u);
    EXPECT_EQ(SmartActionDisplayMarker::lineColour(false).getARGB(), 0x4ccc0066u);

    juce::Component plot;
    SmartActionDisplayMarker marker;
    plot.addAndMakeVisible(marker);
    marker.setBounds(0, 0, 3, 100);
    // Only the parent plot is disabled; the marker follows it.
    for (bool enabled : { true, false })
    {
        plot.setEnabled(enabled);
        const auto fills = orvtest::record([&](juce::Graphics& g) { marker.paint(g); }).ofKind(DrawOp::fillPath);
        ASSERT_FALSE(fills.empty());
        ASSERT_TRUE(fills[0].isGradient());
        const auto& gradient = *fills[0].fill.gradient;
        EXPECT_TRUE(gradient.isRadial);
        // The radial gradient is centred at the middle of the 100-high marker and reaches out to
        // its top.
        EXPECT_EQ(gradient.point1, juce::Point<float>(0.0f, 50.0f));
        EXPECT_EQ(gradient.point2, juce::Point<float>(0.0f, 0.0f));
        EXPECT_EQ(gradient.getColour(0).getARGB(), enabled ? 0xffcc0066u : 0x4ccc0066u);
        // The outer colour is the same red, green and blue, fully transparent, in both states.
        EXPECT_EQ(gradient.getColour(1).getARGB(), 0x00cc0066u);
    }
}

TEST(SmartActionDisplayMarker, NothingToDrawWithoutWidthOrLength)
{
    // A marker with no width would have dashes of no length; it must draw nothing and return.
    for (const auto size : { juce::Point<int>(0, 150), juce::Point<int>(2, 0) })
    {
        SmartActionDisplayMarker marker;
        marker.setSize(size.x, size.y);
        EXPECT_TRUE(dashes(marker).empty()) << size.x << "x" << size.y;
    }
}
} // namespace
