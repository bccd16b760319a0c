#pragma once

#include "ui/smartops/SmartActionLF.h"

namespace orv
{
// Buttons whose text is one icon-font glyph, drawn over the panel's usual button body.
class SmartActionSymbolLF : public SmartActionLF
{
public:
    SmartActionSymbolLF();
    ~SmartActionSymbolLF() override;

    // The inset of the glyph's area from the top and bottom edges of a button that high.
    static int glyphInset(int buttonHeight);

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    // The glyph is drawn together with the body, so nothing is left to draw here.
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
} // namespace orv
