#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "common/AudioThreadUsage.h"
#include "processor/TestProcessor.h"

namespace ChangeFlags = orv::ChangeFlags;
using orvtest::TestProcessor;

namespace
{
void raiseEngineBits(TestProcessor& p, int count)
{
    for (int i = 0; i < count; ++i)
        p.getParamManager().getParameter(i).setChangeFlags(ChangeFlags::engine);
}

int countEngineBits(TestProcessor& p)
{
    int n = 0;
    for (int i = 0; i < p.getParamManager().getNumParameters(); ++i)
        n += p.getParamManager().getParameter(i).hasChangeFlags(ChangeFlags::engine) ? 1 : 0;
    return n;
}

// Records what the framework's listeners hear, as a host wrapper would.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++displayUpdates;
        programChanged = programChanged || details.programChanged;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(-index - 1);
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
    int displayUpdates = 0;
    bool programChanged = false;
};
} // namespace

TEST(ParameterHandOver, PlayingHostAppliesAtMostOneChangePerChunkOfTheBlock)
{
    TestProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    p.settleEngine();
    raiseEngineBits(p, 40);

    p.flushParameterChangesToDsp();
    ASSERT_EQ(p.applied.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.applied[(size_t) i], i);
    EXPECT_EQ(countEngineBits(p), 24);

    // The rotating service picks up one parameter per chunk even when the flush is cut short.
    p.applied.clear();
    for (int chunk = 0; chunk < 81; ++chunk)
        p.serviceAfterChunk(32);
    EXPECT_EQ(p.applied.size(), 24u);
    EXPECT_EQ(countEngineBits(p), 0);
}

TEST(ParameterHandOver, EverythingIsAppliedWhenNotPlayingOrBlocksAreShort)
{
    struct Case
    {
        int blockSize;
        bool prepared;
    };
    for (const Case c : { Case{ 16, true }, Case{ 512, false } })
    {
        TestProcessor p;
        p.setRateAndBufferSizeDetails(48000.0, c.blockSize);
        if (c.prepared)
            p.prepareToPlay(48000.0, c.blockSize);
        p.settleEngine();
        raiseEngineBits(p, 40);
        p.flushParameterChangesToDsp();
        EXPECT_EQ(p.applied.size(), 40u) << c.blockSize;
        EXPECT_EQ(countEngineBits(p), 0);
    }
}

TEST(ParameterHandOver, LaterPassesPickUpBitsRaisedByEngineUpdatesButNeverAFourth)
{
    TestProcessor p;
    p.settleEngine();
    // One update that marks every parameter (as a new quality does).
    bool marked = false;
    p.onUpdate = [&](int index) {
        if (index == 80 && ! marked)
        {
            marked = true;
            for (int i = 0; i < 81; ++i)
                p.getParamManager().getParameter(i).setChangeFlags(ChangeFlags::engine);
        }
    };
    p.getParamManager().getParameter(80).setChangeFlags(ChangeFlags::engine);
    p.flushParameterChangesToDsp();
    EXPECT_EQ(countEngineBits(p), 0);
    EXPECT_EQ(p.applied.size(), 81u);

    // Each update marks the parameter before it: only three passes run.
    p.settleEngine();
    p.onUpdate = [&](int index) {
        if (index > 0)
            p.getParamManager().getParameter(index - 1).setChangeFlags(ChangeFlags::engine);
    };
    p.getParamManager().getParameter(10).setChangeFlags(ChangeFlags::engine);
    p.flushParameterChangesToDsp();
    EXPECT_EQ(p.applied, (std::vector<int>{ 10, 9, 8 }));
    EXPECT_TRUE(p.getParamManager().getParameter(7).hasChangeFlags(ChangeFlags::engine));
}

TEST(ParameterHandOver, ChunkCounterWrapsAndStartsAgainAtTheFirstParameter)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.settleEngine();
    raiseEngineBits(p, 81);
    // Bring the counter just below the limit in a few large steps, without applying anything.
    for (int i = 0; i < 81; ++i)
        p.getParamManager().getParameter(i).testAndClearChangeFlags(ChangeFlags::engine);
    p.serviceAfterChunk(999999990);
    ASSERT_EQ(p.getChunkSampleCounter(), 999999990);
    p.getParamManager().getParameter(0).setChangeFlags(ChangeFlags::engine);
    p.serviceAfterChunk(32);
    EXPECT_EQ(p.getChunkSampleCounter(), 0);
    EXPECT_EQ(p.applied, std::vector<int>{ 0 });
}

TEST(ParameterHandOver, EditorChangeWhileTheAudioThreadIsInABlockReachesTheEngineNextBlock)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.settleEngine();
    HostListener host;
    p.addListener(&host);
    const int gain = orv::EqParam::bandIndex(1, orv::EqParam::bandGain);

    juce::WaitableEvent inBlock, release;
    std::thread audio([&] {
        const juce::ScopedLock sl(p.getCallbackLock());
        inBlock.signal();
        release.wait(2000);
    });
    ASSERT_TRUE(inBlock.wait(2000));
    p.setParameterFromEditor(gain, 0.75f);
    EXPECT_TRUE(p.applied.empty());
    release.signal();
    audio.join();

    EXPECT_FLOAT_EQ(p.getParamManager().getParameter(gain).getNormalisedValue(), 0.75f);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].first, gain);
    EXPECT_FALSE(p.getParamManager().getParameter(gain).hasChangeFlags(ChangeFlags::host));
    EXPECT_TRUE(p.getParamManager().getParameter(gain).hasChangeFlags(ChangeFlags::engine));

    {
        const juce::ScopedLock sl(p.getCallbackLock());
        p.flushParameterChangesToDsp();
    }
    EXPECT_EQ(p.applied, std::vector<int>{ gain });

    // An index outside the list changes nothing and tells the host nothing.
    p.setParameterFromEditor(500, 0.5f);
    EXPECT_EQ(host.changes.size(), 1u);
    p.removeListener(&host);
}

// While blocks come, a value the window writes waits in its flag for the next block, and the
// window takes no lock for it; once the host stops calling, the window applies it at once.
TEST(ParameterHandOver, WindowWritesGoToTheNextBlockWhileBlocksComeAndAtOnceWhenTheyStop)
{
    TestProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);
    p.settleEngine();
    const int gain = orv::EqParam::bandIndex(1, orv::EqParam::bandGain);
    auto block = [&p] {
        const juce::ScopedLock sl(p.getCallbackLock());
        p.applyChangesAtBlockStart();
    };

    block();
    EXPECT_TRUE(p.areBlocksComing());
    p.setParameterFromEditor(gain, 0.75f);
    EXPECT_TRUE(p.applied.empty()) << "applied on the window's thread while blocks come";
    EXPECT_TRUE(p.getParamManager().getParameter(gain).hasChangeFlags(ChangeFlags::engine));
    block();
    EXPECT_EQ(p.applied, std::vector<int>{ gain });

    juce::Thread::sleep((int) TestProcessor::kBlocksGoneMs + 20);
    EXPECT_FALSE(p.areBlocksComing());
    p.setParameterFromEditor(gain, 0.25f);
    EXPECT_EQ(p.applied, (std::vector<int>{ gain, gain })) << "left flagged while no block comes";
    EXPECT_FALSE(p.getParamManager().getParameter(gain).hasChangeFlags(ChangeFlags::engine));

    // A new preparation starts without blocks.
    block();
    p.prepareToPlay(48000.0, 64);
    EXPECT_FALSE(p.areBlocksComing());
}

// What the window's thread may still do under the lock once a block waits for it: the rest of
// the one change in hand, microseconds of work with no wait in it. A design more, or a sleep or a
// wait for anything under the lock, is milliseconds of its own time, or a time it gave the
// processor up. A busy machine taking the processor away adds to neither.
// The address sanitizer's build runs the same work several times slower, and a loaded machine
// stretches that further (2.02 ms seen there); a sleep or a wait still shows as the waits counted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_HAND_OVER_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORV_HAND_OVER_TEST_ASAN)
constexpr double kOneChangeRestMs = 8.0;
#else
constexpr double kOneChangeRestMs = 2.0;
#endif

// The callback lock's futex word marks waiters in its top bit (a priority-inheriting mutex).
bool someoneWaitsFor(const juce::CriticalSection& lock)
{
    static_assert(sizeof(juce::CriticalSection) == sizeof(pthread_mutex_t), "a CriticalSection is a pthread mutex");
    const auto* mutex = reinterpret_cast<const pthread_mutex_t*>(&lock);
    return (__atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED) & (int) 0x80000000u) != 0;
}

// While no block comes the window applies its writes itself, but a host may call again at any
// moment: a block that arrives while a window write of many changes is applied waits for the
// one change in hand, not for the rest (nor for the window's thread being put aside by the
// machine's other work in the middle of them), and the rest is left to it.
TEST(ParameterHandOver, ABlockArrivingDuringAWindowWriteWaitsForOneChangeOnly)
{
    TestProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);
    p.settleEngine();
    ASSERT_FALSE(p.areBlocksComing());
    std::vector<std::pair<int, float>> changes;
    for (int band = 1; band <= orv::EqParam::numBands; ++band)
        changes.emplace_back(orv::EqParam::bandIndex(band, orv::EqParam::bandGain), 0.8f);

    std::thread block;
    std::atomic<int> appliedBeforeTheBlock{ -1 };
    bool blockWaited = false;
    std::atomic<int64_t> blockWaitNs{ 0 };
    orvtest::ThreadUsage holderAtTheWait;
    p.onUpdate = [&](int) {
        if (block.joinable())
            return;
        block = std::thread([&] {
            const auto cameNs = std::chrono::steady_clock::now();
            const juce::ScopedLock sl(p.getCallbackLock());
            blockWaitNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - cameNs).count();
            appliedBeforeTheBlock = (int) p.applied.size();
            p.applyChangesAtBlockStart();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (! (blockWaited = someoneWaitsFor(p.getCallbackLock())) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        holderAtTheWait = orvtest::ThreadUsage::now();
    };
    p.setParametersFromEditor(changes);
    // From the block's arrival to the write's return: the rest of the change, the lock let go,
    // the next try finding it taken.
    const auto holderAtTheReturn = orvtest::ThreadUsage::now();
    block.join();
    p.onUpdate = nullptr;
    ASSERT_TRUE(blockWaited) << "the block never came to the lock";
    EXPECT_EQ(appliedBeforeTheBlock.load(), 1) << "changes applied under the lock a block waited for";
    // The wait itself, in what the holder did while the block waited (the wall clock on a busy
    // machine also counts the times either thread stood ready while others ran).
    const double restMs = 1.0e-6 * (double) (holderAtTheReturn.cpuNs - holderAtTheWait.cpuNs);
    const long restWaits = holderAtTheReturn.voluntarySwitches - holderAtTheWait.voluntarySwitches;
    std::cout << "[hand-over] the block waited " << 1.0e-6 * (double) blockWaitNs.load() << " ms, the holder worked "
              << restMs << " ms and waited " << restWaits << " times meanwhile" << std::endl;
    EXPECT_LT(restMs, kOneChangeRestMs) << "the block waited for more work than the change in hand";
    EXPECT_EQ(restWaits, 0) << "the holder waited for something while the block waited for it";
    // Nothing lost: what the window did not apply the next blocks do, each change once.
    for (int blocks = 0; blocks < 10 && countEngineBits(p) > 0; ++blocks)
    {
        const juce::ScopedLock sl(p.getCallbackLock());
        p.applyChangesAtBlockStart();
    }
    EXPECT_EQ(p.applied.size(), changes.size());
    EXPECT_EQ(countEngineBits(p), 0);
}

TEST(ParameterHandOver, ChangedParametersAreReportedOnceAndGesturesBracketDrags)
{
    TestProcessor p;
    p.settleEngine();
    HostListener host;
    p.addListener(&host);
    for (int i : { 3, 17, 60 })
        p.getParamManager().getParameter(i).setNormalisedValue(0.25f, true, ChangeFlags::allConsumers);

    p.sendChangedParametersToHost();
    ASSERT_EQ(host.changes.size(), 3u);
    EXPECT_EQ(host.changes[0].first, 3);
    EXPECT_EQ(host.changes[2].first, 60);
    for (int i = 0; i < 81; ++i)
        EXPECT_FALSE(p.getParamManager().getParameter(i).hasChangeFlags(ChangeFlags::host));
    p.sendChangedParametersToHost();
    EXPECT_EQ(host.changes.size(), 3u);

    p.beginParameterGesture(5);
    p.endParameterGesture(5);
    p.beginParameterGesture(81);
    EXPECT_EQ(host.gestures, (std::vector<int>{ 5, -6 }));

    p.notifyHostOfStateChange();
    EXPECT_EQ(host.displayUpdates, 1);
    p.removeListener(&host);
}

TEST(ParameterHandOver, FlushLeavesTheCallersFloatingPointModeAlone)
{
    TestProcessor p;
    p.settleEngine();
    // A preparation leaves flush-to-zero on for its thread on purpose; start from the normal mode
    // so the check does not depend on which tests ran before in this process.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);
    p.getParamManager().getParameter(0).setChangeFlags(ChangeFlags::engine);
    auto subnormalSurvives = [] {
        volatile float tiny = std::numeric_limits<float>::min();
        volatile float quarter = tiny / 4.0f;
        return quarter != 0.0f;
    };
    ASSERT_TRUE(subnormalSurvives());
    bool flushedInside = false;
    p.onUpdate = [&](int) { flushedInside = ! subnormalSurvives(); };
    p.flushParameterChangesToDsp();
    EXPECT_TRUE(flushedInside);
    EXPECT_TRUE(subnormalSurvives()) << "the message thread keeps its own floating-point mode";
}
