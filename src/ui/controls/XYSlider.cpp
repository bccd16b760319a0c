/*
 * Implements the value pad and the stereo pad built on it. XYSlider holds x and y, reports
 * presses, drags and releases to its listeners, and restores the defaults on a double-click or
 * alt-click. StereoControl maps both values onto a sector and two rays inside a frame scaled by
 * padScale.
 */
#include "ui/controls/XYSlider.h"

#include <cmath>

namespace orv
{
XYSlider::XYSlider() = default;
XYSlider::~XYSlider() = default;

void XYSlider::setValueX(float v)
{
    x = v;
    repaint();
}

void XYSlider::setValueY(float v)
{
    y = v;
    repaint();
}

bool XYSlider::resetToDefaults()
{
    setValueX((float) defaultX);
    setValueY((float) defaultY);
    // The setters tell no listener, so the reset is announced here and the call's result is passed
    // up.
    return listeners.call(*this, [this](Listener& l) { l.xySliderValueChanged(this); });
}

void XYSlider::mouseDown(const juce::MouseEvent& e)
{
    // An alt-click resets first; the drag-start report follows only if the control survived that
    // announcement.
    if (e.mods.isAltDown() && ! resetToDefaults())
        return;
    listeners.call(*this, [this](Listener& l) { l.xySliderDragStarted(this); });
}

void XYSlider::mouseDrag(const juce::MouseEvent&)
{
    // The pad is a display: a drag only restates its values to the listeners.
    x = juce::jlimit(0.0, 1.0, x);
    y = juce::jlimit(0.0, 1.0, y);
    listeners.call(*this, [this](Listener& l) { l.xySliderValueChanged(this); });
}

void XYSlider::mouseUp(const juce::MouseEvent&)
{
    listeners.call(*this, [this](Listener& l) { l.xySliderDragEnded(this); });
}

void XYSlider::mouseDoubleClick(const juce::MouseEvent&) { resetToDefaults(); }

StereoControl::StereoControl() { setBufferedToImage(true); }

StereoControl::~StereoControl() = default;

void StereoControl::setScale(float newScale)
{
    padScale = newScale;
    repaint();
}

juce::AffineTransform StereoControl::padTransform() const
{
    const float p = padScale;
    // Maps the unit circle into the pad: the pivot (0,0) lands at (27, 19) times the scale, and a
    // ray tip (0,-1) at (27, 4).
    return juce::AffineTransform::scale(18.0f * p, 15.0f * p).translated(27.0f * p, 19.0f * p);
}

juce::Path StereoControl::makeSectorPath() const
{
    // The +-30 degree field on the unit circle; angles clockwise from twelve o'clock.
    const float edge = 30.0f * 0.017453292f;
    juce::Path sector;
    sector.startNewSubPath(0.5f, -0.8660254f);
    // Steps the arc from +30 down towards -30 degrees in 0.05-radian strides, then closes on the
    // exact left edge and the pivot.
    for (float a = edge; a > -edge; a -= 0.05f)
        sector.lineTo(std::sin(a), -std::cos(a));
    sector.lineTo(-0.5f, -0.8660254f);
    sector.lineTo(0.0f, 0.0f);
    sector.closeSubPath();
    sector.applyTransform(padTransform());
    return sector;
}

juce::Path StereoControl::makeRayPath(bool second) const
{
    const float balance = (float) (x - 0.5);
    // Balance turns both rays by x - 0.5 radians, and width spreads them by y times 60 degrees.
    // With x = 0.5 and y = 0.5 the rays stand at plus and minus 30 degrees, on the sector's edges.
    const float spread = (float) y * 60.0f * 0.017453292f;
    juce::Path ray;
    ray.startNewSubPath(0.0f, 0.0f);
    ray.lineTo(0.0f, -1.0f);
    ray.applyTransform(
        juce::AffineTransform::rotation(second ? balance + spread : balance - spread).followedBy(padTransform()));
    return ray;
}

void StereoControl::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(kSectorColour));
    g.fillPath(makeSectorPath());

    const juce::PathStrokeType stroke(1.5f * padScale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(juce::Colour(kRayColour));
    g.strokePath(makeRayPath(false), stroke);
    // An off-centre balance shows in the second ray's colour.
    g.setColour(juce::Colour(x - 0.5 == 0.0 ? kRayColour : kBalanceRayColour));
    g.strokePath(makeRayPath(true), stroke);
}
} // namespace orv
