/*
 * Draws borderless captions in semi-bold 14 times the look's scale: first a black copy one pixel
 * right and down at 70% alpha as a shadow, then the label's text colour, both at half alpha when
 * the label is disabled.
 */
#include "ui/smartops/SmartActionNakedLF.h"

#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
SmartActionNakedLF::SmartActionNakedLF() = default;

SmartActionNakedLF::~SmartActionNakedLF() = default;

void SmartActionNakedLF::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const float factor = label.isEnabled() ? 1.0f : 0.5f;
    // The look's own font: the panel's layout may give its labels fonts that are not drawn here.
    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
    const auto text = label.getText();
    const float w = (float) label.getWidth();
    const float h = (float) label.getHeight();
    const auto justification = label.getJustificationType();

    g.setColour(juce::Colours::black.withMultipliedAlpha(0.7f * factor));
    // The last argument makes text that does not fit end in an ellipsis.
    g.drawText(text, juce::Rectangle<float>(1.0f, 1.0f, w, h), justification, true);
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(factor));
    g.drawText(text, juce::Rectangle<float>(0.0f, 0.0f, w, h), justification, true);
}

juce::Font SmartActionNakedLF::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }
} // namespace orv
