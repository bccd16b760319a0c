// Steady-state processing must not allocate. Counts the allocations and frees of the thread
// that runs the audio callback (the C allocator and operator new alike).

#include <gtest/gtest.h>

#include "ProductTestSupport.h"
#include "common/AllocationCounter.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

TEST(ProductNoAllocation, SteadyStateCallbacksAllocateNothing)
{
    // Each case sets a quality, a Mixed Phase value, a channel count and a block size.
    struct Case
    {
        int quality, mixedPhase, channels, block;
    };
    // The cases cover qualities 0 to 3, Mixed Phase 3, a 2048-frame block, and mono at 512 and
    // 1024 frames.
    const Case cases[] = { { 0, 0, 2, 512 }, { 1, 0, 2, 512 },  { 2, 0, 2, 512 }, { 3, 0, 2, 512 },
                           { 0, 3, 2, 512 }, { 3, 0, 2, 2048 }, { 0, 0, 1, 512 }, { 3, 0, 1, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " mixed " << c.mixedPhase << " channels "
                                        << c.channels << " block " << c.block);
        OrvanelTessalyMAudioProcessor p;
        // Bands 1 to 6 are switched on, even bands at +4 dB and odd bands at -3 dB.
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
        // A 0.3-amplitude sine whose phase carries on across blocks through offset. Each channel
        // is shifted by its own index, so the two sides differ.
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

        // Counting starts only after the 40 settling blocks. The next 50 callbacks must add no
        // allocation or free on this thread.
        const long before = orvtest::threadAllocationCount();
        for (int i = 0; i < 50; ++i)
        {
            fill(i * c.block);
            p.processBlock(buffer, midi);
        }
        EXPECT_EQ(orvtest::threadAllocationCount() - before, 0);
    }
}
