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
    // Mid is (l + r) / 2 and side is (l − r) / 2, and the output is m + s and m − s. If both
    // functions return their input, l = 1 and r = 0.5 become m = 0.75 and s = 0.25, and come back
    // as 1 and 0.5.
    for (int i = 0; i < block.count; ++i)
    {
        const double l = block[i].left(), r = block[i].right();
        const double m = mid((l + r) * 0.5);
        const double s = side((l - r) * 0.5);
        block[i] = S_Sample(m + s, m - s);
    }
}
} // namespace

template <typename T> bool TessalyMEngine<T>::setCorrectionFftSize(uint32_t n, const std::atomic<bool>* stopRequest)
{
    EngineCorrection<T>& c = correction;
    // Returns at once if FFT convolution is already on and the joint convolver's block size equals
    // n. n = 0 is sized as 1.
    if (c.useFft && c.jointConvolver.blockSize() == n)
        return true;
    const uint32_t size = n == 0 ? 1 : FftSize(n);
    for (auto* convolver : { &c.leftConvolver, &c.rightConvolver, &c.sideConvolver })
    {
        // A stop request returns false before the joint convolver is sized and before useFft is
        // written, so useFft keeps its earlier value.
        if (stopRequest != nullptr && stopRequest->load())
            return false;
        convolver->setSize(size, true);
    }
    if (stopRequest != nullptr && stopRequest->load())
        return false;
    // The joint convolver last, with the switch: sized and switched mark the part done.
    c.jointConvolver.setSize(size, true);
    c.useFft = 1;
    // Left, right and side run in step: each does its transforms at its own points of a
    // segment, so one block does not take all three. The joint convolver runs in place of left
    // and right.
    c.jointConvolver.setWorkSlot(0, 3);
    c.leftConvolver.setWorkSlot(0, 3);
    c.rightConvolver.setWorkSlot(1, 3);
    c.sideConvolver.setWorkSlot(2, 3);
    // Kernels come from the FIRs: the joint FIR when the channels are not separate, otherwise the
    // left and right FIRs. The side FIR is loaded only when the side stage is on.
    if (! c.separateChannels)
        c.jointConvolver.setKernel(c.jointFir.coefficients(), c.jointFir.taps());
    else
    {
        c.leftConvolver.setKernel(c.leftFir.coefficients(), c.leftFir.taps());
        c.rightConvolver.setKernel(c.rightFir.coefficients(), c.rightFir.taps());
    }
    if (c.sideStage)
        c.sideConvolver.setKernel(c.sideFir.coefficients(), c.sideFir.taps());
    return true;
}

template <typename T> void TessalyMEngine<T>::processCorrected(SampleBlock<T>& block)
{
    // The engine kernel runs first, and the correction filters the kernel's output in place.
    processBlock(block);
    EngineCorrection<T>& c = correction;
    const int count = block.count;
    if constexpr (std::is_same_v<T, double>)
    {
        // One channel: the joint FIR alone.
        if (c.useFft)
            c.jointConvolver.processBlock(block.frames, block.frames, count);
        else
            for (int i = 0; i < count; ++i)
                block[i] = convolveWithOffset(c.jointFir, block[i]);
    }
    else
    {
        if (! c.useFft)
        {
            if (! c.separateChannels)
            {
                for (int i = 0; i < count; ++i)
                    block[i] = convolveWithOffset(c.jointFir, block[i]);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const double l = convolveWithOffset(c.leftFir, block[i].left());
                    const double r = convolveWithOffset(c.rightFir, block[i].right());
                    block[i] = S_Sample(l, r);
                }
            }
            if (c.sideStage)
                runSideStage(
                    block, [&c](double s) { return convolveWithOffset(c.sideFir, s); },
                    [&c](double m) { return c.midDelay.process(m); });
            return;
        }
        // With FFT convolution, no separate channels and no side stage, the joint convolver
        // processes the stereo block in place and nothing else runs.
        if (! c.separateChannels && ! c.sideStage)
        {
            c.jointConvolver.processBlock(block.frames, block.frames, count);
            return;
        }
        if (! c.separateChannels)
            c.jointConvolver.processBlock(block.frames, block.frames, count);
        // The channels are split into plain arrays because the separate and side convolvers each
        // take one channel of doubles.
        double left[SampleBlock<T>::kCapacity], right[SampleBlock<T>::kCapacity];
        for (int i = 0; i < count; ++i)
        {
            left[i] = block[i].left();
            right[i] = block[i].right();
        }
        if (c.separateChannels)
        {
            c.leftConvolver.processBlock(left, left, count);
            c.rightConvolver.processBlock(right, right, count);
        }
        if (! c.sideStage)
        {
            for (int i = 0; i < count; ++i)
                block[i] = S_Sample(left[i], right[i]);
            return;
        }
        // Mid/side in place of left/right: the side through its convolver, the mid delayed alike.
        for (int i = 0; i < count; ++i)
        {
            const double l = left[i], r = right[i];
            left[i] = (l + r) * 0.5;
            right[i] = (l - r) * 0.5;
        }
        // The mid half goes through midDelay while the side half goes through the side convolver.
        c.midDelay.processInPlace(left, count);
        c.sideConvolver.processBlock(right, right, count);
        for (int i = 0; i < count; ++i)
            block[i] = S_Sample(left[i] + right[i], left[i] - right[i]);
    }
}

template <typename T> void TessalyMEngine<T>::processCorrectedLive(SampleBlock<T>& block)
{
    processBlock(block);
    EngineCorrection<T>& c = correction;
    const int count = block.count;
    // For the double engine this branch is always taken, so the split path below is compiled for
    // S_Sample only. The branch runs the joint FIR over the whole block and returns.
    if (! c.separateChannels || std::is_same_v<T, double>)
    {
        if (c.useFft)
            c.jointConvolver.processBlock(block.frames, block.frames, count);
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
        {
            c.leftConvolver.processBlock(left, left, count);
            c.rightConvolver.processBlock(right, right, count);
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
        // The FFT side stage runs sample by sample through the side convolver, with the mid
        // passing through midDelay.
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
        // The side is filtered as a whole block before mid and side are turned back into left and
        // right.
        directConvolve(c.sideFir, side, side, count);
        for (int i = 0; i < count; ++i)
            block[i] = S_Sample(mid[i] + side[i], mid[i] - side[i]);
    }
}

template bool TessalyMEngine<double>::setCorrectionFftSize(uint32_t, const std::atomic<bool>*);
template bool TessalyMEngine<S_Sample>::setCorrectionFftSize(uint32_t, const std::atomic<bool>*);
template void TessalyMEngine<double>::processCorrected(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processCorrected(SampleBlock<S_Sample>&);
template void TessalyMEngine<double>::processCorrectedLive(SampleBlock<double>&);
template void TessalyMEngine<S_Sample>::processCorrectedLive(SampleBlock<S_Sample>&);
} // namespace orv
