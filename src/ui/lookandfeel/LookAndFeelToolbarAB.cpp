/*
 * Paints the state-A toggle of the A/B pair: the inherited glass shape at the button's size and
 * colour, then both letters through drawLetters. The state-B look calls the same static
 * drawLetters with brightA false, so the two buttons differ only in which letter is bright.
 */
#include "ui/lookandfeel/LookAndFeelToolbarAB.h"

#include "ui/lookandfeel/ScaledPixels.h"
#include "ui/lookandfeel/SharedPainting.h"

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
    const auto area = SharedPainting::buttonTextArea(button);
    // Letter offset from the centre: 5 pixels at scale 1, 6 at 1.25 and 8 at 1.5, cut toward zero.
    const int k = truncatedPx(5.5f, scale);

    const bool enabled = button.isEnabled();
    const juce::Colour bright = juce::Colour(0xffffffffu).withMultipliedAlpha(enabled ? 1.0f : 0.5f);
    // A disabled button halves the bright letter's alpha and lowers the dim letter's alpha from
    // 0x7f to 0x40.
    const juce::Colour dim = juce::Colour(0xffffffffu).withAlpha((juce::uint8)(enabled ? 0x7f : 0x40));
    const juce::Colour shadow(0x55000000u);

    // The two letters sit k pixels either side of the centre, each over its shadow.
    g.setColour(shadow);
    // Each shadow sits one pixel right of and one pixel below its letter.
    g.drawFittedText("A", area.translated(1 - k, 1), juce::Justification::centred, 2);
    g.setColour(brightA ? bright : dim);
    g.drawFittedText("A", area.translated(-k, 0), juce::Justification::centred, 2);

    g.setColour(shadow);
    g.drawFittedText("B", area.translated(k + 1, 1), juce::Justification::centred, 2);
    g.setColour(brightA ? dim : bright);
    g.drawFittedText("B", area.translated(k, 0), juce::Justification::centred, 2);
}
} // namespace orv
