/*
 * Runs one direction of a factor-2 resampler. init builds a low-pass kernel and keeps its centre
 * tap apart. It packs the taps at an odd distance from the centre into a short FIR over a history
 * of n / 2 + 1 inputs. processUp and processDown work in chunks of at most kBlock inputs, or one
 * input at a time when the history is shorter than the chunk. Of each output pair, one output
 * comes from the packed FIR and the other from a single delayed sample.
 */
#include "dsp/resampling/HalfbandResampler.h"

#include "dsp/fir/FirRows.h"
#include "dsp/resampling/LowpassKernel.h"

namespace orv
{
namespace
{
// Inputs pushed into the history at once; a history shorter than that takes them one by one.
constexpr int kBlock = 32;
} // namespace

template <typename T> bool HalfbandResampler<T>::init(uint32_t n, double gain)
{
    // With divisor 4 the sinc's zeros fall two samples apart, so for odd n every tap at an even,
    // nonzero distance from the centre is exactly zero and is left out below.
    kernel_ = makeLowpassKernel(n, 4.0);
    if (n == 0)
        return false;
    const uint32_t h = n / 2;
    if (! history_.allocate(h + 1))
        return false;
    // The kept indices have the parity that gives an odd distance from h: for n = 7, h = 3 and n %
    // 4 = 3, so taps[0..3] take kernel[0], [2], [4], [6]; for n = 5, h = 2 and taps[0..1] take
    // kernel[1] and [3].
    const bool evenTaps = (n % 4) == 2 || (n % 4) == 3;
    const uint32_t count = evenTaps ? h + 1 : h;
    std::vector<double> taps(count == 0 ? 1 : count, 0.0);
    for (uint32_t i = 0; i < n; ++i)
        if (i != h && ((i % 2) == 0) == evenTaps && (i >> 1) < count)
            taps[i >> 1] = gain * kernel_[i];
    // The centre tap scales one delayed sample directly instead of going through the FIR.
    centre_ = gain * kernel_[h];
    CorrectionFir<T> coefficients;
    return coefficients.init(taps.data(), count, 0) && filter_.assign(coefficients);
}

template <typename T> void HalfbandResampler<T>::processUp(const T* input, T* output, int n)
{
    // The even output is the input d entries behind the newest, scaled by the centre tap.
    const uint32_t d = history_.length() / 2;
    FirTaps odd;
    odd.coefficients = filter_.coefficients();
    odd.count = filter_.taps();
    odd.accumulators = 4;
    while (n > 0)
    {
        const int count = n < kBlock ? n : kBlock;
        // A history shorter than the chunk cannot take the whole chunk at once, so inputs are
        // pushed and filtered one by one.
        if (uint32_t(count) > history_.length())
        {
            for (int k = 0; k < count; ++k)
            {
                history_.push(input[k]);
                output[2 * k] = history_.at(d) * centre_;
                output[2 * k + 1] = firDot(filter_.coefficients(), history_.newest(), filter_.taps());
            }
        }
        else
        {
            // Input k's history starts count - 1 - k entries after the newest.
            history_.pushBlock(input, uint32_t(count));
            const T* x = history_.newest();
            T newestFirst[kBlock];
            firRows(odd, x, count, newestFirst);
            for (int k = 0; k < count; ++k)
            {
                const int age = count - 1 - k;
                output[2 * k] = x[age + int(d)] * centre_;
                output[2 * k + 1] = newestFirst[age];
            }
        }
        input += count;
        output += 2 * count;
        n -= count;
    }
}

template <typename T> void HalfbandResampler<T>::processUpByZeroInsertion(const T* input, T* output, int n)
{
    const uint32_t d = history_.length() / 2;
    for (int k = 0; k < n; ++k)
    {
        history_.push(input[k]);
        // Doubling the delayed sample keeps the average level while every odd output is zero.
        output[2 * k] = history_.at(d) * 2.0;
        output[2 * k + 1] = T(0.0);
    }
}

template <typename T>
void HalfbandResampler<T>::processDown(const T* input, T* output, int n, DelayLineOf<T>& evenDelay, double evenGain)
{
    FirTaps oddTaps;
    oddTaps.coefficients = filter_.coefficients();
    oddTaps.count = filter_.taps();
    oddTaps.accumulators = 4;
    while (n > 0)
    {
        const int count = n < kBlock ? n : kBlock;
        if (uint32_t(count) > history_.length())
        {
            for (int k = 0; k < count; ++k)
            {
                // Even inputs skip the FIR and go through the pair's delay and gain; only odd
                // inputs enter the history.
                const T even = evenDelay.process(input[2 * k]);
                history_.push(input[2 * k + 1]);
                output[k] = even * evenGain + firDot(filter_.coefficients(), history_.newest(), filter_.taps());
            }
        }
        else
        {
            // Every input is read before any output is written, so they may share an array.
            T even[kBlock], odd[kBlock], newestFirst[kBlock];
            for (int k = 0; k < count; ++k)
            {
                even[k] = evenDelay.process(input[2 * k]);
                odd[k] = input[2 * k + 1];
            }
            history_.pushBlock(odd, uint32_t(count));
            firRows(oddTaps, history_.newest(), count, newestFirst);
            for (int k = 0; k < count; ++k)
                output[k] = even[k] * evenGain + newestFirst[count - 1 - k];
        }
        input += 2 * count;
        output += count;
        n -= count;
    }
}

template class HalfbandResampler<double>;
template class HalfbandResampler<S_Sample>;
} // namespace orv
