#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Base of every look-and-feel of the window: the framework's V4 look plus the GUI scale.
// Owners write `scale` whenever the window's scale changes; drawing code reads it each time.
class ScalableLookAndFeel : public LookAndFeel_V4
{
public:
    ScalableLookAndFeel() = default;
    ~ScalableLookAndFeel() override = default;

    float scale = 1.0f;
};
} // namespace juce
