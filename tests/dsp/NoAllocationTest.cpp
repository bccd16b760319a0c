// Setters and evaluations that the audio thread can reach must not allocate. Counts every
// allocation of this test program through a replaced global operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FilterTestSupport.h"

namespace
{
// Relaxed order is enough: only the totals read before and after the measured steps matter.
std::atomic<long> allocationCount{0};
}

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, so this operator new does not return null for
    // it; a failed malloc throws as the standard new does.
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// GCC cannot see that these pair with the replacement above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form ignores the size and frees just as the unsized one does.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace filtertest;

TEST(AudioThreadPaths, DesignAndEvaluationDoNotAllocate)
{
    auto stereo = makeStereoEngine(48000.0);
    auto mono = makeMonoEngine(48000.0);
    std::vector<double> f(147);
    // 147 frequencies spaced evenly on a log scale, from 20 Hz (i = 0) to 20 kHz (i = 146, 20 ×
    // 1000).
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 20.0 * std::pow(1000.0, double(i) / 146.0);
    ResponseGrid grid;
    computeResponsePoints(grid, f.data(), int(f.size()), 48000.0);
    Response left(147), right(147), side(147), preLeft(147), preRight(147);

    // Taken after the engines, the grid and the five responses were made, so only the steps below
    // are counted.
    const long before = allocationCount.load();
    for (auto* e : {static_cast<TessalyMEngineBase*>(stereo.get()), static_cast<TessalyMEngineBase*>(mono.get())})
        for (int b = 0; b < 6; ++b)
        {
            e->bandEnableMask |= 1u << b;
            // The frequency is 0.01 × (b + 1) of the rate: 480 Hz for band 0 up to 2880 Hz for
            // band 5 at 48 kHz.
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
    const long during = allocationCount.load() - before;
    EXPECT_EQ(during, 0);
    // The counter sees allocations at all.
    auto probe = std::make_unique<int>(1);
    EXPECT_GT(allocationCount.load() - before, during);
}
