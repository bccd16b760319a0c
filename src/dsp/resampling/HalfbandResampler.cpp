#include "dsp/resampling/HalfbandResampler.h"

#include "dsp/resampling/LowpassKernel.h"

namespace orv
{
template <typename T> bool HalfbandResampler<T>::init(uint32_t n, double gain)
{
    kernel_ = makeLowpassKernel(n, 4.0);
    if (n == 0)
        return false;
    const uint32_t h = n / 2;
    if (! history_.allocate(h + 1))
        return false;
    const bool evenTaps = (n % 4) == 2 || (n % 4) == 3;
    const uint32_t count = evenTaps ? h + 1 : h;
    std::vector<double> taps(count == 0 ? 1 : count, 0.0);
    for (uint32_t i = 0; i < n; ++i)
        if (i != h && ((i % 2) == 0) == evenTaps && (i >> 1) < count)
            taps[i >> 1] = gain * kernel_[i];
    centre_ = gain * kernel_[h];
    CorrectionFir<T> coefficients;
    return coefficients.init(taps.data(), count, 0) && filter_.assign(coefficients);
}

template <typename T> void HalfbandResampler<T>::processUp(const T* input, T* output, int n)
{
    const uint32_t d = history_.length() / 2;
    for (int k = 0; k < n; ++k)
    {
        history_.push(input[k]);
        output[2 * k] = history_.at(d) * centre_;
        output[2 * k + 1] = firDot(filter_.coefficients(), history_.newest(), filter_.taps());
    }
}

template <typename T> void HalfbandResampler<T>::processUpByZeroInsertion(const T* input, T* output, int n)
{
    const uint32_t d = history_.length() / 2;
    for (int k = 0; k < n; ++k)
    {
        history_.push(input[k]);
        output[2 * k] = history_.at(d) * 2.0;
        output[2 * k + 1] = T(0.0);
    }
}

template <typename T>
void HalfbandResampler<T>::processDown(const T* input, T* output, int n, DelayLineOf<T>& evenDelay, double evenGain)
{
    for (int k = 0; k < n; ++k)
    {
        const T even = evenDelay.process(input[2 * k]);
        history_.push(input[2 * k + 1]);
        output[k] = even * evenGain + firDot(filter_.coefficients(), history_.newest(), filter_.taps());
    }
}

template class HalfbandResampler<double>;
template class HalfbandResampler<S_Sample>;
} // namespace orv
