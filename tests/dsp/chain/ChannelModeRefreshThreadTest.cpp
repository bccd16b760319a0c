// The refresh thread against the rest of the processor's threads: channel mode and bus width
// changing while it refreshes, an audio-thread refresh that never waits for a running design,
// and a design that gives up between its steps when asked to stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/BandTestSupport.h"
#include "dsp/DspChainTestSupport.h"
#include "dsp/SignalTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

namespace
{
// A Live object whose correction design can be held at its start (to overlap two refreshes
// deterministically) or can raise a stop request while it runs.
class GatedLive : public TessalyMLive<S_Sample>
{
public:
    GatedLive() : TessalyMLive<S_Sample>(1, 0.0029) {}

    void designCorrection(TessalyMEngine<S_Sample>& e) override
    {
        if (hold.load())
        {
            entered.store(true);
            while (! release.load())
                std::this_thread::yield();
        }
        if (stopDuringDesign != nullptr)
            stopDuringDesign->store(true);
        TessalyMLive<S_Sample>::designCorrection(e);
    }

    std::atomic<bool> hold{ false };
    std::atomic<bool> entered{ false };
    std::atomic<bool> release{ false };
    std::atomic<bool>* stopDuringDesign = nullptr;
};

double bandGain(const TessalyMEngine<S_Sample>& e) { return e.unitD.gain[0]; }

// Holds a lock on a thread of its own, as a refresh copying the settings would, until released
// or for at most five seconds: far longer than any call that does not wait for it takes.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(RecursivePiMutex& m)
        : holder([this, &m] {
              std::lock_guard<RecursivePiMutex> hold(m);
              std::unique_lock<std::mutex> lock(gate);
              held = true;
              changed.notify_all();
              if (! changed.wait_for(lock, std::chrono::seconds(5), [this] { return released; }))
                  gaveUp = true;
          })
    {
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [this] { return held; });
    }
    ~HeldElsewhere() { release(); }

    // False once the holder let go on its own: whatever returned only then had waited for it.
    bool stillHeld()
    {
        std::lock_guard<std::mutex> lock(gate);
        return ! gaveUp;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(gate);
            released = true;
        }
        changed.notify_all();
        if (holder.joinable())
            holder.join();
    }

private:
    std::mutex gate;
    std::condition_variable changed;
    bool held = false, released = false, gaveUp = false;
    std::thread holder;
};

// The side's gain at `hz` through the running stereo chain, measured from an impulse once the
// engine object's pending change has been handed over and its crossfade is over.
double sideGainDb(TessalyMDsp& dsp, double hz)
{
    dsp.refreshActiveObject();
    const size_t settle = 2400, length = 8192;
    std::vector<double> response;
    SampleBlock<S_Sample> block;
    for (size_t at = 0; at < settle + length; at += 32)
    {
        block.count = 32;
        for (int i = 0; i < 32; ++i)
            block[i] = at + size_t(i) == settle ? S_Sample(1.0, -1.0) : S_Sample(0.0);
        dsp.processBlock(block, false, 0);
        if (at >= settle)
            for (int i = 0; i < 32; ++i)
                response.push_back((block[i].left() - block[i].right()) * 0.5);
    }
    return signaltest::toDb(std::abs(signaltest::dftAt(response, hz, 48000.0)));
}
} // namespace

// A channel-mode change on the audio thread while another thread holds an engine object's
// settings, the running object's or the idle one's: the change returns at once, so do the
// blocks and the audio thread's own refresh after it, and once the settings are free the next
// refresh gives the running engine the SumDiff side (the band's width alone: -7 dB, where
// Stereo gives gain and width together: -1 dB).
TEST(ChannelModeRefreshThread, HeldSettingsHoldUpNoModeChangeAndTheModeStillArrives)
{
    struct Case
    {
        const char* name;
        uint32_t quality, mixedPhase;
        bool holdIdle;
    };
    const Case cases[] = { { "Live", kQualityLive, 0, false },
                           { "Precise Pan+Width", kQualityPrecise, 3, false },
                           { "Live, the idle Mixed Phase object held", kQualityLive, 0, true } };
    const double bandHz = 1000.0, widthDb = -7.0, gainDb = 6.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto dsp = chaintest::makeDsp(48000.0, c.quality, false, c.mixedPhase, kModeStereo);
        TessalyMLive<S_Sample>* object = dsp->stereo.activeObject();
        ASSERT_NE(object, nullptr);
        const double engineRate = 48000.0 * dsp->stereo.oversamplingFactor;
        dsp->stereo.setBandEnabled(0, true);
        dsp->stereo.setBand(0, bandtest::design(0, 2, bandHz / engineRate, std::pow(10.0, gainDb / 20.0),
                                                std::pow(10.0, widthDb / 20.0), 1.0));
        EXPECT_NEAR(sideGainDb(*dsp, bandHz), gainDb + widthDb, 0.1);

        TessalyMLive<S_Sample>& held =
            c.holdIdle ? static_cast<TessalyMLive<S_Sample>&>(dsp->stereo.mixedPhase) : *object;
        HeldElsewhere settings(held.paramMutex);
        dsp->setChannelMode(kModeSumDiff);
        EXPECT_TRUE(settings.stillHeld()) << "the mode change waited for the settings";
        SampleBlock<S_Sample> block;
        for (int i = 0; i < 4; ++i)
        {
            block.count = 32;
            for (int k = 0; k < 32; ++k)
                block[k] = S_Sample(0.0);
            dsp->processBlock(block, false, 0);
            dsp->refreshActiveObject();
        }
        EXPECT_TRUE(settings.stillHeld()) << "a block or the audio thread's refresh waited for the settings";
        settings.release();

        // Mixed Phase's truncated phase-only FIR leaves a few hundredths of a dB of ripple.
        EXPECT_NEAR(sideGainDb(*dsp, bandHz), widthDb, 0.1);
    }
}

// The processor's threads around one DSP state: the dispatch switches the channel mode through
// all seven and the bus between mono and stereo under the callback lock, the audio thread
// processes under it (mono bus: the one-channel chain directly), and the "eq" thread refreshes
// the active chain's engine object all the while. In the end the stereo engine that runs has the
// SumDiff side the last band and mode call for.
TEST(ChannelModeRefreshThread, ModeAndBusWidthChangeWhileTheEqThreadRefreshes)
{
    for (uint32_t mixedPhase : { 0u, 3u })
    {
        const uint32_t quality = mixedPhase == 0 ? kQualityLive : kQualityPrecise;
        auto dsp = chaintest::makeDsp(48000.0, quality, false, mixedPhase, kModeStereo);
        TessalyMLive<S_Sample>* object = dsp->stereo.activeObject();
        ASSERT_NE(object, nullptr);
        object->setBandEnabled(0, true);
        std::mutex refreshLock, callbackLock;
        std::atomic<bool> busMono{ false }, stop{ false };

        std::thread eq([&] {
            while (! stop.load())
            {
                std::lock_guard<std::mutex> lock(refreshLock);
                dsp->refreshActiveObject();
            }
        });
        std::thread audio([&] {
            SampleBlock<S_Sample> stereoBlock;
            SampleBlock<double> monoBlock;
            uint32_t k = 0;
            while (! stop.load())
            {
                std::lock_guard<std::mutex> lock(callbackLock);
                if (busMono.load())
                {
                    dsp->monoInput.store(true);
                    monoBlock.count = 32;
                    for (int i = 0; i < 32; ++i)
                        monoBlock[i] = ((k++ % 89) - 44) / 88.0;
                    dsp->mono.processBlock(monoBlock, false, 0);
                }
                else
                {
                    stereoBlock.count = 32;
                    for (int i = 0; i < 32; ++i)
                        stereoBlock[i] = S_Sample(((k++ % 97) - 48) / 96.0, 0.1);
                    dsp->processBlock(stereoBlock, false, 0);
                }
                // Now and then a large host block: the audio thread refreshes too.
                if ((k & 0x7ff) < 32)
                    dsp->refreshActiveObject();
            }
        });

        const double engineRate = 48000.0 * dsp->stereo.oversamplingFactor;
        double gain = 1.0, width = 1.0;
        for (int step = 0; step < 400; ++step)
        {
            std::lock_guard<std::mutex> lock(callbackLock);
            dsp->setChannelMode(uint32_t(step % 7));
            if (step % 5 == 0)
                busMono.store(! busMono.load());
            gain = 1.0 + 0.01 * double(step % 23);
            width = 0.5 + 0.01 * double(step % 31);
            object->setBand(0, bandtest::design(0, 2, 1000.0 / engineRate, gain, width, 1.0));
        }
        {
            std::lock_guard<std::mutex> lock(callbackLock);
            busMono.store(false);
            dsp->monoInput.store(false);
            dsp->setChannelMode(kModeSumDiff);
        }
        while (object->isDirty())
            std::this_thread::yield();
        stop.store(true);
        eq.join();
        audio.join();

        dsp->refreshActiveObject();
        SampleBlock<S_Sample> b;
        for (int round = 0; round < 400; ++round)
        {
            b.count = 32;
            for (int i = 0; i < 32; ++i)
                b[i] = S_Sample(0.0);
            dsp->processBlock(b, false, 0);
        }
        EXPECT_DOUBLE_EQ(bandGain(object->audioEngine), gain) << mixedPhase;
        EXPECT_NEAR(object->audioEngine.unitC.gain[0], width / gain, 1e-12) << mixedPhase;
        EXPECT_TRUE(dsp->stereoChainActive());
    }
}

// A refresh from the audio thread while the "eq" thread is inside a design returns at once: the
// running design hands its engine over, and a change it did not copy stays pending for the next
// refresh instead of being lost.
TEST(ChannelModeRefreshThread, AudioThreadRefreshNeverWaitsForARunningDesign)
{
    GatedLive object;
    object.setSampleRate(48000.0);
    object.reset();
    object.setBandEnabled(0, true);
    object.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 1.0, 1.0));

    object.hold.store(true);
    std::thread eq([&] { object.refresh(); });
    while (! object.entered.load())
        std::this_thread::yield();
    object.setBand(0, bandtest::design(0, 2, 0.02, 3.0, 1.0, 1.0));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(object.tryRefresh());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 100);
    EXPECT_TRUE(object.isDirty());

    object.hold.store(false);
    object.release.store(true);
    eq.join();
    EXPECT_TRUE(object.isReady());
    EXPECT_DOUBLE_EQ(bandGain(object.handoffEngine), 2.0);

    EXPECT_TRUE(object.tryRefresh());
    EXPECT_DOUBLE_EQ(bandGain(object.handoffEngine), 3.0);
    EXPECT_FALSE(object.isDirty());
}

// Teardown asks the refresh to stop: a design in progress gives up at its next step without
// handing anything over and leaves the change pending; the DSP state refreshes nothing more once
// stopping. Without the request the same refresh completes.
TEST(ChannelModeRefreshThread, StopRequestEndsADesignBetweenSteps)
{
    GatedLive object;
    object.setSampleRate(48000.0);
    object.reset();
    object.setBandEnabled(0, true);
    object.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 1.0, 1.0));
    ASSERT_TRUE(object.tryRefresh());

    std::atomic<bool> stopRequest{ false };
    object.stopDuringDesign = &stopRequest;
    object.setBand(0, bandtest::design(0, 2, 0.02, 3.0, 1.0, 1.0));
    EXPECT_FALSE(object.tryRefresh(&stopRequest));
    EXPECT_TRUE(object.isDirty());
    EXPECT_DOUBLE_EQ(bandGain(object.handoffEngine), 2.0);

    object.stopDuringDesign = nullptr;
    stopRequest.store(false);
    EXPECT_TRUE(object.tryRefresh(&stopRequest));
    EXPECT_DOUBLE_EQ(bandGain(object.handoffEngine), 3.0);

    auto dsp = chaintest::makeDsp(48000.0, kQualityLive, false);
    dsp->stereo.live.setBand(0, bandtest::design(0, 2, 0.02, 2.0, 1.0, 1.0));
    dsp->stopRefreshing();
    dsp->refreshActiveObject();
    EXPECT_TRUE(dsp->stereo.live.isDirty());
}
