#pragma once

#include <cmath>

#include "dsp/filters/RingDelay.h"

namespace orv
{
// Ring delay of stereo frames.
class StereoDelayLine : public RingDelay<S_Sample>
{
public:
    using RingDelay<S_Sample>::setLength;

    // Length ceil(rate × seconds) + extraFrames.
    bool setLength(uint32_t extraFrames, double rate, double seconds)
    {
        const double frames = std::ceil(rate * seconds);
        const uint32_t n = (frames > 0.0 ? uint32_t(frames) : 0u) + extraFrames;
        return setLength(n);
    }
};
} // namespace orv
