#include "dsp/resampling/PolyphaseDecimator.h"

namespace orv
{
template <typename T> bool PolyphaseDecimator<T>::init(const double* kernel, uint32_t n, uint32_t factor)
{
    factor_ = factor == 0 ? 1 : factor;
    if (! filter_.init(kernel, n, n))
        return false;
    centre_ = n > 0 ? (n - 1) / 2 : 0;
    // Skipping is exact only when every coefficient at a multiple of L from the centre is zero.
    skipZeros_ = factor_ > 1 && (n & 1u) != 0;
    for (uint32_t i = 0; skipZeros_ && i < filter_.taps(); ++i)
    {
        const uint32_t distance = i > centre_ ? i - centre_ : centre_ - i;
        if (distance != 0 && distance % factor_ == 0 && filter_.coefficient(i) != 0.0)
            skipZeros_ = false;
    }
    liveIndex_.clear();
    liveCoefficient_.clear();
    if (skipZeros_)
        for (uint32_t i = 0; i < filter_.taps(); ++i)
            if (filter_.coefficient(i) != 0.0)
            {
                liveIndex_.push_back(i);
                liveCoefficient_.push_back(filter_.coefficient(i));
            }
    return true;
}

template <typename T> void PolyphaseDecimator<T>::process(const T* input, T* output, int n)
{
    const uint32_t factor = factor_;
    const uint32_t taps = filter_.taps();
    const double* h = filter_.coefficients();
    for (int k = 0; k < n; ++k)
    {
        const T* u = input + std::size_t(k) * factor;
        // The output depends on inputs up to u[0] only; the newer frames of this group are
        // pushed afterwards and serve the next outputs.
        filter_.push(u[0]);
        const T* x = filter_.history().newest();
        if (! skipZeros_)
        {
            output[k] = firDot(h, x, taps);
        }
        else
        {
            T acc0(0.0), acc1(0.0);
            const std::size_t live = liveIndex_.size();
            std::size_t j = 0;
            for (; j + 2 <= live; j += 2)
            {
                acc0 += x[liveIndex_[j]] * liveCoefficient_[j];
                acc1 += x[liveIndex_[j + 1]] * liveCoefficient_[j + 1];
            }
            if (j < live)
                acc0 += x[liveIndex_[j]] * liveCoefficient_[j];
            output[k] = acc0 + acc1;
        }
        for (uint32_t p = 1; p < factor; ++p)
            filter_.push(u[p]);
    }
}

template class PolyphaseDecimator<double>;
template class PolyphaseDecimator<S_Sample>;
} // namespace orv
