/*
 * Splits an N-tap kernel into L phases and runs each phase as a short FIR over one shared buffer
 * of base-rate inputs. Phase p takes every L-th tap from index p, scaled by the gain. init must
 * run before process or processByZeroInsertion. It sizes that buffer, checks whether phase 0 is a
 * pure delay, and places the zero-insertion sample. pushBlock appends each block after the kept
 * history and returns a pointer with that history in front of it, and both output methods read
 * backwards from there. reset clears the inputs but keeps the phases.
 */
#include "dsp/resampling/PolyphaseInterpolator.h"

#include <algorithm>
#include <cmath>

namespace orv
{
template <typename T>
bool PolyphaseInterpolator<T>::init(const double* kernel, uint32_t n, uint32_t factor, double gain)
{
    if (factor == 0)
        factor = 1;
    factor_ = factor;
    // N = qL + r, so the first r phases get q + 1 taps and the rest get q. For N = 31 and L = 4, q
    // = 7 and r = 3, so phases 0 to 2 have 8 taps, phase 3 has 7, and the history depth is 7.
    const uint32_t q = n / factor;
    const uint32_t r = n % factor;
    const uint32_t len = r != 0 ? q + 1 : q;
    depth_ = len > 0 ? len - 1 : 0;
    inputs_.assign(std::size_t(depth_) + kSpan, T(0.0));
    write_ = depth_;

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
    // Phase 0 counts as a delay when every tap but the middle one (index taps/2) is below 1e-10 in
    // magnitude; a phase with no taps never counts. For N = 33 and L = 4, phase 0 holds kernel
    // indices 0, 4, …, 32, and its middle tap is index 16, the kernel's centre.
    bool delayOnly = phase0.taps() > 0;
    for (uint32_t j = 0; j < phase0.taps(); ++j)
        if (j != k && std::fabs(phase0.coefficient(j)) > 1e-10)
            delayOnly = false;
    phase0IsDelay_ = delayOnly;
    if (delayOnly)
    {
        centreTap_ = phase0.coefficient(k);
        // The near-zero taps are stored as exact zeros, so phase(0) shows the same pure delay that
        // process applies.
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
    // For N = 31 and L = 4, centre 15 gives age 3 in phase 3. The age is clamped below the phase
    // length so that x[k - age] never reaches past the depth_ inputs of history.
    if (zeroInsertionDelay_ >= len && len > 0)
        zeroInsertionDelay_ = len - 1;
    return true;
}

template <typename T> void PolyphaseInterpolator<T>::reset()
{
    std::fill(inputs_.begin(), inputs_.end(), T(0.0));
    write_ = depth_;
}

template <typename T> const T* PolyphaseInterpolator<T>::pushBlock(const T* input, int n)
{
    // When the block would run past the end, the last depth_ inputs move to the front. n must not
    // exceed kSpan, or the block cannot fit even after the move.
    if (write_ + uint32_t(n) > inputs_.size())
    {
        std::copy(inputs_.begin() + (write_ - depth_), inputs_.begin() + write_, inputs_.begin());
        write_ = depth_;
    }
    T* at = inputs_.data() + write_;
    std::copy(input, input + n, at);
    write_ += uint32_t(n);
    return at;
}

template <typename T> void PolyphaseInterpolator<T>::process(const T* input, T* output, int n)
{
    const uint32_t factor = factor_;
    // Bounds the column scratch. 32 is below kSpan, so each pushBlock fits.
    constexpr int kColumn = 32;
    while (n > 0)
    {
        const int count = n < kColumn ? n : kColumn;
        // x[k - j] is input k's history at age j.
        const T* x = pushBlock(input, count);
        uint32_t p = 0;
        if (phase0IsDelay_)
        {
            // This is the same middle index init tested, so output frame kL takes input k from
            // that many inputs back.
            const std::ptrdiff_t age = phases_[0].taps() >> 1;
            for (int k = 0; k < count; ++k)
                output[std::size_t(k) * factor] = x[k - age] * centreTap_;
            p = 1;
        }
        // One phase for the whole block at a time, then spread into the interleaved output.
        T column[kColumn];
        for (; p < factor; ++p)
        {
            FirTaps taps;
            taps.coefficients = phases_[p].coefficients();
            // Reading backwards pairs tap j with x[k - j], the input that is j frames old.
            taps.step = -1;
            taps.count = phases_[p].taps();
            taps.accumulators = 4;
            firRows(taps, x, count, column);
            for (int k = 0; k < count; ++k)
                output[std::size_t(k) * factor + p] = column[k];
        }
        input += count;
        output += std::size_t(count) * factor;
        n -= count;
    }
}

template <typename T> void PolyphaseInterpolator<T>::processByZeroInsertion(const T* input, T* output, int n)
{
    // Each input appears once among L output frames and the rest are zero, so scaling by L keeps
    // the average of those L frames equal to the input.
    const double scale = double(factor_);
    const uint32_t factor = factor_;
    while (n > 0)
    {
        const int count = n < int(kSpan) ? n : int(kSpan);
        const T* x = pushBlock(input, count);
        const std::ptrdiff_t age = zeroInsertionDelay_;
        for (int k = 0; k < count; ++k)
        {
            T* y = output + std::size_t(k) * factor;
            for (uint32_t p = 0; p < factor; ++p)
                y[p] = T(0.0);
            y[zeroInsertionPhase_] = x[k - age] * scale;
        }
        input += count;
        output += std::size_t(count) * factor;
        n -= count;
    }
}

template class PolyphaseInterpolator<double>;
template class PolyphaseInterpolator<S_Sample>;
} // namespace orv
