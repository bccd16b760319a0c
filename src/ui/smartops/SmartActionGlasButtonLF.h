#pragma once

#include "ui/smartops/SmartActionLF.h"

namespace orv
{
// Menu buttons that show a name in a recessed box. A name too long for the box shows its
// beginning and its ending, so two long file names that share a prefix still read apart.
class SmartActionGlasButtonLF : public SmartActionLF
{
public:
    SmartActionGlasButtonLF();
    ~SmartActionGlasButtonLF() override;

    // The box image and caps behind the button at a scale (the right caps differ from the fields').
    static BoxSlices glassSlices(float scale);

    // The longest ending of text (at least its last character) that fits within maxWidth pixels.
    static juce::String tailThatFits(const juce::String& text, const juce::Font& font, int maxWidth);

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getButtonTextFont(juce::TextButton&) override;
};
} // namespace orv
