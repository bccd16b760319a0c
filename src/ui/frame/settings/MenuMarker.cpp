/*
 * Paints the marker: fills the whole bounds with one opaque colour, then draws one icon glyph on
 * top, sized to the component's height.
 */
#include "ui/frame/settings/MenuMarker.h"

#include "ui/lookandfeel/IconGlyphs.h"

namespace orv
{
MenuMarker::MenuMarker() = default;

MenuMarker::~MenuMarker() = default;

void MenuMarker::paint(juce::Graphics& g)
{
    const auto area = juce::Rectangle<int>(getWidth(), getHeight()).toFloat();
    g.setColour(juce::Colour(0xFF0084F2u));
    g.fillRect(area);
    g.setColour(juce::Colour(0xFFFFFFFFu));
    drawIconGlyph(g, 0xF12A, (float) getHeight(), area);
}

void MenuMarker::resized() {}
} // namespace orv
