#pragma once

#include "ui/lookandfeel/ScalableLookAndFeel.h"

namespace orv
{
// Texts of buttons, toggles and labels inside overlays: dark Open Sans SemiBold over a white copy
// one pixel lower, without any box.
class LookAndFeelOverlayButton : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();
    ~LookAndFeelOverlayButton() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;

    virtual juce::Font getButtonTextFont(juce::TextButton&);

    // The embossed label drawing shared with the big label; a null text colour means the label's own.
    static void drawEmbossedLabel(juce::Graphics&, juce::Label&, const juce::Font& font,
                                  const juce::Colour* fixedTextColour);
};
} // namespace orv
