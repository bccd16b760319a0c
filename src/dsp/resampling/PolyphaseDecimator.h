#pragma once

// Down-sampler of factor L: only every L-th output of the low-pass is computed.

#include <cstdint>
#include <vector>

#include "dsp/objects/CorrectionFir.h"

namespace orv
{
template <typename T> class PolyphaseDecimator
{
public:
    bool init(const double* kernel, uint32_t n, uint32_t factor);

    // n × factor frames in, n frames out.
    void process(const T* input, T* output, int n);
    void reset() { filter_.reset(); }

    uint32_t factor() const { return factor_; }
    const CorrectionFir<T>& filter() const { return filter_; }

private:
    CorrectionFir<T> filter_;
    uint32_t factor_ = 1;
    // Taps that may be non-zero; the others are exact zeros of the kernel at multiples of L
    // from its centre, skipped because they add nothing.
    uint32_t centre_ = 0;
    bool skipZeros_ = false;
    std::vector<uint32_t> liveIndex_;
    std::vector<double> liveCoefficient_;
};
} // namespace orv
