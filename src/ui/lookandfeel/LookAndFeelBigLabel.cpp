/*
 * Titles go through the overlay button's embossed-label helper, in 24 px semi-bold times scale,
 * with a fixed near-black text colour.
 */
#include "ui/lookandfeel/LookAndFeelBigLabel.h"

#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"

namespace orv
{
LookAndFeelBigLabel::LookAndFeelBigLabel() = default;

LookAndFeelBigLabel::~LookAndFeelBigLabel() = default;

void LookAndFeelBigLabel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const juce::Colour text(0xff111111u);
    LookAndFeelOverlayButton::drawEmbossedLabel(g, label, EmbeddedFonts::getSemiBoldFont(24.0f * scale), &text);
}
} // namespace orv
