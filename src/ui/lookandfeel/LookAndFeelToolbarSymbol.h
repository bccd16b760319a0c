#pragma once

#include "ui/lookandfeel/LookAndFeelToolbar.h"

namespace orv
{
// Header toggles that show one icon-font glyph instead of a word.
class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    LookAndFeelToolbarSymbol();
    ~LookAndFeelToolbarSymbol() override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // The glyph height at scale 1 for a button text.
    static float glyphHeightFor(const juce::String& text);
};
} // namespace orv
