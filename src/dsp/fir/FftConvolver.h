#pragma once

// Uniform overlap-add convolution in blocks of n samples, latency n. A kernel of m taps is placed
// at offset ⌊(n − m)/2⌋ when centred, so its first tap leaves n + offset samples late. Without a
// kernel (bypassed) it is a pure delay: n + ⌊n/2⌋ when centred, else n. The stereo twin runs the
// same kernel on both lanes.
//
// setSize plans transforms and allocates; call it off the audio thread. assign allocates only
// when the block sizes differ. processSample never allocates.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> class FftConvolverOf
{
public:
    static constexpr int kLanes = sizeof(T) / sizeof(double);

    FftConvolverOf() = default;
    FftConvolverOf(const FftConvolverOf&) = delete;
    FftConvolverOf& operator=(const FftConvolverOf&) = delete;

    void setSize(uint32_t n, bool centred);
    void setKernel(const double* coefficients, uint32_t count);
    // Configuration of another convolver (block size, kernel, flags); running state stays.
    void assign(const FftConvolverOf& from);
    // Running state of a convolver of the same block size.
    void carryStateFrom(const FftConvolverOf& from);
    // Zeroes the running state.
    void clearState();

    T processSample(T x);

    uint32_t blockSize() const { return n_; }
    bool bypassed() const { return bypassed_; }
    bool centred() const { return centred_; }
    // Delay of a kernel's first tap, or of the signal when bypassed.
    uint32_t latency() const;

private:
    void rebuild(uint32_t n);
    void completeBlock();

    uint32_t n_ = 0;
    bool centred_ = false;
    bool bypassed_ = true;
    uint32_t fill_ = 0;
    uint32_t kernelCount_ = 0;
    uint32_t older_ = 0, newer_ = 1;
    std::vector<double> input_[kLanes];
    std::vector<double> halves_[kLanes][2];
    std::vector<double> kernelSpectrum_;
    std::vector<double> spectrum_, product_;
    std::unique_ptr<RealFft<double>> fft_;
};

using FftConvolver = FftConvolverOf<double>;
using StereoFftConvolver = FftConvolverOf<S_Sample>;

extern template class FftConvolverOf<double>;
extern template class FftConvolverOf<S_Sample>;
} // namespace orv
