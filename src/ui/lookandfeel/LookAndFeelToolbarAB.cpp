#include "ui/lookandfeel/LookAndFeelToolbarAB.h"

#include "ui/lookandfeel/ScaledPixels.h"

#include <algorithm>

namespace orv
{
LookAndFeelToolbarAB::LookAndFeelToolbarAB() = default;

LookAndFeelToolbarAB::~LookAndFeelToolbarAB() = default;

void LookAndFeelToolbarAB::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    drawGlassButtonShape(g, down, button.isEnabled(), button.findColour(juce::TextButton::buttonColourId),
                         (float) button.getWidth(), (float) button.getHeight());
    drawLetters(g, button, scale, true);
}

void LookAndFeelToolbarAB::drawLetters(juce::Graphics& g, juce::Button& button, float scale, bool brightA)
{
    g.setFont(14.0f * scale);
    const int yIndent = std::min(4, juce::roundToInt(0.3 * button.getHeight()));
    const int textWidth = button.getWidth() - 2;
    const int textHeight = button.getHeight() - 2 * yIndent;
    const int k = truncatedPx(5.5f, scale);

    const bool enabled = button.isEnabled();
    const juce::Colour bright = juce::Colour(0xffffffffu).withMultipliedAlpha(enabled ? 1.0f : 0.5f);
    const juce::Colour dim = juce::Colour(0xffffffffu).withAlpha((juce::uint8)(enabled ? 0x7f : 0x40));
    const juce::Colour shadow(0x55000000u);

    g.setColour(shadow);
    g.drawFittedText("A", 2 - k, yIndent + 1, textWidth, textHeight, juce::Justification::centred, 2);
    g.setColour(brightA ? bright : dim);
    g.drawFittedText("A", 1 - k, yIndent, textWidth, textHeight, juce::Justification::centred, 2);

    g.setColour(shadow);
    g.drawFittedText("B", k + 2, yIndent + 1, textWidth, textHeight, juce::Justification::centred, 2);
    g.setColour(brightA ? dim : bright);
    g.drawFittedText("B", k + 1, yIndent, textWidth, textHeight, juce::Justification::centred, 2);
}
} // namespace orv
