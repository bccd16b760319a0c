/*
 * Paints a button's body and then its text in the icon font, in two passes: a translucent dark
 * copy shifted one pixel right and down, then the toggle-state text colour on top. Because both
 * passes happen while the background is drawn, the separate text pass has nothing left to draw.
 */
#include "ui/smartops/SmartActionSymbolLF.h"

#include "ui/lookandfeel/IconGlyphs.h"

#include <algorithm>

namespace orv
{
SmartActionSymbolLF::SmartActionSymbolLF() = default;

SmartActionSymbolLF::~SmartActionSymbolLF() = default;

int SmartActionSymbolLF::glyphInset(int buttonHeight)
{
    // The inset is capped at 2 pixels. A 24-pixel button gives round(7.2) = 7, which the cap turns
    // into 2, while a 3-pixel button gives round(0.9) = 1.
    return std::min(2, juce::roundToInt(0.3f * (float) buttonHeight));
}

void SmartActionSymbolLF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool enabled = button.isEnabled();
    drawButtonShape(g, highlighted, down, enabled, backgroundColour, 0.0f, 0.0f, (float) w, (float) h);

    juce::Font font(fontAwesomeTypeface());
    font.setHeight(13.0f * scale);
    g.setFont(font);

    const int inset = glyphInset(h);
    const auto text = button.getButtonText();
    g.setColour(juce::Colour(0x55000000u));
    // This shadow pass sits one pixel right of and one below the glyph drawn next, and the text
    // may wrap onto at most 2 lines.
    g.drawFittedText(text, 2, inset + 1, w - 2, h - 2 * inset, juce::Justification::centred, 2);

    const auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                                  : juce::TextButton::textColourOffId);
    // The colour follows the toggle state rather than highlighting, and a disabled button draws at
    // half that colour's alpha.
    g.setColour(colour.withMultipliedAlpha(enabled ? 1.0f : 0.5f));
    g.drawFittedText(text, 1, inset, w - 2, h - 2 * inset, juce::Justification::centred, 2);
}

void SmartActionSymbolLF::drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) {}
} // namespace orv
