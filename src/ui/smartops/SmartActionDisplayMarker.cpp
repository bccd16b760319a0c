#include "ui/smartops/SmartActionDisplayMarker.h"

namespace orv
{
SmartActionDisplayMarker::SmartActionDisplayMarker() = default;

SmartActionDisplayMarker::~SmartActionDisplayMarker() = default;

void SmartActionDisplayMarker::setDashIndex(int newIndex) { dashIndex = newIndex == 1 ? 1 : 0; }

juce::Colour SmartActionDisplayMarker::lineColour(bool enabled)
{
    return juce::Colour(enabled ? 0xffcc0066u : 0x4ccc0066u);
}

void SmartActionDisplayMarker::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Dashes as long as the marker is wide: a marker without width would have dashes of no
    // length, which never reach the bottom.
    if (w <= 0.0f)
        return;

    const auto colour = lineColour(isEnabled());
    // Strongest at half height, fading to nothing at the top and bottom edges.
    g.setGradientFill(
        juce::ColourGradient(colour, 0.0f, h / 2.0f, colour.withAlpha((juce::uint8) 0), 0.0f, 0.0f, true));
    const float dashes[] = { w, w };
    g.drawDashedLine(juce::Line<float>(w / 2.0f, 0.0f, w / 2.0f, h), dashes, 2, w, dashIndex);
}
} // namespace orv
