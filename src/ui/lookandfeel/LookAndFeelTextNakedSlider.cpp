/*
 * Draws a text slider's value label with the shared text-slider routine, but without the box
 * image. The constructor loads the custom colour set rather than the text-slider one.
 */
#include "ui/lookandfeel/LookAndFeelTextNakedSlider.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/LookAndFeelTextSlider.h"

namespace orv
{
LookAndFeelTextNakedSlider::LookAndFeelTextNakedSlider() { ColourTable::apply(*this, ColourTable::custom); }

LookAndFeelTextNakedSlider::~LookAndFeelTextNakedSlider() = default;

void LookAndFeelTextNakedSlider::drawLabel(juce::Graphics& g, juce::Label& label)
{
    LookAndFeelTextSlider::drawTextSliderLabel(g, label, scale, false);
}
} // namespace orv
