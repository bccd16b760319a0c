/*
 * Draws a toggle as a caption band along the top, with an 18-by-18 tick box from 20 units down.
 * All sizes are multiplied by the look's scale. The highlighted flag is ignored, so only the
 * pressed state reaches the box.
 */
#include "ui/smartops/SmartActionVerticalCheckboxLF.h"

#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
SmartActionVerticalCheckboxLF::SmartActionVerticalCheckboxLF() = default;

SmartActionVerticalCheckboxLF::~SmartActionVerticalCheckboxLF() = default;

void SmartActionVerticalCheckboxLF::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float s = scale;
    const bool enabled = button.isEnabled();

    // As in the base look, the box always shows its lit face.
    drawTickBox(g, button, 0.0f, 20.0f * s, 18.0f * s, 18.0f * s, button.getToggleState(), enabled, true, down);

    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * s));
    const int w = button.getWidth();
    // The caption band's height comes from 20.5 at this scale through truncatedPx, and the box
    // below starts at 20 * s.
    const int captionH = truncatedPx(20.5f, s);
    const auto text = button.getButtonText();

    g.setColour(juce::Colour(0x55000000u));
    // This shadow pass sits one pixel right of and one below the caption drawn after it, and both
    // are kept to a single line.
    g.drawFittedText(text, -1, 1, w, captionH, juce::Justification::centred, 1);

    const auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                                  : juce::TextButton::textColourOffId);
    // A disabled toggle draws its caption at half the alpha of the colour chosen by its toggle
    // state.
    g.setColour(colour.withMultipliedAlpha(enabled ? 1.0f : 0.5f));
    g.drawFittedText(text, -2, 0, w, captionH, juce::Justification::centred, 1);
}
} // namespace orv
