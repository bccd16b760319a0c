#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "dsp/BandTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

// The threads of a processor around one DSP state, as the processor arranges them: the refresh
// thread refreshes the active engine object under its own lock; the audio thread processes under
// the callback lock and refreshes before large blocks; the parameter dispatch writes the object
// setters, and the DSP-level setters when it gets the callback lock; the message thread brings
// the edit coefficients up to date and evaluates the edit engine for the display. Whatever the
// interleaving, the engine that runs in the end carries the last values set.
TEST(DspRefreshThread, RefreshAudioAndSettersThroughTheHolder)
{
    for (uint32_t quality : { kQualityLive, kQualityPrecise })
    {
        auto dsp = std::make_unique<TessalyMDsp>();
        dsp->stereo.quality = dsp->mono.quality = quality;
        const uint32_t mixed = quality == kQualityLive ? 0 : 3;
        dsp->stereo.mixedPhaseMode = dsp->mono.mixedPhaseMode = mixed;
        dsp->stereo.mixedPhase.setMixedMode(mixed);
        dsp->fixedLatency = false;
        std::mutex refreshLock;
        std::mutex callbackLock;
        {
            std::lock_guard<std::mutex> lock(refreshLock);
            dsp->prepare(48000.0);
            dsp->reset();
        }
        TessalyMLive<S_Sample>* object = dsp->stereo.activeObject();
        ASSERT_NE(object, nullptr);
        const double engineRate = 48000.0 * dsp->stereo.oversamplingFactor;
        object->setBandEnabled(0, true);

        std::atomic<bool> stop{ false };
        std::thread refresher([&] {
            while (! stop.load())
            {
                std::lock_guard<std::mutex> lock(refreshLock);
                dsp->refreshActiveObject();
            }
        });
        std::thread audio([&] {
            SampleBlock<S_Sample> b;
            uint32_t k = 0;
            while (! stop.load())
            {
                std::lock_guard<std::mutex> lock(callbackLock);
                b.count = 32;
                for (int i = 0; i < 32; ++i)
                    b[i] = S_Sample(((k++ % 97) - 48) / 96.0);
                if ((k & 0x3ff) < 32)
                    dsp->refreshActiveObject();
                dsp->processBlock(b, false, 0);
            }
        });
        std::thread display([&] {
            ResponseGrid grid;
            const double f[] = { 100.0, 1000.0, 10000.0 };
            computeResponsePoints(grid, f, 3, engineRate);
            Response l, r, s;
            while (! stop.load())
            {
                std::lock_guard<std::mutex> lock(callbackLock);
                dsp->refreshEditCoefficients();
                std::lock_guard<RecursivePiMutex> params(object->paramMutex);
                object->editEngine.getChannelResponses(grid, l, r, s, nullptr, nullptr, false, false,
                                                       object->editEngine.analogResponse != 0, false);
            }
        });

        double lastGain = 1.0;
        for (int step = 0; step < 150; ++step)
        {
            lastGain = 1.0 + 0.01 * double(step % 37);
            object->setBand(0, bandtest::design(0, 2, (500.0 + step) / engineRate, lastGain, 1.0, 1.0));
            if (callbackLock.try_lock())
            {
                dsp->setLowNonlinearity(step % 3 != 0, 1, 0.01 * step, 100.0 + step);
                dsp->setHighNonlinearity(true, 1, 0.5, 3000.0);
                callbackLock.unlock();
            }
            if (step % 30 == 0)
                std::this_thread::yield();
        }
        while (object->isDirty())
            std::this_thread::yield();
        stop.store(true);
        refresher.join();
        audio.join();
        display.join();

        // Past any crossfade still running, the last hand-off is taken.
        SampleBlock<S_Sample> b;
        for (int round = 0; round < 400; ++round)
        {
            b.count = 32;
            for (int i = 0; i < 32; ++i)
                b[i] = S_Sample(0.0);
            dsp->processBlock(b, false, 0);
        }
        EXPECT_DOUBLE_EQ(object->audioEngine.unitD.gain[0], lastGain) << quality;
        EXPECT_FALSE(object->isReady()) << quality;
    }
}
