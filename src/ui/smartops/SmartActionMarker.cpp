#include "ui/smartops/SmartActionMarker.h"

namespace orv
{
SmartActionMarker::SmartActionMarker() = default;

SmartActionMarker::~SmartActionMarker() = default;

void SmartActionMarker::setMarkerColour(juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

juce::Colour SmartActionMarker::fillColour(juce::Colour c, bool enabled)
{
    // A fixed alpha rather than a scaled one: every disabled legend square reads equally dim.
    return enabled ? c : c.withAlpha((juce::uint8) 0x7f);
}

void SmartActionMarker::paint(juce::Graphics& g) { g.fillAll(fillColour(colour, isEnabled())); }
} // namespace orv
