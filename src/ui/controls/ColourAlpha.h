#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orv
{
// Alpha byte of a fraction as our artwork was tuned with: truncated, not rounded, so 0.95 gives
// 243 and 0.3 gives 76 (the framework's own float setter rounds and would differ by one).
inline juce::uint8 alphaByte(float fraction)
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8)(fraction * 255.996f);
}

inline juce::Colour withAlphaFraction(juce::Colour colour, float fraction)
{
    return colour.withAlpha(alphaByte(fraction));
}
} // namespace orv
