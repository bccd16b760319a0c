#include "ui/smartops/Spinner.h"

namespace orv
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// 3 pi / 50 a tick: one turn in a little over 1.3 s at 40 ms a tick.
constexpr float kStep = 0.18849556f;
} // namespace

// A component starts hidden: the timer starts when the panel shows the spinner.
Spinner::Spinner() : colour(0xfff0ffffu) {}

void Spinner::visibilityChanged()
{
    // An idle window must not wake 25 times a second for a spinner nobody sees.
    if (isVisible())
        startTimer(tickMilliseconds);
    else
        stopTimer();
}

Spinner::~Spinner() = default;

void Spinner::setSpinnerColour(juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

float Spinner::nextAngle(float a)
{
    a += kStep;
    if (a > kTwoPi)
        a -= kTwoPi;
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}

Spinner::Square Spinner::firstSquare(float a, float width)
{
    const float q = 0.25f * width;
    const float travel = width - 2.0f * q;

    // Clockwise on the screen: along the top to the right, down the right edge, back along the
    // bottom and up the left edge. The size pulses from the top-left corner to the top-right one.
    if (a < kHalfPi)
    {
        const float t = a / kHalfPi;
        return { { q + t * travel, q }, 0.6f + 0.4f * t };
    }
    if (a < kPi)
    {
        const float u = (a - kHalfPi) / kHalfPi;
        return { { q + travel, q + u * travel }, 0.6f + 0.4f * (1.0f - u) };
    }
    if (a < 3.0f * kHalfPi)
    {
        const float t = (a - kPi) / kHalfPi;
        return { { q + (1.0f - t) * travel, q + travel }, 0.6f + 0.4f * t };
    }
    const float p = 1.0f - (a - 3.0f * kHalfPi) / kHalfPi;
    return { { q, q + p * travel }, 0.6f + 0.4f * p };
}

void Spinner::timerCallback()
{
    // Only its own flag counts: a spinner hidden by the panel stands still and resumes from the
    // same angle when it shows again.
    if (! isVisible())
        return;
    angle = nextAngle(angle);
    repaint();
}

void Spinner::paint(juce::Graphics& g)
{
    if (! isVisible())
        return;

    const float w = (float) getWidth();
    const float q = 0.25f * w;
    const auto square = firstSquare(angle, w);

    juce::Path path;
    path.addRectangle(-q / 2.0f, -q / 2.0f, q, q);
    path.applyTransform(
        juce::AffineTransform::rotation(-angle).scaled(square.sizeFactor).translated(square.centre.x, square.centre.y));

    g.setColour(colour);
    g.fillPath(path);
    // The second square stands opposite the first on the track.
    path.applyTransform(juce::AffineTransform(-1.0f, 0.0f, w, 0.0f, -1.0f, w));
    g.fillPath(path);
}
} // namespace orv
