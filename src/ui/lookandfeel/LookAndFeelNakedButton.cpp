/*
 * Draws buttons and labels as text alone over whatever lies behind them. The background hook
 * paints nothing. Text buttons draw right-aligned regular text, toggles draw centred semibold text
 * in their on or off colour, and labels draw twice, first in black and then in their own colour.
 * Every font size is 14 px times the look's scale, and the constructor applies the custom colour
 * table.
 */
#include "ui/lookandfeel/LookAndFeelNakedButton.h"

#include "ui/lookandfeel/ColourTable.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>

namespace orv
{
LookAndFeelNakedButton::LookAndFeelNakedButton() { ColourTable::apply(*this, ColourTable::custom); }

LookAndFeelNakedButton::~LookAndFeelNakedButton() = default;

// Empty, so that no plate appears under a text button.
void LookAndFeelNakedButton::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void LookAndFeelNakedButton::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
    g.setColour(button.findColour(juce::TextButton::textColourOnId));
    g.drawFittedText(button.getButtonText(), SharedPainting::buttonTextArea(button), juce::Justification::right, 2,
                     0.0f);
}

void LookAndFeelNakedButton::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
    // The toggle state, not hover or press, chooses between the on and off text colours.
    g.setColour(button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId));
    g.drawText(button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

void LookAndFeelNakedButton::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // A disabled label draws both passes at half alpha.
    const float f = label.isEnabled() ? 1.0f : 0.5f;
    g.setFont(EmbeddedFonts::getSemiBoldFont(14.0f * scale));
    // A black pass under the text keeps translucent text colours and glyph edges readable on the
    // light parts of the background.
    g.setColour(juce::Colour(0xFF000000u).withMultipliedAlpha(f));
    g.drawFittedText(label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 1.0f);
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(f));
    g.drawFittedText(label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 1.0f);
}
} // namespace orv
