#pragma once

#include "ui/lookandfeel/LookAndFeelCustom.h"

namespace orv
{
// Text buttons, toggle buttons and labels drawn as bare text, without any box.
class LookAndFeelNakedButton : public LookAndFeelCustom
{
public:
    LookAndFeelNakedButton();
    ~LookAndFeelNakedButton() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
};
} // namespace orv
