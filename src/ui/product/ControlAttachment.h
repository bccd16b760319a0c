#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
class BetterSlider;
class ComboSlider;
class StereoControl;

// A control of the window with its type: the component, and the one typed pointer of its kind
// (none for a plain component), so the walks over the control table reach the slider, combo box,
// button, pad or label without a cast.
struct ControlRef
{
    juce::Component* component = nullptr;
    BetterSlider* slider = nullptr;
    ComboSlider* combo = nullptr;
    juce::Button* button = nullptr;
    StereoControl* pad = nullptr;
    juce::Label* label = nullptr;
};

// How a user's move of a button, combo box or stereo pad reaches its parameter.
enum class ControlWrite
{
    none,          // not the user's to write, or handled by the window's own code
    buttonState,   // the button's new toggle state, 1 or 0
    flipParameter, // the opposite of the parameter's current value, whatever the button shows
    linkedPair,    // the button's state; with Alt held, its partner (second index) takes it too
    comboChoice,   // the selected item's id - 1, as a plain value
    stereoPad      // balance from x and width from y, in one step
};

// What a slider carries in its parameter index, for the window's other controls: which parameter
// a control writes and how, so one handler serves every control of a kind.
struct ControlAttachment
{
    ControlRef control;
    int parameterIndex = -1;
    // A stereo pad's vertical axis (width), or a linked button's partner; else -1.
    int secondParameterIndex = -1;
    ControlWrite write = ControlWrite::none;
};
} // namespace orv
