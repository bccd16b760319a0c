#include "dsp/resampling/PolyphaseDecimator.h"

#include <algorithm>

namespace orv
{
template <typename T> bool PolyphaseDecimator<T>::init(const double* kernel, uint32_t n, uint32_t factor)
{
    factor_ = factor == 0 ? 1 : factor;
    // The filter keeps the coefficients; the inputs live in the phase buffers.
    if (! filter_.init(kernel, n, 0))
        return false;
    const uint32_t taps = filter_.taps();
    const uint32_t centre = n > 0 ? (n - 1) / 2 : 0;
    // Skipping is exact only when every coefficient at a multiple of L from the centre is zero.
    bool skipZeros = factor_ > 1 && (n & 1u) != 0;
    for (uint32_t i = 0; skipZeros && i < taps; ++i)
    {
        const uint32_t distance = i > centre ? i - centre : centre - i;
        if (distance != 0 && distance % factor_ == 0 && filter_.coefficient(i) != 0.0)
            skipZeros = false;
    }

    // Tap i reads the input i frames before frame 0 of the current group: frame p = -i mod L
    // of the group d = (i + p) / L groups back.
    depth_ = taps > 0 ? (taps - 1 + factor_ - 1) / factor_ : 0;
    capacity_ = depth_ + kSpan;
    tapCoefficient_.clear();
    tapOffset_.clear();
    for (uint32_t i = 0; i < taps; ++i)
    {
        if (skipZeros && filter_.coefficient(i) == 0.0)
            continue;
        const uint32_t p = (factor_ - i % factor_) % factor_;
        const uint32_t d = (i + p) / factor_;
        tapCoefficient_.push_back(filter_.coefficient(i));
        tapOffset_.push_back(int32_t(p * capacity_) - int32_t(d));
    }
    taps_.coefficients = tapCoefficient_.data();
    taps_.offsets = tapOffset_.data();
    taps_.count = uint32_t(tapCoefficient_.size());
    // The sums keep the partial sums of the one-output loops: two over the live taps, or four
    // over all of them.
    taps_.accumulators = skipZeros ? 2 : 4;
    phases_.assign(std::size_t(factor_) * capacity_, T(0.0));
    write_ = depth_;
    return true;
}

template <typename T> void PolyphaseDecimator<T>::reset()
{
    filter_.reset();
    std::fill(phases_.begin(), phases_.end(), T(0.0));
    write_ = depth_;
}

template <typename T> void PolyphaseDecimator<T>::makeRoom(uint32_t n)
{
    if (write_ + n <= capacity_)
        return;
    for (uint32_t p = 0; p < factor_; ++p)
    {
        T* phase = phases_.data() + std::size_t(p) * capacity_;
        std::copy(phase + (write_ - depth_), phase + write_, phase);
    }
    write_ = depth_;
}

template <typename T> void PolyphaseDecimator<T>::process(const T* const* pieces, int pieceLength, T* output, int n)
{
    if (phases_.empty() || n <= 0 || pieceLength <= 0 || n > int(kSpan))
        return;
    makeRoom(uint32_t(n));
    // Frame by frame through the pieces, each into its phase buffer.
    const uint32_t factor = factor_;
    const int frames = n * int(factor);
    uint32_t phase = 0;
    T* group = phases_.data() + write_;
    for (int piece = 0, from = 0; from < frames; ++piece, from += pieceLength)
    {
        const T* x = pieces[piece];
        const int end = frames - from < pieceLength ? frames - from : pieceLength;
        for (int i = 0; i < end; ++i)
        {
            group[std::size_t(phase) * capacity_] = x[i];
            if (++phase == factor)
            {
                phase = 0;
                ++group;
            }
        }
    }
    firRows(taps_, phases_.data() + write_, n, output);
    write_ += uint32_t(n);
}

template <typename T> void PolyphaseDecimator<T>::process(const T* input, T* output, int n)
{
    if (phases_.empty())
        return;
    const uint32_t factor = factor_;
    while (n > 0)
    {
        const int count = n < int(kSpan) ? n : int(kSpan);
        makeRoom(uint32_t(count));
        for (uint32_t p = 0; p < factor; ++p)
        {
            T* phase = phases_.data() + std::size_t(p) * capacity_ + write_;
            for (int k = 0; k < count; ++k)
                phase[k] = input[std::size_t(k) * factor + p];
        }
        firRows(taps_, phases_.data() + write_, count, output);
        write_ += uint32_t(count);
        input += std::size_t(count) * factor;
        output += count;
        n -= count;
    }
}

template class PolyphaseDecimator<double>;
template class PolyphaseDecimator<S_Sample>;
} // namespace orv
