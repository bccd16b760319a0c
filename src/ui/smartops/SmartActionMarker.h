#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A filled colour square of the panel's legend: it tells which curve colour belongs to which row.
class SmartActionMarker : public juce::Component
{
public:
    SmartActionMarker();
    ~SmartActionMarker() override;

    void setMarkerColour(juce::Colour newColour);
    juce::Colour getMarkerColour() const { return colour; }

    // The fill for a colour: a disabled marker keeps its hue and takes a fixed half alpha.
    static juce::Colour fillColour(juce::Colour colour, bool enabled);

    void paint(juce::Graphics&) override;
    void resized() override {}

private:
    juce::Colour colour{ 0x00000000u };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SmartActionMarker)
};
} // namespace orv
