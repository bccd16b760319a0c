#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The settings toggle that shows which mouse button drags in steps and which continuously: a
// computer mouse between the labels "Stepped" and "Continuous", whose sides swap with the state.
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override;

    void resized() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // A mouse seen from above with two buttons, a scroll wheel and a cable rising from the top,
    // about 254 x 475 units, filled with the non-zero rule.
    static juce::Path makeMouseOutline();

    juce::Path mouseOutline;
};
} // namespace orv
