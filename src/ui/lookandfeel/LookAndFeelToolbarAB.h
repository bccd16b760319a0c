#pragma once

#include "ui/lookandfeel/LookAndFeelToolbar.h"

namespace orv
{
// A/B state button showing the letters A and B side by side, A bright and B dim: the button of state A.
class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    LookAndFeelToolbarAB();
    ~LookAndFeelToolbarAB() override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Draws both letters; brightA selects which of the two is the bright one.
    static void drawLetters(juce::Graphics&, juce::Button&, float scale, bool brightA);
};
} // namespace orv
