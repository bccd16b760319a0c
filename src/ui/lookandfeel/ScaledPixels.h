#pragma once

#include <cmath>

namespace orv
{
// Lengths are designed at scale 1.0 and turned into whole pixels at the window's scale by one of
// these rules. They differ on purpose: each drawing keeps the rule it was designed with, or its
// pixels move, so a call site never trades one for the other.

// The scaled length cut toward zero. Designs for this rule write a length with .5 added where
// they want the nearest pixel (360.5f for 360).
constexpr int truncatedPx(float length, float scale) { return (int) (length * scale); }

// The scaled length to the nearest pixel, halves rounded up.
inline int roundedPx(float length, float scale) { return (int) std::floor(length * scale + 0.5f); }
} // namespace orv
