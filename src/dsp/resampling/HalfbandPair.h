#pragma once

// Factor-2 up- and down-sampler on half-band kernels, with the down stage's delay of the even
// samples.

#include <cstdint>

#include "dsp/filters/DelayLineFor.h"
#include "dsp/resampling/HalfbandResampler.h"

namespace orv
{
template <typename T> struct HalfbandPair
{
    HalfbandResampler<T> up;
    HalfbandResampler<T> down;
    DelayLineOf<T> evenDelay;
    double evenGain = 1.0;

    bool init(uint32_t n)
    {
        if (! up.init(n, 2.0) || ! down.init(n, 1.0))
            return false;
        const uint32_t taps = down.filter().taps();
        evenGain = down.centre();
        return evenDelay.setLength(((taps + 1) >> 1) - 1);
    }

    void processDown(const T* input, T* output, int n) { down.processDown(input, output, n, evenDelay, evenGain); }

    void reset()
    {
        up.reset();
        down.reset();
        evenDelay.clear();
    }

    // Base-rate samples from input to output: the count of odd-distance taps of the down stage
    // beside its centre, less one.
    uint32_t latency() const { return down.filter().taps() - 1; }
};
} // namespace orv
