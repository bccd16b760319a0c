#include "ui/smartops/SmartActionBigRotarySliderLF.h"

#include "ui/lookandfeel/RotaryKnob.h"

namespace orv
{
SmartActionBigRotarySliderLF::SmartActionBigRotarySliderLF() = default;

SmartActionBigRotarySliderLF::~SmartActionBigRotarySliderLF() = default;

void SmartActionBigRotarySliderLF::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float,
                                                    float, float, juce::Slider& slider)
{
    // The knob reads the slider's value itself and has a fixed travel, so the position and the
    // slider's own angles are not needed.
    drawRotaryKnob(g, x, y, width, height, slider, scale);
}
} // namespace orv
