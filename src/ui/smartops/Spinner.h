#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The busy indicator over the panel's plot: two squares chase each other around a square track,
// turning and pulsing in size. Its timer runs only while it is shown (its own flag).
class Spinner : public juce::Component, public juce::Timer
{
public:
    Spinner();
    ~Spinner() override;

    void setSpinnerColour(juce::Colour newColour);
    juce::Colour getSpinnerColour() const { return colour; }
    float getAngle() const { return angle; }

    // Where the first square stands at an angle, in a spinner `width` wide: its centre, and its
    // size as a fraction (0.6 .. 1) of the full side of a quarter of the width.
    struct Square
    {
        juce::Point<float> centre;
        float sizeFactor;
    };
    static Square firstSquare(float angle, float width);

    // The angle after one tick, kept within 0 .. 2 pi.
    static float nextAngle(float angle);

    void paint(juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;
    void visibilityChanged() override;

    static constexpr int tickMilliseconds = 40;

private:
    juce::Colour colour;
    float angle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Spinner)
};
} // namespace orv
