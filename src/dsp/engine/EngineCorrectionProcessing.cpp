// The engine kernel followed by the correction of an engine object: centred FIRs for Mixed
// Phase, causal minimum-phase FIRs for Live, each either direct or through FFT convolvers.

#include "dsp/fir/CorrectionConvolution.h"
#include "dsp/FftSize.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// Mid/side split, the side through `side`, the mid through `mid`, and back to left/right.
template <typename SideFn, typename MidFn> void runSideStage(SampleBlock<S_Sample>& block, SideFn&& side, MidFn&& mid)
{
    for (int i = 0; i < block.count; ++i)
    {
        const double l = block[i].left(), r = block[i].right();
        const double m = mid((l + r) * 0.5);
        const double s = side((l - r) * 0.5);
        block[i] = S_Sample(m + s, m - s);
    }
}
} // namespace

template <typename T> void TessalyMEngine<T>::setCorrectionFftSize(uint32_t n)
{
    EngineCorrection<T>& c = correction;
    if (c.useFft && c.jointConvolver.blockSize() == n)
        return;
    c.useFft = 1;
    const uint32_t size = n == 0 ? 1 : FftSize(n);
    c.jointConvolver.setSize(size, true);
    c.leftConvolver.setSize(size, true);
    c.rightConvolver.setSize(size, true);
    c.sideConvolver.setSize(size, true);
    if (! c.separateChannels)
        c.jointConvolver.setKernel(c.jointFir.coefficients(), c.jointFir.taps());
    else
    {
        c.leftConvolver.setKernel(c.leftFir.coefficients(), c.leftFir.taps());
        c.rightConvolver.setKernel(c.rightFir.coefficients(), c.rightFir.taps());
    }
    if (c.sideStage)
        c.sideConvolver.setKernel(c.sideFir.coefficients(), c.sideFir.taps());
}

template <typename T> void TessalyMEngine<T>::processCorrected(SampleBlock<T>& block)
{
    processBlock(block);
    EngineCorrection<T>& c = correction;
    if constexpr (std::is_same_v<T, double>)
    {
        // One channel: the joint FIR alone.
        for (int i = 0; i < block.count; ++i)
            block[i] = c.useFft ? c.jointConvolver.processSample(block[i]) : convolveWithOffset(c.jointFir, block[i]);
    }
    else
    {
        if (! c.separateChannels)
        {
            for (int i = 0; i < block.count; ++i)
                block[i] =
                    c.useFft ? c.jointConvolver.processSample(block[i]) : convolveWithOffset(c.jointFir, block[i]);
        }
        else
        {
            for (int i = 0; i < block.count; ++i)
            {
                const double l = c.useFft ? c.leftConvolver.processSample(block[i].left())
                                          : convolveWithOffset(c.leftFir, block[i].left());
                const double r = c.useFft ? c.rightConvolver.processSample(block[i].right())
                                          : convolveWithOffset(c.rightFir, block[i].right());
                block[i] = S_Sample(l, r);
            }
        }
        if (c.sideStage)
            runSideStage(
                block,
                [&c](double s) {
                    return c.useFft ? c.sideConvolver.processSample(s) : convolveWithOffset(c.sideFir, s);
                },
                [&c](double m) { return c.midDelay.process(m); });
    }
}

template <typename T> void TessalyMEngine<T>::processCorrectedLive(SampleBlock<T>& block)
{
    processBlock(block);
    EngineCorrection<T>& c = correction;
    const int count = block.count;
    if (! c.separateChannels || std::is_same_v<T, double>)
    {
        if (c.useFft)
            for (int i = 0; i < count; ++i)
                block[i] = c.jointConvolver.processSample(block[i]);
        else
            directConvolve(c.jointFir, block.frames, block.frames, count);
        return;
    }
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        double left[SampleBlock<T>::kCapacity] = {}, right[SampleBlock<T>::kCapacity] = {};
        for (int i = 0; i < count; ++i)
        {
            left[i] = block[i].left();
            right[i] = block[i].right();
        }
        if (c.useFft)
            for (int i = 0; i < count; ++i)
            {
                left[i] = c.leftConvolver.processSample(left[i]);
                right[i] = c.rightConvolver.processSample(right[i]);
            }
        else
        {
            directConvolve(c.leftFir, left, left, count);
            directConvolve(c.rightFir, right, right, count);
        }
        for (int i = 0; i < count; ++i)
            block[i] = S_Sample(left[i], right[i]);
        if (! c.sideStage)
            return;
        if (c.useFft)
        {
            runSideStage(
                block, [&c](double s) { return c.sideConvolver.processSample(s); },
                [&c](double m) { return c.midDelay.process(m); });
            return;
        }
        // Direct: the minimum-phase side filter adds no delay, so the mid passes as it is.
        double mid[SampleBlock<T>::kCapacity] = {}, side[SampleBlock<T>::kCapacity] = {};
        for (int i = 0; i < count; ++i)
        {
            mid[i] = (block[i].left() + block[i].right()) * 0.5;
            side[i] = (block[i].left() - block[i].right()) * 0.5;
        }
        directConvolve(c.sideFir, side, side, count);
        for (int i = 0; i < count; ++i)
            block[i] = S_Sample(mid[i] + side[i], mid[i] - side[i]);
    }
}

template void TessalyMEngine<double>::setCorrectionFftSize(uint32_t);
template void TessalyMEngine<S_Sample>::setCorrectionFftSize(uint32_t);
template void TessalyMEngine<double>::processCorrected(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processCorrected(SampleBlock<S_Sample>&);
template void TessalyMEngine<double>::processCorrectedLive(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processCorrectedLive(SampleBlock<S_Sample>&);
} // namespace orv
