#pragma once

#include "ui/lookandfeel/LookAndFeelOverlay.h"

namespace orv
{
// Buttons whose text is a single icon-font glyph, such as a close cross.
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlaySymbol();
    ~LookAndFeelOverlaySymbol() override;

    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};
} // namespace orv
