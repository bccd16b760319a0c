/*
 * Paints the state-B toggle with the same glass shape as the state-A look, then the letters
 * through LookAndFeelToolbarAB::drawLetters with brightA false, so B is bright and A dim in an
 * identical layout.
 */
#include "ui/lookandfeel/LookAndFeelToolbarBA.h"

#include "ui/lookandfeel/LookAndFeelToolbarAB.h"

namespace orv
{
LookAndFeelToolbarBA::LookAndFeelToolbarBA() = default;

LookAndFeelToolbarBA::~LookAndFeelToolbarBA() = default;

void LookAndFeelToolbarBA::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    drawGlassButtonShape(g, down, button.isEnabled(), button.findColour(juce::TextButton::buttonColourId),
                         (float) button.getWidth(), (float) button.getHeight());
    LookAndFeelToolbarAB::drawLetters(g, button, scale, false);
}
} // namespace orv
