#include "ui/lookandfeel/LookAndFeelTextSliderGlow.h"

#include "ui/lookandfeel/LookAndFeelTextSlider.h"

LookAndFeelTextSliderGlow::LookAndFeelTextSliderGlow() = default;

LookAndFeelTextSliderGlow::~LookAndFeelTextSliderGlow() = default;

void LookAndFeelTextSliderGlow::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookAndFeelTextSlider::drawTextSliderLabel (g, label, scale, true);
}
