#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A button that carries the GUI scale and a flag telling its owner to lay it out again.
class ScalableButton : public juce::Button
{
public:
    using juce::Button::Button;

    bool relayout = false;
    float scale = 1.0f;
};
} // namespace orv
