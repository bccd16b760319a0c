#include "dsp/resampling/PolyphaseInterpolator.h"

#include <cmath>

namespace orv
{
template <typename T>
bool PolyphaseInterpolator<T>::init(const double* kernel, uint32_t n, uint32_t factor, double gain)
{
    if (factor == 0)
        factor = 1;
    factor_ = factor;
    kernelTaps_ = n;
    const uint32_t q = n / factor;
    const uint32_t r = n % factor;
    const uint32_t len = r != 0 ? q + 1 : q;
    if (! history_.allocate(len))
        return false;

    phases_.clear();
    phases_.resize(factor);
    std::vector<double> taps;
    for (uint32_t p = 0; p < factor; ++p)
    {
        const uint32_t count = p < r ? q + 1 : q;
        taps.assign(count, 0.0);
        for (uint32_t j = 0; j < count; ++j)
            taps[j] = gain * kernel[p + j * factor];
        CorrectionFir<T> coefficients;
        if (! coefficients.init(taps.data(), count, 0) || ! phases_[p].assign(coefficients))
            return false;
    }

    CorrectionFir<T>& phase0 = phases_[0];
    const uint32_t k = phase0.taps() >> 1;
    bool delayOnly = phase0.taps() > 0;
    for (uint32_t j = 0; j < phase0.taps(); ++j)
        if (j != k && std::fabs(phase0.coefficient(j)) > 1e-10)
            delayOnly = false;
    phase0IsDelay_ = delayOnly;
    if (delayOnly)
    {
        centreTap_ = phase0.coefficient(k);
        for (uint32_t j = 0; j < phase0.taps(); ++j)
            if (std::fabs(phase0.coefficient(j)) < 1e-10)
                phase0.coefficients()[j] = 0.0;
    }

    // The kernel's centre m lies at base-rate age m / L in phase m mod L. Placing the zero-inserted
    // sample there keeps the delay exactly that of the filtered form, also when m is not a
    // multiple of L, so the holder's latency stays a whole number of samples.
    const uint32_t centre = n > 0 ? (n - 1) / 2 : 0;
    zeroInsertionDelay_ = centre / factor;
    zeroInsertionPhase_ = centre % factor;
    if (zeroInsertionDelay_ >= len && len > 0)
        zeroInsertionDelay_ = len - 1;
    return true;
}

template <typename T> void PolyphaseInterpolator<T>::process(const T* input, T* output, int n)
{
    const uint32_t factor = factor_;
    for (int k = 0; k < n; ++k)
    {
        history_.push(input[k]);
        const T* x = history_.newest();
        T* y = output + std::size_t(k) * factor;
        uint32_t p = 0;
        if (phase0IsDelay_)
        {
            y[0] = x[phases_[0].taps() >> 1] * centreTap_;
            p = 1;
        }
        for (; p < factor; ++p)
            y[p] = firDot(phases_[p].coefficients(), x, phases_[p].taps());
    }
}

template <typename T> void PolyphaseInterpolator<T>::processByZeroInsertion(const T* input, T* output, int n)
{
    const double scale = double(factor_);
    for (int k = 0; k < n; ++k)
    {
        history_.push(input[k]);
        T* y = output + std::size_t(k) * factor_;
        for (uint32_t p = 0; p < factor_; ++p)
            y[p] = T(0.0);
        y[zeroInsertionPhase_] = history_.at(zeroInsertionDelay_) * scale;
    }
}

template class PolyphaseInterpolator<double>;
template class PolyphaseInterpolator<S_Sample>;
} // namespace orv
