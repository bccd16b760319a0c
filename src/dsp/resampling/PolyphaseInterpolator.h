#pragma once

// Up-sampler of factor L from an N-tap low-pass kernel: each output phase has its own short
// coefficient set, so an input frame costs N multiply-adds instead of N × L.

#include <cstdint>
#include <vector>

#include "dsp/fir/CorrectionFir.h"
#include "dsp/fir/FirRows.h"

namespace orv
{
template <typename T> class PolyphaseInterpolator
{
public:
    bool init(const double* kernel, uint32_t n, uint32_t factor, double gain);

    // n base-rate frames in, n × factor frames out.
    void process(const T* input, T* output, int n);
    // Each input lands, delayed by the kernel's centre and scaled by the factor, at the output
    // frame under the kernel's centre tap; the frames in between are 0.
    void processByZeroInsertion(const T* input, T* output, int n);
    void reset();

    uint32_t factor() const { return factor_; }
    const CorrectionFir<T>& phase(uint32_t p) const { return phases_[p]; }
    bool phase0IsDelay() const { return phase0IsDelay_; }
    double centreTap() const { return centreTap_; }
    uint32_t historyLength() const { return depth_ + 1; }

private:
    // Inputs kept beyond the history, so the history is moved to the front only once every so
    // many inputs.
    static constexpr uint32_t kSpan = 256;

    // Pushes n inputs (at most kSpan) and returns where the first of them lies.
    const T* pushBlock(const T* input, int n);

    std::vector<CorrectionFir<T>> phases_;
    // Past inputs oldest first, so consecutive outputs of one phase read consecutive entries;
    // the `depth_` inputs before `write_` are the history.
    std::vector<T> inputs_;
    uint32_t depth_ = 0;
    uint32_t write_ = 0;
    uint32_t factor_ = 1;
    uint32_t zeroInsertionDelay_ = 0;
    uint32_t zeroInsertionPhase_ = 0;
    bool phase0IsDelay_ = false;
    double centreTap_ = 0.0;
};
} // namespace orv
