#include "ui/lookandfeel/LookAndFeelToolbarSymbol.h"

#include "ui/lookandfeel/IconGlyphs.h"

namespace orv
{
LookAndFeelToolbarSymbol::LookAndFeelToolbarSymbol() = default;

LookAndFeelToolbarSymbol::~LookAndFeelToolbarSymbol() = default;

float LookAndFeelToolbarSymbol::glyphHeightFor(const juce::String& text)
{
    // Arrows, the carets and the heart are drawn smaller so that they sit balanced beside the
    // other header glyphs; the down caret matches its up partner.
    for (juce::juce_wchar c : { 0xF060, 0xF061, 0xF062, 0xF063, 0xF0D8, 0xF0D7, 0xF004 })
        if (text == juce::String::charToString(c))
            return 10.0f;
    if (text == juce::String::charToString(0xF27E))
        return 13.0f;
    return 12.4f;
}

void LookAndFeelToolbarSymbol::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    drawGlassButtonShape(g, down, button.isEnabled(), button.findColour(juce::TextButton::buttonColourId),
                         (float) button.getWidth(), (float) button.getHeight());

    juce::Font font(fontAwesomeTypeface());
    font.setHeight(glyphHeightFor(button.getButtonText()) * scale);
    g.setFont(font);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    drawShadowedText(g, button, button.getButtonText(), juce::Colour(0x99000000u),
                     button.findColour(id).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
}
} // namespace orv
