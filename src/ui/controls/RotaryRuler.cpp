/*
 * Draws a knob's tick ring. resized fits a square circle into the bounds, and makeTickPath and
 * makeEndMarkPath build pie-segment paths from that circle and the angle fields. paint fills each
 * path twice: a shadow copy one scaled pixel off, then the tick colour. The setters store and
 * repaint, but paint reads the public fields directly, so a field written without a setter shows
 * only at the next repaint.
 */
#include "ui/controls/RotaryRuler.h"

#include <cmath>

namespace orv
{
namespace
{
float toRadians(float degrees) { return degrees / 360.0f * juce::MathConstants<float>::twoPi; }
} // namespace

RotaryRuler::RotaryRuler() = default;
RotaryRuler::~RotaryRuler() = default;

void RotaryRuler::resized()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float side = juce::jmin(w, h);
    // A wide component centres the square horizontally: 100 by 60 gives x = (100.5 - 60) / 2 =
    // 20.25. A tall one keeps it at the left, at the top.
    const float x = w > h ? (w + 0.5f - h) * 0.5f : 0.0f;
    circle = { x, 0.0f, side, side };
}

void RotaryRuler::setDivisions(int newDivisions)
{
    divisions = newDivisions;
    repaint();
}

void RotaryRuler::setColourMode(int newMode)
{
    colourMode = newMode;
    repaint();
}

void RotaryRuler::setDefaultMark(float newMark)
{
    if (newMark == defaultMark)
        return;
    defaultMark = newMark;
    repaint();
}

void RotaryRuler::setMarkRange(float start, float end)
{
    if (start == markRangeStart && end == markRangeEnd)
        return;
    markRangeStart = start;
    markRangeEnd = end;
    repaint();
}

juce::Colour RotaryRuler::withScaledAlpha(juce::Colour c, float f)
{
    const float a = std::nearbyint((float) c.getAlpha() * f);
    return c.withAlpha((juce::uint8) juce::jlimit(0.0f, 255.0f, a));
}

float RotaryRuler::getTickWidth() const
{
    // Thinner ticks on bigger knobs, judged at the unscaled size so all scales look alike.
    const float unscaled = circle.getWidth() / scale;
    // The widths are angles in radians, added to and taken from each tick's angle. Example: a
    // 120-pixel circle at scale 2 counts as 60, so it takes the middle width 0.0552.
    if (unscaled < 60.0f)
        return 0.0644f;
    if (unscaled < 80.0f)
        return 0.0552f;
    return 0.046f;
}

juce::Path RotaryRuler::makeTickPath() const
{
    juce::Path ticks;
    if (divisions <= 0)
        return ticks;
    const float t = getTickWidth();
    for (int i = 0; i <= divisions; ++i)
    {
        // There are divisions plus one ticks, so both ends get one: the default 48 over 264
        // degrees puts a tick every 5.5 degrees, from -132 to +132.
        const float a = toRadians(startAngle + angleRange / (float) divisions * (float) i);
        ticks.addPieSegment(circle, a - 0.4f * t, a + 0.4f * t, 0.904f);
    }
    return ticks;
}

juce::Path RotaryRuler::makeEndMarkPath() const
{
    juce::Path marks;
    const float t = getTickWidth();
    // The end marks sit on a circle grown by one scaled pixel and kept centred, clamped so a tiny
    // circle gets no negative size.
    const juce::Rectangle<float> ring(circle.getX() - scale / 2.0f, circle.getY() - scale / 2.0f,
                                      juce::jmax(0.0f, circle.getWidth() + scale),
                                      juce::jmax(0.0f, circle.getHeight() + scale));
    auto addMark = [&](float degrees) {
        const float a = toRadians(degrees);
        marks.addPieSegment(ring, a - 0.6f * t, a + 0.6f * t, 0.88f);
    };
    addMark(startAngle);
    if (divisions > 0)
        addMark(startAngle + angleRange / (float) divisions * (float) divisions);
    // The default mark is placed by its share of the mark range: 0.5 in 0..1 sits at -132 + 264 *
    // 0.5 = 0 degrees, twelve o'clock. A mark of zero or below, like the initial -1, draws
    // nothing.
    if (defaultMark > 0.0f && markRangeEnd != markRangeStart)
        addMark(startAngle + angleRange * (defaultMark - markRangeStart) / (markRangeEnd - markRangeStart));
    return marks;
}

void RotaryRuler::paint(juce::Graphics& g)
{
    const float x = circle.getX(), y = circle.getY(), s = circle.getWidth();
    auto fillFor = [&](juce::Colour c) -> juce::FillType {
        switch (colourMode)
        {
            case 0: return juce::ColourGradient(withScaledAlpha(c, 0.1f), x, y, c, x + s, y, false);
            case 1: return juce::ColourGradient(c, x, y, withScaledAlpha(c, 0.1f), x + s, y, false);
            default: return c;
        }
    };

    const auto ticks = makeTickPath();
    // The shadow sits one scaled pixel right and below, so the ticks read as engraved.
    auto shadowFill = fillFor(shadowColour);
    shadowFill.transform = juce::AffineTransform::translation(scale, scale);
    g.setFillType(shadowFill);
    g.fillPath(ticks, juce::AffineTransform::translation(scale, scale));
    g.setFillType(fillFor(tickColour));
    g.fillPath(ticks);

    const auto marks = makeEndMarkPath();
    g.setColour(shadowColour);
    g.fillPath(marks, juce::AffineTransform::translation(scale, scale));
    g.setColour(tickColour);
    g.fillPath(marks);
}
} // namespace orv
