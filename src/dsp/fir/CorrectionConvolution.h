#pragma once

// The two direct forms of the correction FIRs.

#include "dsp/fir/CorrectionFir.h"
#include "dsp/fir/FirRows.h"

namespace orv
{
// y[j] = Σ c[k]·x[j − k]: no delay beyond the filter's own. A filter without taps or history
// outputs zeros. Block and sample calls give the same output.
template <typename T> void directConvolve(CorrectionFir<T>& fir, const T* input, T* output, int count)
{
    const uint32_t taps = fir.taps();
    if (taps == 0 || fir.historyLength() == 0 || fir.coefficients() == nullptr)
    {
        for (int j = 0; j < count; ++j)
            output[j] = T(0.0);
        return;
    }
    const uint32_t usable = taps <= fir.historyLength() ? taps : fir.historyLength();
    constexpr int kBlock = 32;
    if (count <= kBlock && uint32_t(count) <= fir.historyLength())
    {
        // The whole block into the history first (input and output may be the same array),
        // then every output in one pass: output j reads from newest() + (count - 1 - j), so
        // the pass runs from the newest output back and is reversed into place.
        fir.history().pushBlock(input, uint32_t(count));
        FirTaps dot;
        dot.coefficients = fir.coefficients();
        dot.step = 1;
        dot.count = usable;
        dot.accumulators = 4;
        T newestFirst[kBlock];
        firRows(dot, fir.history().newest(), count, newestFirst);
        for (int j = 0; j < count; ++j)
            output[j] = newestFirst[count - 1 - j];
        return;
    }
    for (int j = 0; j < count; ++j)
    {
        fir.push(input[j]);
        output[j] = firDot(fir.coefficients(), fir.history().newest(), usable);
    }
}

// One input through a filter centred on a delay of ⌊L/2⌋: the taps start `offset` inputs back.
// Without taps it is a pure delay of ⌊L/2⌋, and without history it passes x through.
template <typename T> T convolveWithOffset(CorrectionFir<T>& fir, T x)
{
    const uint32_t length = fir.historyLength();
    if (length == 0)
        return x;
    fir.push(x);
    const uint32_t taps = fir.taps();
    if (taps == 0 || fir.coefficients() == nullptr)
        return fir.history().at(length / 2);
    const uint32_t offset = fir.offset();
    const uint32_t usable = offset + taps <= length ? taps : (offset < length ? length - offset : 0);
    return firDot(fir.coefficients(), fir.history().newest() + offset, usable);
}
} // namespace orv
