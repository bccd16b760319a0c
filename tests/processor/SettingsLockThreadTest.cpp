// The audio thread and the engine objects' settings: another thread (a refresh copying them, a
// response copy) may hold them for a while, and a block must never wait for that. Each case holds
// the settings on the test's thread for as long as it takes one block on an audio thread of its
// own to come back; the block must come back while they are still held, with a deadline no
// working block comes near. What the block could not apply is applied by a later one.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "ProductTestSupport.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

namespace
{
// A working block takes well under a millisecond; a block that waits for the lock takes as long
// as the lock is held, which is until this deadline has passed.
constexpr int kBlockDeadlineMs = 5000;

enum class Held
{
    activeObject,    // the object the parameters go to
    stereoLive,      // the stereo chain's Live object, whichever chain is active
    stereoMixedPhase // the stereo chain's Mixed Phase object, idle in a Live chain
};

orv::RecursivePiMutex& settingsOf(OrvanelTessalyMAudioProcessor& p, Held held)
{
    orv::TessalyMDsp& dsp = p.getDsp();
    switch (held)
    {
        case Held::stereoLive: return dsp.stereo.live.paramMutex;
        case Held::stereoMixedPhase: return dsp.stereo.mixedPhase.paramMutex;
        default: break;
    }
    if (dsp.stereoChainActive())
        return dsp.stereo.activeObject()->paramMutex;
    return dsp.mono.activeObject()->paramMutex;
}
} // namespace

// A band's gain, or the channel mode, written while the settings are held: in Live and Mixed
// Phase, on a stereo and a mono bus, in real time and offline (where the blocks also refresh the
// engine object themselves), and a channel-mode change that moves the dispatch to the stereo
// chain or touches the stereo chain's idle object.
TEST(SettingsLockThread, ABlockNeverWaitsForHeldEngineSettings)
{
    struct Case
    {
        const char* name;
        int quality, mixedPhase, channels, block;
        bool offline;
        int mode;
        Held held;
        int index; // what is written while the settings are held
        double value;
    };
    const int gain2 = EqParam::bandIndex(2, EqParam::bandGain);
    const Case cases[] = {
        { "Live", 3, 0, 2, 64, false, orv::kModeStereo, Held::activeObject, gain2, 6.0 },
        { "Precise with Mixed Phase", 0, 1, 2, 64, false, orv::kModeStereo, Held::activeObject, gain2, 6.0 },
        { "Live on a mono bus", 3, 0, 1, 64, false, orv::kModeStereo, Held::activeObject, gain2, 6.0 },
        { "Live offline, large blocks", 3, 0, 2, 1024, true, orv::kModeStereo, Held::activeObject, gain2, 6.0 },
        { "Live, Mono to SumDiff", 3, 0, 2, 64, false, orv::kModeMono, Held::stereoLive, EqParam::channelParam,
          orv::kModeSumDiff },
        { "Live, Stereo to SumDiff", 3, 0, 2, 64, false, orv::kModeStereo, Held::stereoMixedPhase,
          EqParam::channelParam, orv::kModeSumDiff },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
        setValue(*p, EqParam::qualityParam, c.quality);
        setValue(*p, EqParam::mixedPhaseParam, c.mixedPhase);
        setValue(*p, EqParam::channelParam, c.mode);
        setValue(*p, EqParam::bandIndex(2, EqParam::bandOn), 1.0);
        p->setBusesLayout(layoutOf(c.channels));
        p->setNonRealtime(c.offline);
        p->setRateAndBufferSizeDetails(48000.0, c.block);
        p->prepareToPlay(48000.0, c.block);

        juce::AudioBuffer<double> buffer(c.channels, c.block);
        auto playBlock = [&] {
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.block; ++i)
                    buffer.setSample(ch, i, 0.1 * std::sin(0.05 * i));
            const juce::ScopedLock callback(p->getCallbackLock());
            process(*p, buffer);
        };
        for (int i = 0; i < 8; ++i)
            playBlock();
        orv::RecursivePiMutex& settings = settingsOf(*p, c.held);

        setValue(*p, c.index, c.value);
        {
            std::unique_lock<orv::RecursivePiMutex> hold(settings);
            juce::WaitableEvent played;
            std::thread audio([&] {
                playBlock();
                played.signal();
            });
            const bool inTime = played.wait(kBlockDeadlineMs);
            hold.unlock();
            audio.join();
            EXPECT_TRUE(inTime) << "the block waited for the engine object's settings";
        }

        // Nothing is lost: the next blocks apply what that one could not.
        for (int i = 0; i < 4; ++i)
            playBlock();
        EXPECT_FALSE(p->getParamManager().getParameter(c.index).hasChangeFlags(orv::ChangeFlags::engine));
        orv::TessalyMDsp& dsp = p->getDsp();
        if (c.index == EqParam::channelParam)
        {
            EXPECT_EQ(dsp.channelMode.load(), (uint32_t) c.value);
            std::lock_guard<orv::RecursivePiMutex> lock(dsp.stereo.live.paramMutex);
            EXPECT_EQ(dsp.stereo.live.editEngine.sumDiffMode, 1);
        }
        else
        {
            auto gainOf = [](auto* object) { return object->pendingParams.bands[1].gain; };
            const double gain =
                dsp.stereoChainActive() ? gainOf(dsp.stereo.activeObject()) : gainOf(dsp.mono.activeObject());
            EXPECT_NEAR(gain, std::pow(10.0, c.value / 20.0), 1e-9);
        }
    }
}
