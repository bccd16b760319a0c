#pragma once

#include "ui/lookandfeel/LookAndFeelOverlay.h"

namespace orv
{
// Check boxes of the settings pages: a small grey button box with a check-mark glyph.
class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();
    ~LookAndFeelOverlayCheckbox() override;

    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool highlighted, bool down) override;
};
} // namespace orv
