#pragma once

// FFT convolution with a latency of n samples. A kernel of m taps is placed at offset
// ⌊(n − m)/2⌋ when centred, so its first tap leaves n + offset samples late. Without a kernel
// (bypassed) it is a pure delay: n + ⌊n/2⌋ when centred, else n. The stereo twin runs the same
// kernel on both lanes.
//
// Inside, the input is cut into segments of P = n/2 samples and the kernel, delayed by n − P,
// into partitions of P (transforms of 2P). With that delay the first partition is empty, so the
// output of the coming segment depends only on segments already complete: its transforms are
// worked out while the current segment fills, a step at a time at fixed points of the segment,
// and no sample carries the whole convolution. Convolvers that run side by side take different
// work slots (setWorkSlot) so their steps fall on different samples too.
//
// setSize plans transforms and allocates; call it off the audio thread. assign allocates only
// when the block sizes differ. processSample and processBlock never allocate.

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
    // Work slot `slot` of `slots` convolvers fed in step: where in a segment this one does its
    // transforms. The output does not depend on it.
    void setWorkSlot(uint32_t slot, uint32_t slots);
    // Configuration of another convolver (block size, kernel, flags); running state stays.
    void assign(const FftConvolverOf& from);
    // Running state of a convolver of the same block size.
    void carryStateFrom(const FftConvolverOf& from);
    // Zeroes the running state.
    void clearState();

    T processSample(T x);
    // The same as processSample over `count` samples; input and output may be the same array.
    void processBlock(const T* input, T* output, int count);

    uint32_t blockSize() const { return n_; }
    bool bypassed() const { return bypassed_; }
    bool centred() const { return centred_; }
    // Delay of a kernel's first tap, or of the signal when bypassed.
    uint32_t latency() const;

private:
    // Segments kept (the filling one and those the partitions reach back to) and kernel
    // partitions: the delayed kernel ends within 3P, the bypass delay at 2P.
    static constexpr uint32_t kRing = 4;

    void rebuild(uint32_t n);
    void updateThresholds();
    void computeSpectrum(int lane, uint32_t index);
    void runStep(uint32_t step);
    void endSegment();
    // Segments sit in slots of 2P whose second half stays zero; spectra and kernel partitions
    // are in the transform's packed layout of 2P + 2 numbers.
    double* segment(int lane, uint32_t index) { return segments_[lane].data() + std::size_t(index % kRing) * 2 * p_; }
    double* spectrum(int lane, uint32_t index)
    {
        return spectra_[lane].data() + std::size_t(index % kRing) * (2 * p_ + 2);
    }
    double* chunk(int lane, uint32_t index) { return chunks_[lane].data() + std::size_t(index % 3) * 2 * p_; }

    uint32_t n_ = 0;
    uint32_t p_ = 0;
    bool centred_ = false;
    bool bypassed_ = true;
    uint32_t kernelCount_ = 0;
    uint32_t slot_ = 0, slots_ = 1;
    // The tap of a kernel when n is 1.
    double single_ = 0.0;

    // Kernel partitions as scaled spectra, and which of them carry taps.
    std::vector<double> partitions_;
    bool partitionUsed_[kRing] = {};

    // Running state: the segment being filled (a count that only grows; buffers are picked
    // modulo their ring), how far it is and the next step of its work; the kept segments, their
    // spectra (held_ names the segment, plus one, each spectrum slot holds), and the output
    // chunks.
    uint32_t current_ = 0;
    uint32_t fill_ = 0;
    uint32_t step_ = 0;
    std::vector<double> segments_[kLanes];
    std::vector<double> spectra_[kLanes];
    uint32_t held_[kLanes][kRing] = {};
    std::vector<double> chunks_[kLanes];
    double oneSample_[kLanes] = {};

    // Fill levels at which the steps run; a segment has 2 steps a lane.
    uint32_t thresholds_[2 * kLanes] = {};
    std::vector<double> work_;
    std::unique_ptr<RealFft<double>> fft_;
};

using FftConvolver = FftConvolverOf<double>;
using StereoFftConvolver = FftConvolverOf<S_Sample>;

extern template class FftConvolverOf<double>;
extern template class FftConvolverOf<S_Sample>;
} // namespace orv
