#pragma once

#include "ui/smartops/SmartActionLF.h"

namespace orv
{
// The panel's small knobs. They draw with the shared knob renderer; the knobs differ only in the
// size the panel's layout gives them.
class SmartActionSmallRotarySliderLF : public SmartActionLF
{
public:
    SmartActionSmallRotarySliderLF();
    ~SmartActionSmallRotarySliderLF() override;

    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
} // namespace orv
