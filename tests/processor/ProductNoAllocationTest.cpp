// Steady-state processing must not allocate. Counts the allocations of the thread that runs
// the audio callback through a replaced global operator new (the only one in this program).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ProductTestSupport.h"

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> counted{ 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (countingThisThread)
        counted.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace producttest;
namespace EqParam = orv::EqParam;

TEST(ProductNoAllocation, SteadyStateCallbacksAllocateNothing)
{
    struct Case
    {
        int quality, mixedPhase, channels, block;
    };
    const Case cases[] = { { 0, 0, 2, 512 }, { 1, 0, 2, 512 },  { 2, 0, 2, 512 }, { 3, 0, 2, 512 },
                           { 0, 3, 2, 512 }, { 3, 0, 2, 2048 }, { 0, 0, 1, 512 }, { 3, 0, 1, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " mixed " << c.mixedPhase << " channels "
                                        << c.channels << " block " << c.block);
        OrvanelTessalyMAudioProcessor p;
        for (int band = 1; band <= 6; ++band)
        {
            setValue(p, EqParam::bandIndex(band, EqParam::bandOn), 1.0);
            setValue(p, EqParam::bandIndex(band, EqParam::bandGain), band % 2 == 0 ? 4.0 : -3.0);
        }
        setValue(p, EqParam::qualityParam, c.quality);
        setValue(p, EqParam::mixedPhaseParam, c.mixedPhase);
        p.setBusesLayout(layoutOf(c.channels));
        p.setRateAndBufferSizeDetails(48000.0, c.block);
        p.prepareToPlay(48000.0, c.block);

        juce::AudioBuffer<float> buffer(c.channels, c.block);
        juce::MidiBuffer midi;
        auto fill = [&buffer](int offset) {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i, 0.3f * std::sin(0.01f * float(offset + i) + float(ch)));
        };
        // Settle: pending changes applied, engine objects refreshed and handed over.
        for (int i = 0; i < 40; ++i)
        {
            fill(i * c.block);
            p.processBlock(buffer, midi);
        }

        counted = 0;
        countingThisThread = true;
        for (int i = 0; i < 50; ++i)
        {
            fill(i * c.block);
            p.processBlock(buffer, midi);
        }
        countingThisThread = false;
        EXPECT_EQ(counted.load(), 0);
    }
}
