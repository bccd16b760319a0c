#pragma once

// An interpolator and a decimator of factor 4 or 8 on one kernel.

#include <cstdint>

#include "dsp/resampling/LowpassKernel.h"
#include "dsp/resampling/PolyphaseDecimator.h"
#include "dsp/resampling/PolyphaseInterpolator.h"

namespace orv
{
template <typename T> struct PolyphaseSet
{
    PolyphaseInterpolator<T> up;
    uint32_t taps = 0;
    PolyphaseDecimator<T> down;

    bool init(uint32_t n, double divisor, uint32_t factor)
    {
        const std::vector<double> kernel = makeLowpassKernel(n, divisor);
        taps = n;
        return up.init(kernel.data(), n, factor, double(factor)) && down.init(kernel.data(), n, factor);
    }

    void reset()
    {
        up.reset();
        down.reset();
    }

    // Base-rate samples from input to output, up and down together.
    uint32_t latency() const { return (down.filter().taps() / 2 + taps / 2) / up.factor(); }
};
} // namespace orv
