/*
 * Draws the panel's menu buttons as a box image stretched across the button's width, with the
 * button's name on top; the box comes from glassSlices at the look's current scale. When the name
 * is too wide, drawButtonText splits the text area into two halves: the beginning goes in the left
 * half and an ending chosen by tailThatFits in the right half. The scale and the shared drawing
 * helpers come from SmartActionLF, so this look changes only the button's box, font and text.
 */
#include "ui/smartops/SmartActionGlasButtonLF.h"

#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ImageSlicing.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
SmartActionGlasButtonLF::SmartActionGlasButtonLF() = default;

SmartActionGlasButtonLF::~SmartActionGlasButtonLF() = default;

// Only the exact scales 1.25 and 1.5 get fixed caps; any other scale derives both caps from
// truncatedPx, and the right cap stays wider than the left.
SmartActionLF::BoxSlices SmartActionGlasButtonLF::glassSlices(float scale)
{
    if (scale == 1.25f)
        return { ScaledArtwork::comboPlate(scale), 13, 6 };
    if (scale == 1.5f)
        return { ScaledArtwork::comboPlate(scale), 15, 8 };
    return { ScaledArtwork::comboPlate(scale), truncatedPx(10.5f, scale), truncatedPx(11.5f, scale) };
}

// Example: for "abcdef" with room for three characters, the endings "ef" and "def" fit and "cdef"
// does not, so the result is "def". The last character alone is never measured, so it is returned
// even if it is wider than maxWidth.
juce::String SmartActionGlasButtonLF::tailThatFits(const juce::String& text, const juce::Font& font, int maxWidth)
{
    const int n = text.length();
    if (n < 2)
        return text;
    // Grow the ending one character at a time; the first ending too wide gives the one before.
    for (int start = n - 2; start >= 0; --start)
        if (font.getStringWidth(text.substring(start)) > maxWidth)
            return text.substring(start + 1);
    // Every ending fit, so the whole text is returned.
    return text;
}

void SmartActionGlasButtonLF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                   bool)
{
    // The box is the same in every state; the text shows whether the button is enabled.
    const auto slices = glassSlices(scale);
    drawImageThreeSlice(g, slices.image.data, slices.image.size, 0, 0, button.getWidth(), slices.leftCap,
                        slices.rightCap, true);
}

juce::Font SmartActionGlasButtonLF::getButtonTextFont(juce::TextButton&)
{
    return EmbeddedFonts::getRegularFont(14.0f * scale);
}

void SmartActionGlasButtonLF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const float s = scale;
    const auto font = getButtonTextFont(button).withHeight(14.0f * s);
    g.setFont(font);
    const auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                                  : juce::TextButton::textColourOffId);
    g.setColour(colour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // The text area starts a little above the button so the text sits on the box image's field.
    const int x = truncatedPx(8.5f, s);
    const int y = truncatedPx(-3.5f, s);
    const int available = button.getWidth() - 2 * x;
    const float areaH = (float) (button.getHeight() - y);
    const auto text = button.getButtonText();

    // The whole name must be strictly narrower than the area; a name exactly as wide takes the
    // split path.
    if (available > font.getStringWidth(text))
    {
        g.drawText(text, juce::Rectangle<float>((float) x, (float) y, (float) available, areaH),
                   juce::Justification::centredLeft, true);
        return;
    }

    // Left half: the beginning, cut off at the half's edge (ellipses allowed). Right half: the
    // ending right-aligned, drawn without ellipses.
    const int half = available / 2;
    g.drawText(text, juce::Rectangle<float>((float) x, (float) y, (float) half, areaH),
               juce::Justification::centredLeft, true);
    g.drawText(tailThatFits(text, font, half),
               juce::Rectangle<float>((float) (x + half), (float) y, (float) half, areaH),
               juce::Justification::centredRight, false);
}
} // namespace orv
