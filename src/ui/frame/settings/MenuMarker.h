#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A small blue square with a white exclamation mark, placed beside a settings page button to
// draw attention to that page.
class MenuMarker : public juce::Component
{
public:
    MenuMarker();
    ~MenuMarker() override;

    void paint(juce::Graphics&) override;
    void resized() override;
};
} // namespace orv
