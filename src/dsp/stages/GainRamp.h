#pragma once

#include <cstdint>

namespace orv
{
// Ramp of an engine's final gain. A ramp runs while position differs from length; a new target
// waits until the running ramp has reached the old one.
struct GainRamp
{
    double target = 1.0;
    double previous = 1.0;
    uint32_t position = 0;
    uint32_t length = 0;

    bool running() const { return position != length; }
};
} // namespace orv
