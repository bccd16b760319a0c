#pragma once

#include "ui/lookandfeel/LookAndFeelToolbar.h"

namespace orv
{
// A/B state button showing the letters A and B side by side, B bright and A dim: the button of state B.
class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    LookAndFeelToolbarBA();
    ~LookAndFeelToolbarBA() override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};
} // namespace orv
