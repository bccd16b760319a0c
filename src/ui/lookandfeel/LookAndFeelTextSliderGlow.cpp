/*
 * Draws the text-slider label with its box image, as LookAndFeelTextSlider does, but loads no
 * colour set of its own, so the colours are the ones LookAndFeelCustom sets.
 */
#include "ui/lookandfeel/LookAndFeelTextSliderGlow.h"

#include "ui/lookandfeel/LookAndFeelTextSlider.h"

namespace orv
{
LookAndFeelTextSliderGlow::LookAndFeelTextSliderGlow() = default;

LookAndFeelTextSliderGlow::~LookAndFeelTextSliderGlow() = default;

void LookAndFeelTextSliderGlow::drawLabel(juce::Graphics& g, juce::Label& label)
{
    LookAndFeelTextSlider::drawTextSliderLabel(g, label, scale, true);
}
} // namespace orv
