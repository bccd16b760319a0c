/*
 * Tests drawRotaryKnob by recording each fill it makes with its path, area and colour. Helpers
 * find the solid white pointer wedge and turn its centre into a clock angle, and they count
 * sub-paths or line elements to tell how many tick wedges and star points were drawn. The tests
 * pin the pointer's linear sweep, the size class taken from width over scale, and where the square
 * sits in wide and tall areas. They also check that disabling changes nothing, that a zero-width
 * area still draws, and that LookAndFeelCustom forwards with its own scale.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/LookAndFeelCustom.h"
#include "ui/lookandfeel/RotaryKnob.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;

orvtest::RecordingContext drawKnob(juce::Slider& slider, int x, int y, int w, int h, float scale)
{
    return orvtest::record([&](juce::Graphics& g) { drawRotaryKnob(g, x, y, w, h, slider, scale); });
}

// Returns the first solid, non-gradient fill in opaque white, which these tests take to be the
// pointer.
const DrawOp* whitePointer(const orvtest::RecordingContext& c)
{
    for (const auto& op : c.ops)
        if (op.kind == DrawOp::fillPath && ! op.isGradient() && op.colour() == juce::Colour(0xFFFFFFFFu))
            return &op;
    return nullptr;
}

// Direction of the pointer wedge's centre seen from the knob's centre, in the framework's
// convention (0 at twelve o'clock, clockwise positive), in degrees.
double pointerDegrees(const orvtest::RecordingContext& c, juce::Point<float> centre)
{
    const auto* op = whitePointer(c);
    if (op == nullptr)
        return 1000.0;
    const auto mid = op->area.getCentre();
    // Screen y grows downward, so centre.y - mid.y is the upward distance. A wedge straight above
    // gives atan2(0, +) = 0°, and one straight to the right gives atan2(+, 0) = 90°.
    return juce::radiansToDegrees(std::atan2((double) (mid.x - centre.x), (double) (centre.y - mid.y)));
}

int subPaths(const juce::Path& p)
{
    int n = 0;
    juce::Path::Iterator it(p);
    // Each tick wedge is its own sub-path, so counting startNewSubPath elements counts wedges.
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++n;
    return n;
}

TEST(RotaryKnob, PointerFollowsTheValueLinearlyOver264Degrees)
{
    juce::Slider slider;
    slider.setRange(-10.0, 30.0);
    slider.setSkewFactor(0.3);                    // the knob ignores the skew
    slider.setRotaryParameters(0.0f, 1.0f, true); // and the rotary angles

    struct Case
    {
        double value, degrees;
    };
    // Knob square 100 at (0, 0): centre at 50 + s/2 offsets cancel; take the halo's centre.
    for (const Case c : { Case{ -10.0, -132.0 }, Case{ 10.0, 0.0 }, Case{ 30.0, 132.0 }, Case{ 20.0, 66.0 } })
    {
        // The range -10 to 30 spans 40. Value 20 is (20 + 10) / 40 = 0.75 of it, so the pointer
        // sits at -132 + 0.75 × 264 = 66°.
        slider.setValue(c.value, juce::dontSendNotification);
        const auto rec = drawKnob(slider, 0, 0, 100, 100, 1.0f);
        // The halo is the first fill and shares the knob's centre, so its area's centre stands in
        // for the pivot.
        const auto centre = rec.ofKind(DrawOp::fillPath).front().area.getCentre();
        EXPECT_NEAR(pointerDegrees(rec, centre), c.degrees, 1.0) << "value " << c.value;
    }
}

TEST(RotaryKnob, SizeClassComesFromTheUnscaledAreaWidth)
{
    juce::Slider slider;
    slider.setRange(0.0, 1.0);
    struct Case
    {
        int width;
        float scale;
        int wedges, starPoints;
    };
    for (const Case c : { Case{ 66, 1.0f, 43, 13 }, Case{ 67, 1.0f, 63, 17 }, Case{ 77, 1.0f, 71, 21 },
                          Case{ 88, 1.0f, 83, 17 }, Case{ 100, 1.5f, 43, 13 }, Case{ 120, 1.5f, 71, 21 } })
    {
        // The class follows width divided by scale. 100 at 1.5 is about 66.7 and draws like 66,
        // while 67 already draws the next class; 120 at 1.5 is 80 and draws like 77.
        const auto rec = drawKnob(slider, 0, 0, c.width, c.width, c.scale);
        const auto paths = rec.ofKind(DrawOp::fillPath);
        // Order: halo, three shadows, rim, bevel, body, then the tick ring.
        ASSERT_GT(paths.size(), 8u);
        EXPECT_EQ(subPaths(paths[7].path), c.wedges) << c.width << " at " << c.scale;
        // The skirt base follows the two skirt shadows; a star has two points per tip.
        int vertices = 0;
        juce::Path::Iterator it(paths[10].path);
        while (it.next())
            if (it.elementType == juce::Path::Iterator::lineTo)
                ++vertices;
        // A star of n tips has 2n corners, drawn as one startNewSubPath and 2n - 1 lineTo
        // elements, so the lineTo count plus one equals 2n.
        EXPECT_EQ(vertices + 1, 2 * c.starPoints) << c.width << " at " << c.scale;
    }
}

TEST(RotaryKnob, WideAreasCentreTheSquareTallAreasTopAlignIt)
{
    juce::Slider slider;
    slider.setRange(0.0, 1.0);
    const auto halo = [&](int w, int h) {
        return drawKnob(slider, 10, 20, w, h, 1.0f).ofKind(DrawOp::fillPath).front().area;
    };

    // side 80: m = 80 / 13.2, diameter 80 - 2 - 2m, halo from the knob's corner minus 1.
    const float m = 80.0f / 13.2f;
    // With m ≈ 6.06 the diameter is about 65.88, and the halo adds 1 on each side, 67.88 in all.
    const float d = 78.0f - 2.0f * m;
    // The square's side is the smaller dimension, 80. A 120-wide area centres it with (120 - 80) /
    // 2 = 20 extra on x, while a 120-tall area keeps it at the top, so y is 20 + m in both.
    const auto wide = halo(120, 80);
    EXPECT_NEAR(wide.getX(), 10.0f + 20.0f + m, 1e-3f);
    EXPECT_NEAR(wide.getY(), 20.0f + m, 1e-3f);
    EXPECT_NEAR(wide.getWidth(), d + 2.0f, 1e-3f);
    const auto tall = halo(80, 120);
    EXPECT_NEAR(tall.getX(), 10.0f + m, 1e-3f);
    EXPECT_NEAR(tall.getY(), 20.0f + m, 1e-3f);
}

TEST(RotaryKnob, DisabledSliderLooksTheSameAndEmptyAreaDoesNotFail)
{
    juce::Slider slider;
    slider.setRange(0.0, 1.0);
    slider.setValue(0.3);
    const auto render = [&] {
        juce::Image image(juce::Image::ARGB, 90, 90, true);
        juce::Graphics g(image);
        drawRotaryKnob(g, 0, 0, 90, 90, slider, 1.0f);
        return image;
    };
    const auto enabled = render();
    slider.setEnabled(false);
    const auto disabled = render();
    // Compares every third pixel each way, 900 samples of the 90 × 90 render.
    for (int y = 0; y < 90; y += 3)
        for (int x = 0; x < 90; x += 3)
            ASSERT_EQ(enabled.getPixelAt(x, y), disabled.getPixelAt(x, y));

    // An area of zero width must still produce fills rather than fail, with a halo 2 units wide.
    const auto rec = drawKnob(slider, 0, 0, 0, 40, 1.0f);
    const auto paths = rec.ofKind(DrawOp::fillPath);
    ASSERT_FALSE(paths.empty());
    EXPECT_NEAR(paths.front().area.getWidth(), 2.0f, 1e-3f);
}

TEST(RotaryKnob, LookAndFeelForwardsWithItsScale)
{
    LookAndFeelCustom laf;
    laf.scale = 1.5f;
    juce::Slider slider;
    slider.setRange(0.0, 1.0);
    const auto direct = drawKnob(slider, 0, 0, 100, 100, 1.5f);
    const auto viaLaf =
        orvtest::record([&](juce::Graphics& g) { laf.drawRotarySlider(g, 0, 0, 100, 100, 0.9f, 0.0f, 1.0f, slider); });
    // Only the op counts and bounding areas are compared, not colours or paths.
    ASSERT_EQ(direct.ops.size(), viaLaf.ops.size());
    for (size_t i = 0; i < direct.ops.size(); ++i)
        EXPECT_EQ(direct.ops[i].area, viaLaf.ops[i].area);
}
} // namespace
