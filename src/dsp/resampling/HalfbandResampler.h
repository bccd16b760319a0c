#pragma once

// One direction of a factor-2 resampler on a half-band kernel: only the taps at an odd distance
// from the centre are non-zero, so each output costs half the kernel.

#include <cstdint>
#include <vector>

#include "dsp/fir/CorrectionFir.h"
#include "dsp/filters/DelayLineFor.h"
#include "dsp/fir/HistoryRing.h"

namespace orv
{
template <typename T> class HalfbandResampler
{
public:
    bool init(uint32_t n, double gain);

    void processUp(const T* input, T* output, int n);
    void processUpByZeroInsertion(const T* input, T* output, int n);
    // 2n frames in, n out. The even samples take the pair's delay line and gain.
    void processDown(const T* input, T* output, int n, DelayLineOf<T>& evenDelay, double evenGain);
    void reset() { history_.clear(); }

    const std::vector<double>& kernel() const { return kernel_; }
    const CorrectionFir<T>& filter() const { return filter_; }
    double centre() const { return centre_; }
    uint32_t historyLength() const { return history_.length(); }

private:
    std::vector<double> kernel_;
    CorrectionFir<T> filter_;
    dsp::HistoryRing<T> history_;
    double centre_ = 0.0;
};
} // namespace orv
