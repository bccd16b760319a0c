/*
 * Draws buttons and toggles whose text is a single icon-font glyph, at 11 px times the scale;
 * arrow and caret glyphs on toggles use 10 px. Text buttons get a white copy under the coloured
 * glyph, and both move down a pixel while pressed. Toggles draw only the coloured glyph. The
 * colour comes from the text-button on/off colour ids and its alpha is halved when the button or a
 * parent is disabled.
 */
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"

#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>

namespace orv
{
namespace
{
juce::Font iconFont(float height)
{
    juce::Font font(fontAwesomeTypeface());
    font.setHeight(height);
    return font;
}

// Arrows and the up caret are drawn smaller than the other glyphs so that they look balanced.
bool isSmallGlyph(const juce::String& text)
{
    // Compares the whole text, so a small glyph followed by any other character does not count as
    // small.
    for (juce::juce_wchar c : { 0xF060, 0xF061, 0xF062, 0xF063, 0xF0D8 })
        if (text == juce::String::charToString(c))
            return true;
    return false;
}
} // namespace

LookAndFeelOverlaySymbol::LookAndFeelOverlaySymbol() = default;

LookAndFeelOverlaySymbol::~LookAndFeelOverlaySymbol() = default;

void LookAndFeelOverlaySymbol::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont(iconFont(11.0f * scale));
    // While pressed, both copies move down one pixel.
    const auto area = SharedPainting::buttonTextArea(button).translated(0, down ? 1 : 0);

    g.setColour(juce::Colour(0xffffffffu));
    // The white copy stays in the area and the coloured copy is drawn one pixel higher, so the
    // white shows below it.
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 2);
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(disabledAlpha(button.findColour(id), button));
    g.drawFittedText(button.getButtonText(), area.translated(0, -1), juce::Justification::centred, 2);
}

void LookAndFeelOverlaySymbol::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Toggles read the TextButton on/off colour ids, not the ToggleButton ones.
    g.setFont(iconFont((isSmallGlyph(button.getButtonText()) ? 10.0f : 11.0f) * scale));
    const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(disabledAlpha(button.findColour(id), button));
    g.drawFittedText(button.getButtonText(), SharedPainting::buttonTextArea(button), juce::Justification::centred, 2);
}
} // namespace orv
