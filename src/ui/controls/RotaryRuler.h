#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The ring of tick marks around a rotary knob, with longer marks at both ends and, when set, at
// the default value. Angles are in degrees, clockwise from twelve o'clock.
class RotaryRuler : public juce::Component
{
public:
    RotaryRuler();
    ~RotaryRuler() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void setDivisions(int newDivisions);
    void setColourMode(int newMode);
    // Both repaint only on a change.
    void setDefaultMark(float newMark);
    void setMarkRange(float start, float end);

    // The tick path and the end-mark path for the current geometry (what paint fills).
    juce::Path makeTickPath() const;
    juce::Path makeEndMarkPath() const;
    float getTickWidth() const;

    // Colour with its alpha multiplied by f, rounded to nearest (ties to even), at most 255.
    static juce::Colour withScaledAlpha(juce::Colour c, float f);

    float startAngle = -132.0f;
    float angleRange = 264.0f;
    float defaultMark = -1.0f;
    float markRangeStart = 0.0f;
    float markRangeEnd = 1.0f;
    int divisions = 48;
    float scale = 1.0f;
    juce::Colour tickColour{ 0xddffffff };
    juce::Colour shadowColour{ 0x55000000 };
    int colourMode = 0;
    juce::Rectangle<float> circle;
};
} // namespace orv
