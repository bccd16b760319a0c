/*
 * Draws the big status label in semi-bold 21 times the look's scale: a black shadow one pixel
 * right and down at 70% alpha, then the text colour, both at half alpha when disabled.
 */
#include "ui/smartops/SmartActionNakedBigLF.h"

#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
SmartActionNakedBigLF::SmartActionNakedBigLF() = default;

SmartActionNakedBigLF::~SmartActionNakedBigLF() = default;

void SmartActionNakedBigLF::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const float factor = label.isEnabled() ? 1.0f : 0.5f;
    g.setFont(EmbeddedFonts::getSemiBoldFont(21.0f * scale));
    const auto text = label.getText();
    const auto border = label.getBorderSize();
    const int w = label.getWidth() - border.getLeft() - border.getRight();
    // Width and height exclude the border, but the text's y is fixed at 1 and 2, so the top border
    // does not move it.
    const int h = label.getHeight() - border.getTop() - border.getBottom();
    const auto justification = label.getJustificationType();

    // One line at full width: a status that does not fit ends in an ellipsis instead of shrinking.
    g.setColour(juce::Colours::black.withMultipliedAlpha(0.7f * factor));
    g.drawFittedText(text, border.getLeft() + 1, 2, w, h, justification, 1, 1.0f);
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(factor));
    g.drawFittedText(text, border.getLeft(), 1, w, h, justification, 1, 1.0f);
}
} // namespace orv
