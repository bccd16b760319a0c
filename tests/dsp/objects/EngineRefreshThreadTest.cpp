#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/BandTestSupport.h"
#include "dsp/objects/TessalyMLive.h"
#include "dsp/objects/TessalyMMixedPhase.h"

using namespace orv;

// The refresh thread, the audio thread (which also refreshes, as for large blocks) and the
// parameter setters meet on one object; whatever the interleaving, the running engine ends at
// the last values set.
TEST(EngineRefreshThread, ConcurrentRefreshesHandOverTheNewestDesign)
{
    TessalyMMixedPhase<S_Sample> object;
    object.setMixedMode(3);
    object.setSampleRate(48000.0);
    object.reset();
    object.setBandEnabled(0, true);

    std::atomic<bool> stop{ false };
    std::thread refresher([&] {
        while (! stop.load())
            object.refresh();
    });
    std::thread audio([&] {
        SampleBlock<S_Sample> b;
        b.count = 32;
        uint32_t k = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 32; ++i)
                b[i] = S_Sample(((k++ % 97) - 48) / 96.0);
            if ((k & 0x3ff) < 32)
                object.refresh();
            object.process(b);
        }
    });

    double lastGain = 1.0;
    for (int step = 0; step < 200; ++step)
    {
        lastGain = 1.0 + 0.01 * double(step % 37);
        object.setBand(0, bandtest::design(0, 2, 0.02 + 0.0001 * step, lastGain, 1.0 + 0.005 * step, 1.0));
        if (step % 50 == 0)
            std::this_thread::yield();
    }
    // Give both refreshers time to pick up the last change, then let the audio take it.
    while (object.isDirty())
        std::this_thread::yield();
    stop.store(true);
    refresher.join();
    audio.join();

    object.refresh();
    SampleBlock<S_Sample> b;
    b.count = 32;
    for (int i = 0; i < 32; ++i)
        b[i] = S_Sample(0.0);
    for (int round = 0; round < 200; ++round)
        object.process(b);
    EXPECT_DOUBLE_EQ(object.handoffEngine.unitD.gain[0], lastGain);
    EXPECT_DOUBLE_EQ(object.audioEngine.unitD.gain[0], lastGain);
    EXPECT_FALSE(object.isReady());
}
