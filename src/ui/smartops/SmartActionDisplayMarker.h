#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A dashed vertical line over the panel's plot at one end of the operation's frequency range.
// Dashes and gaps are as long as the marker is wide; two markers at the same place with opposite
// dash starts read as one solid line.
class SmartActionDisplayMarker : public juce::Component
{
public:
    SmartActionDisplayMarker();
    ~SmartActionDisplayMarker() override;

    // 0: the line starts at the top with a dash; 1: with a gap. No repaint.
    void setDashIndex(int newIndex);
    int getDashIndex() const { return dashIndex; }

    // The line's colour at its middle, dimmed when the marker is disabled.
    static juce::Colour lineColour(bool enabled);

    void paint(juce::Graphics&) override;
    void resized() override {}

private:
    int dashIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SmartActionDisplayMarker)
};
} // namespace orv
