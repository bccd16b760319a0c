// Setters and evaluations that the audio thread can reach must not allocate. Counts every
// allocation of this test program through a replaced global operator new.

#include <gtest/gtest.h>

#include "common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "dsp/BandTestSupport.h"
#include "dsp/DspChainTestSupport.h"
#include "dsp/FilterTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

using namespace filtertest;

TEST(AudioThreadPaths, DesignAndEvaluationDoNotAllocate)
{
    auto stereo = makeStereoEngine(48000.0);
    auto mono = makeMonoEngine(48000.0);
    std::vector<double> f(147);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 20.0 * std::pow(1000.0, double(i) / 146.0);
    ResponseGrid grid;
    computeResponsePoints(grid, f.data(), int(f.size()), 48000.0);
    Response left(147), right(147), side(147), preLeft(147), preRight(147);

    const long before = orvtest::allocationCount();
    for (auto* e : { static_cast<TessalyMEngineBase*>(stereo.get()), static_cast<TessalyMEngineBase*>(mono.get()) })
        for (int b = 0; b < 6; ++b)
        {
            e->bandEnableMask |= 1u << b;
            e->setBand(b, b % 2, 2, 0.01 * (b + 1), 1.5, 1.2, 1.9, 2.0);
        }
    stereo->autoGainOn = mono->autoGainOn = 1;
    stereo->sideAutoGainOn = 1;
    stereo->centerFade.off = mono->centerFade.off = 0;
    for (int type = 0; type < 3; ++type)
    {
        stereo->center.design(type, 1.5);
        mono->center.design(type, 0.7);
    }
    for (uint32_t slope = 0; slope < 4; ++slope)
    {
        stereo->setHighPass(slope, 1, true, 0.002, 0.004);
        mono->setHighPass(slope, 1, false, 0.002, 0.0);
        stereo->lowPass.design(slope, 0.2, 48000.0);
        mono->lowPass.design(slope, 0.2, 48000.0);
    }
    stereo->lowPassOn = mono->lowPassOn = 1;
    stereo->updateAutoGain();
    mono->updateAutoGain();
    stereo->getChannelResponses(grid, left, right, side, &preLeft, &preRight, false, false, false, true);
    stereo->getResponse(grid, left, nullptr, false, true);
    mono->getResponse(grid, left, &preLeft, false, false);
    const long during = orvtest::allocationCount() - before;
    EXPECT_EQ(during, 0);
    // The counter sees allocations at all. The allocator is called directly: an optimiser may
    // leave out the allocation of a new-expression whose object never escapes (clang does).
    void* probe = ::operator new(sizeof(int));
    EXPECT_GT(orvtest::allocationCount() - before, during);
    ::operator delete(probe);
}

namespace
{
// A parameter change as the dispatch makes it on the audio thread: into the running engine
// object when there is one, else into the bare engine.
template <typename T> void changeParameters(TessalyMDspHolder<T>& holder, int step)
{
    const double f = 0.01 + 0.001 * step;
    const double gain = 1.0 + 0.25 * step;
    if (TessalyMLive<T>* object = holder.activeObject())
    {
        object->setBandEnabled(step % 6, true);
        object->setBand(step % 6, bandtest::design(step % 2, step % 5, f, gain, 1.0 + 0.1 * step, 1.2));
        object->setCenterFilter(step % 3, 1, 1.3);
        object->setLowPass(uint32_t(step % 4), true, 0.3);
        object->setHighPass(uint32_t(step % 4), 2, true, 0.001, 0.002);
        object->setAutoGain(true, step % 2 == 0);
    }
    else
    {
        TessalyMEngine<T>& e = holder.engine;
        e.bandEnableMask |= uint64_t(1) << (step % 6);
        e.setBand(step % 6, step % 2, step % 5, f, gain, gain, gain, 1.0);
        e.centerFade.off = 0;
        e.center.design(step % 3, 1.3);
        e.setHighPass(uint32_t(step % 4), 2, true, 0.001, 0.002);
        e.autoGainOn = 1;
        e.updateAutoGain();
    }
}
} // namespace

// Every quality and Mixed Phase mode, on the stereo and on the mono chain: steady processing,
// parameter and channel-mode changes, the refresh that large blocks run on the audio thread, and the hand-over
// with its crossfade allocate nothing once preparation and reset are done.
TEST(AudioThreadPaths, ProcessingRefreshAndHandOverDoNotAllocate)
{
    struct Config
    {
        uint32_t quality, mixedPhase, mode;
    };
    const Config configs[] = { { kQualityPrecise, 0, kModeStereo }, { kQualityPrecise, 3, kModeStereo },
                               { kQualityInsane, 1, kModeStereo },  { kQualityInsane, 2, kModeSumDiff },
                               { kQualityEco, 0, kModeStereo },     { kQualityLive, 0, kModeStereo },
                               { kQualityLive, 0, kModeMono },      { kQualityPrecise, 3, kModeSum } };
    for (double rate : { 44100.0, 96000.0 })
        for (const Config& c : configs)
        {
            auto dsp = chaintest::makeDsp(rate, c.quality, true, c.mixedPhase, c.mode);

            SampleBlock<S_Sample> block;
            uint32_t k = 0;
            auto runBlocks = [&](int count) {
                for (int n = 0; n < count; ++n)
                {
                    block.count = 32;
                    for (int i = 0; i < 32; ++i, ++k)
                        block[i] = S_Sample(((k * 7919u) % 201u) / 400.0 - 0.25, ((k * 104729u) % 199u) / 400.0 - 0.25);
                    dsp->processBlock(block, false, 2);
                }
            };

            const long before = orvtest::allocationCount();
            runBlocks(50);
            for (int step = 1; step <= 3; ++step)
            {
                if (dsp->stereoChainActive())
                    changeParameters(dsp->stereo, step);
                else
                    changeParameters(dsp->mono, step);
                dsp->setLowNonlinearity(true, step % 2, 0.5, 120.0);
                dsp->setHighNonlinearity(true, 1, 0.5, 3000.0);
                // Entering or leaving SumDiff redesigns the engine objects' side units.
                dsp->setChannelMode(step == 2 ? kModeSumDiff : c.mode);
                dsp->refreshActiveObject();
                // Past the hand-over crossfade at every engine rate.
                runBlocks(150);
            }
            EXPECT_EQ(orvtest::allocationCount() - before, 0)
                << rate << " quality " << c.quality << " mixed " << c.mixedPhase << " mode " << c.mode;
        }
}
