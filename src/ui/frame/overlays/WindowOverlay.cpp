/*
 * Draws the common dialog panel and derives from the scale the geometry that subclasses lay out
 * by. resized sets the panel size, edge and margin. paintWindowBackground fills the panel and
 * shades its top edge, adapting to the component's current size. mouseDown asks to close the
 * dialog for a press outside windowArea.
 */
#include "ui/frame/overlays/WindowOverlay.h"

#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
WindowOverlay::WindowOverlay(const juce::String& titleText) : title(titleText) {}

WindowOverlay::~WindowOverlay() = default;

void WindowOverlay::resized()
{
    const float s = scale;
    panelWidth = truncatedPx(420.5f, s);
    panelHeight = truncatedPx(200.5f, s);
    edgeWidth = truncatedPx(2.5f, s);
    // The width includes the edge, so the panel plus its edge form one area.
    windowArea = { 0, 0, panelWidth + edgeWidth, panelHeight };
    margin = truncatedPx(14.5f, s);
    innerWidth = panelWidth - 2 * margin;
    contentOrigin = { margin, 0 };
}

void WindowOverlay::setScale(float newScale)
{
    // The base class takes the new scale first, then both look-and-feels follow it.
    AbstractOverlay::setScale(newScale);
    buttonLookAndFeel.scale = newScale;
    symbolLookAndFeel.scale = newScale;
}

void WindowOverlay::paint(juce::Graphics& g) { paintWindowBackground(g, title); }

void WindowOverlay::paintWindowBackground(juce::Graphics& g, const juce::String&)
{
    const int w = getWidth();
    const int h = getHeight();
    // windowArea follows the painted size, so mouseDown always tests the size last painted.
    windowArea.setSize(w, h);

    g.setColour(juce::Colour(0xffeeeeeeu));
    g.fillRoundedRectangle(0.0f, -10.0f, (float) w, (float) h + 10.0f, 0.0f * scale);

    // The shade under the title bar: four lines at full size, five finer ones when scaled.
    static constexpr juce::uint32 unscaled[] = { 0x99000000u, 0x55000000u, 0x22000000u, 0x11000000u };
    static constexpr juce::uint32 scaled[] = { 0x99000000u, 0x50000000u, 0x20000000u, 0x10000000u, 0x09000000u };
    // This is an exact comparison: only a scale of exactly 1 gets the four-line shade.
    const bool isUnscaled = scale == 1.0f;
    const float x0 = isUnscaled ? 0.0f : 1.0f;
    const int count = isUnscaled ? 4 : 5;
    for (int i = 0; i < count; ++i)
    {
        g.setColour(juce::Colour(isUnscaled ? unscaled[i] : scaled[i]));
        // The half-pixel offset centres each 1-px line on a pixel row, e.g. i = 2 draws at y 2.5
        // and fills row 2.
        const float y = 0.5f + (float) i;
        g.drawLine(x0, y, (float) w - 0.5f, y, 1.0f);
    }
    // This light line is drawn last over row 0, covering the darkest shade line there.
    g.setColour(juce::Colour(0xeeffffffu));
    g.drawLine(0.0f, 0.5f, (float) w, 0.5f, 1.0f);
}

void WindowOverlay::mouseDown(const juce::MouseEvent& e)
{
    const int ax = windowArea.getX();
    const int ay = windowArea.getY();
    const int x = e.getPosition().x;
    const int y = e.getPosition().y;
    // A press left of or above windowArea's origin, or the same distance beyond the right or
    // bottom edge, counts as outside.
    if (x < ax || x > getWidth() - ax || y < ay || y > getHeight() - ay)
        sendChangeMessage();
}
} // namespace orv
