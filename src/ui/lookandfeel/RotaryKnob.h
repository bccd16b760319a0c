#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Paints a rotary knob for the slider into the slider area (x, y, width, height). The knob
// reads the slider's value and range itself and travels 264 degrees, linear in the value.
void drawRotaryKnob(juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale);
} // namespace orv
