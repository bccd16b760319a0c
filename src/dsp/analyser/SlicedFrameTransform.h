#pragma once

// The forward transforms of a completed analyser frame's two channels, cut into slices the audio
// thread runs one or two at a time while the next frame fills, so no single block carries a whole
// transform. Each channel's N real samples go in as N/2 complex ones (even samples real, odd ones
// imaginary), transformed in two passes (N/2 = P·Q: Q transforms of P points down the columns
// with their twiddles, then P transforms of Q points along the rows); the real spectrum is then
// unfolded from the symmetries of the result. Channels never share a transform, so a quiet
// channel beside a loud one keeps its own precision. The spectra come out in the ordered layout of
// the real transform and agree with it to the rounding of single precision.

#include <complex>
#include <cstdint>
#include <vector>

namespace orv
{
class SlicedFrameTransform
{
public:
    SlicedFrameTransform() = default;
    ~SlicedFrameTransform() { release(); }
    SlicedFrameTransform(const SlicedFrameTransform&) = delete;
    SlicedFrameTransform& operator=(const SlicedFrameTransform&) = delete;

    // Plans and buffers for frames of n points (n even); allocates and plans: never on the audio
    // thread. False when the transform cannot be made.
    bool setSize(uint32_t n);
    void release();
    bool ready() const { return columnPlan_ != nullptr && rowPlan_ != nullptr; }
    uint32_t size() const { return size_; }

    // Slices of the transform started last, run in order: for each channel its columns, its rows,
    // then its spectrum.
    int sliceCount() const { return (in2_ != nullptr ? 2 : 1) * slicesPerChannel(); }
    // A new transform of channel 1 and channel 2 (nullptr: silence), N windowed samples each; the
    // arrays must stay as they are until the last slice has run.
    void start(const float* channel1, const float* channel2);
    // Slice s of sliceCount(); the spectrum slices write their part of out1 and out2 (N floats
    // each, ordered layout; out2 may be nullptr).
    void runSlice(int s, float* out1, float* out2);

private:
    // Destroys the plans and frees the buffers; the caller holds the planner lock.
    void freePlansAndBuffers();
    int slicesPerChannel() const { return columnSlices_ + rowSlices_ + spectrumSlices_; }
    void runColumns(const float* in, uint32_t from, uint32_t to);
    void runRows(uint32_t from, uint32_t to);
    void writeSpectrum(uint32_t from, uint32_t to, float* out) const;
    std::complex<float> bin(uint32_t k) const { return matrix_[(k % p_) * q_ + k / p_]; }

    uint32_t size_ = 0;
    uint32_t half_ = 0; // N/2, the points of the complex transform
    uint32_t p_ = 0;    // points per column
    uint32_t q_ = 0;    // columns, points per row
    int columnSlices_ = 0, rowSlices_ = 0, spectrumSlices_ = 0;
    const float* in1_ = nullptr;
    const float* in2_ = nullptr;
    std::vector<std::complex<float>> matrix_;
    std::vector<std::complex<float>> twiddles_;
    std::vector<std::complex<float>> unfold_; // exp(-2πi·k/N), k < N/2
    void* columnPlan_ = nullptr;
    void* rowPlan_ = nullptr;
    // Transforms run out of place, from these into the second halves: in place the library
    // may take scratch memory on every run.
    std::complex<float>* column_ = nullptr;
    std::complex<float>* row_ = nullptr;
};
} // namespace orv
