#pragma once

// Real FFT of any size, float or double, in the ordered layout the engine and the analyser use:
// out[0] = DC, out[1] = the value at half the rate, then real and imaginary parts of bins
// 1 .. N/2 - 1. Transforms are unscaled. Plans are made (and destroyed) under one process-wide
// lock, with estimation only, and never on the audio thread: call setSize in preparation.

#include <cstdint>

namespace orv
{
template <typename Float> class RealFft
{
public:
    RealFft() = default;
    explicit RealFft(uint32_t size) { setSize(size); }
    ~RealFft() { release(); }
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Sizes of 0 and odd sizes are refused (the ordered layout needs an even size); returns
    // whether the transform can run.
    bool setSize(uint32_t size);
    void release();

    bool valid() const { return forwardPlan_ != nullptr; }
    uint32_t size() const { return size_; }

    // N values in, N values out in the ordered layout. input and output may be the same array.
    void forward(const Float* input, Float* output);
    // The inverse of forward, unscaled (a round trip multiplies by N).
    void inverse(const Float* input, Float* output);

    // The same transforms in the library's own layout, N/2 + 1 interleaved complex values
    // (N + 2 numbers, the imaginary parts of DC and of the value at half the rate zero). Where
    // the arrays have the plan's alignment nothing is copied: for the convolver, which keeps
    // its spectra in this layout and transforms on every segment. inversePacked overwrites its
    // input; the arrays must not overlap.
    void forwardPacked(const Float* input, Float* output);
    void inversePacked(Float* input, Float* output);

private:
    uint32_t size_ = 0;
    void* forwardPlan_ = nullptr;
    void* inversePlan_ = nullptr;
    Float* real_ = nullptr;
    Float* complex_ = nullptr; // N/2 + 1 interleaved complex values
};

extern template class RealFft<float>;
extern template class RealFft<double>;
} // namespace orv
