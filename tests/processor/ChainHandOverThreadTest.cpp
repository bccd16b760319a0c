// The hand-over of a rebuilt signal chain between the threads that meet in it: a host automating
// Quality, Mixed Phase and Fixed Latency from its own thread and the window writing them from the
// message thread, the refresh thread building chains and freeing retired ones, the audio thread
// taking an offered chain over and fading, and the host preparing again while a chain waits.
// Built a second time with ThreadSanitizer (scripts/test), which sees any access the hand-over
// leaves unordered; here each run also ends on the settings written last.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <malloc.h>
#include <random>
#include <thread>

#include "ProductTestSupport.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

namespace
{
constexpr double kHandOverRate = 48000.0;
constexpr int kHandOverBlock = 64;

// A host's audio thread without the real-time pace: blocks follow each other with a short pause,
// so switches meet blocks at every point of their hand-over. Records the largest output value.
class RacingPlayer
{
public:
    explicit RacingPlayer(OrvanelTessalyMAudioProcessor& processor) : p(processor) {}
    ~RacingPlayer() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    long blocks() const { return blocksDone.load(); }
    // Called on the message thread, which meanwhile delivers what the processor posts to it
    // (the new latency to the host).
    void waitBlocks(long count) const
    {
        const long until = blocks() + count;
        while (blocks() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    double largestOutput = 0.0;
    bool finite = true;

private:
    void run()
    {
        juce::AudioBuffer<double> buffer(2, kHandOverBlock);
        juce::MidiBuffer midi;
        long frame = 0;
        while (running)
        {
            for (int i = 0; i < kHandOverBlock; ++i)
            {
                const double x = 0.25 * std::sin(2.0 * M_PI * 220.0 * double(frame + i) / kHandOverRate);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            {
                const juce::ScopedLock sl(p.getCallbackLock());
                p.processBlock(buffer, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kHandOverBlock; ++i)
                {
                    const double y = buffer.getSample(ch, i);
                    finite = finite && std::isfinite(y);
                    largestOutput = std::max(largestOutput, std::fabs(y));
                }
            frame += kHandOverBlock;
            blocksDone.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    OrvanelTessalyMAudioProcessor& p;
    std::thread thread;
    std::atomic<bool> running{ false };
    std::atomic<long> blocksDone{ 0 };
};

void writeFromHost(OrvanelTessalyMAudioProcessor& p, int index, double value)
{
    const float normalised = p.getParamManager().getParameter(index).valueToNormalised(value);
    p.getHostAdapters()[(size_t) index]->setValueNotifyingHost(normalised);
}

void writeFromWindow(OrvanelTessalyMAudioProcessor& p, int index, double value)
{
    p.setParameterFromEditor(index, p.getParamManager().getParameter(index).valueToNormalised(value));
}

struct Setting
{
    int index;
    int values; // written as 0 .. values - 1
};
const Setting kSettings[] = { { EqParam::qualityParam, 4 },
                              { EqParam::mixedPhaseParam, 4 },
                              { EqParam::fixedLatencyParam, 2 } };

// Waits (playing) until no chain is built, offered or fading and the host has the new latency.
bool settles(OrvanelTessalyMAudioProcessor& p, RacingPlayer& player)
{
    for (int i = 0; i < 2000; ++i)
    {
        player.waitBlocks(4);
        if (! p.isChainSwitchPending() && p.getLatencySamples() == p.getProcessingLatency())
            return true;
    }
    return false;
}

// The chain that plays is the one the parameters ask for.
void expectActiveAsWritten(OrvanelTessalyMAudioProcessor& p)
{
    orv::ParamManager& m = p.getParamManager();
    EXPECT_EQ(p.getDsp().activeQuality(), (uint32_t) m.getParameter(EqParam::qualityParam).getIntValue());
    EXPECT_EQ(p.getDsp().activeMixedPhaseMode(), (uint32_t) m.getParameter(EqParam::mixedPhaseParam).getIntValue());
    EXPECT_EQ(p.getDsp().fixedLatency, m.getParameter(EqParam::fixedLatencyParam).getBoolValue());
}
} // namespace

// Two writers switch every kind at random pauses, so a newer request replaces chains before they
// are built, while they wait and while one fades in; the audio thread never stops playing.
TEST(ChainHandOverThread, SwitchesFromTwoThreadsRaceTheBlocksAndEndOnTheLastWrite)
{
    auto p = makeProcessor(2, kHandOverRate, kHandOverBlock);
    // Read before anything is written: however long the writers are held up, a count read after
    // a write may already include the chain that write asked for.
    const int switchesBefore = p->getChainSwitchCount();
    RacingPlayer player(*p);
    player.start();

    std::thread host([&p] {
        std::mt19937 random(7);
        for (int i = 0; i < 60; ++i)
        {
            const Setting& s = kSettings[random() % 3];
            writeFromHost(*p, s.index, double(random() % (unsigned) s.values));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        }
    });
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i)
    {
        const Setting& s = kSettings[random() % 3];
        writeFromWindow(*p, s.index, double(random() % (unsigned) s.values));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(int(random() % 6));
    }
    host.join();

    // The last word: the window's, once the host has stopped.
    writeFromWindow(*p, EqParam::qualityParam, 2);
    writeFromWindow(*p, EqParam::mixedPhaseParam, 1);
    writeFromWindow(*p, EqParam::fixedLatencyParam, 1);
    ASSERT_TRUE(settles(*p, player));
    player.stop();

    // The race ran through hand-overs (it ends on Eco, from the default Precise), and the chain
    // that plays is the one written last.
    EXPECT_GT(p->getChainSwitchCount(), switchesBefore);
    EXPECT_EQ(p->getParamManager().getParameter(EqParam::qualityParam).getIntValue(), 2);
    expectActiveAsWritten(*p);
    EXPECT_TRUE(player.finite);
    // A sine of 0.25 through a flat equaliser, crossfaded between two chains playing it.
    EXPECT_LT(player.largestOutput, 0.5);
}

// The host stops the audio and prepares again while a chain is being built or waits to be taken
// over: the waiting chain is dropped (the preparation switched in place), the refresh thread's
// build finishes or gives up without touching what the preparation made, and the next switch
// after it plays.
TEST(ChainHandOverThread, PreparingAgainDropsTheChainThatWaits)
{
    auto p = makeProcessor(2, kHandOverRate, kHandOverBlock);
    RacingPlayer player(*p);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        player.start();
        player.waitBlocks(2);
        writeFromHost(*p, EqParam::qualityParam, double(round % 4));
        writeFromHost(*p, EqParam::fixedLatencyParam, double(round % 2));
        // From at once (the build has not begun) to some milliseconds (built, or taken over).
        std::this_thread::sleep_for(std::chrono::microseconds(700 * (round % 6)));
        player.stop();
        // Every other round the chain is surely built and waiting when the host prepares.
        if (round % 2 == 1)
            p->buildRequestedChain();
        p->releaseResources();
        p->prepareToPlay(kHandOverRate, kHandOverBlock);
        EXPECT_FALSE(p->isChainSwitchPending());
        expectActiveAsWritten(*p);
        // Nothing built for the old preparation is taken over afterwards.
        const int switches = p->getChainSwitchCount();
        player.start();
        player.waitBlocks(8);
        player.stop();
        EXPECT_EQ(p->getChainSwitchCount(), switches);
    }

    player.start();
    writeFromHost(*p, EqParam::qualityParam, 1);
    ASSERT_TRUE(settles(*p, player));
    player.stop();
    EXPECT_EQ(p->getDsp().activeQuality(), (uint32_t) orv::kQualityInsane);
    expectActiveAsWritten(*p);
    EXPECT_TRUE(player.finite);
}

// A host that removes the plug-in right after a Quality switch must not wait for the chain the
// switch is still building: up to half a second for Insane. The build gives up between its steps,
// so deleting costs what deleting a processor with a finished chain costs, plus a small fraction
// of the build. Both references are taken on this machine under the same load: the same build
// timed from the write to its offer, and the deletion of the processor that built it. Of three
// rounds the quickest deletion counts, so a load spike in one round does not fail the test; with
// the build waited for, every round takes a third of the build or more.
TEST(ChainHandOverThread, DeletingDuringABuildDoesNotWaitForIt)
{
    using Clock = std::chrono::steady_clock;
    auto millisecondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    juce::AudioBuffer<double> silence(2, kHandOverBlock);
    // Writes Insane as a host does and plays two blocks, then waits until the refresh thread has
    // run since the write: it is at the build then, or at its last steps.
    auto switchToInsane = [&silence](OrvanelTessalyMAudioProcessor& p) {
        // Most of a build is the first touch of its new buffers; memory the previous processor
        // freed would make it look short. Both builds meet the fresh memory a host's does.
        malloc_trim(0);
        const int refreshes = p.getRefreshThread().getRefreshCount();
        writeFromHost(p, EqParam::qualityParam, 1);
        for (int block = 0; block < 2; ++block)
        {
            silence.clear();
            process(p, silence);
        }
        while (p.getRefreshThread().getRefreshCount() == refreshes)
            std::this_thread::yield();
    };

    double smallestShare = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        auto reference = makeProcessor(2, kHandOverRate, kHandOverBlock);
        std::atomic<bool> offered{ false };
        reference->setChainOfferObserver([&offered] { offered = true; });
        const auto buildStart = Clock::now();
        switchToInsane(*reference);
        while (! offered.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double buildMs = millisecondsSince(buildStart);
        reference->setChainOfferObserver({});
        const auto referenceStart = Clock::now();
        reference.reset();
        const double builtDeleteMs = millisecondsSince(referenceStart);

        auto p = makeProcessor(2, kHandOverRate, kHandOverBlock);
        switchToInsane(*p);
        const auto deleteStart = Clock::now();
        p.reset();
        const double deleteMs = millisecondsSince(deleteStart);
        std::cout << "deleted in " << deleteMs << " ms during a build of " << buildMs << " ms (" << builtDeleteMs
                  << " ms once built)\n";
        smallestShare = std::min(smallestShare, (deleteMs - builtDeleteMs) / buildMs);
    }
    // Giving up costs the step under way, a few per cent of the build; waiting for it, 30-100 %.
    EXPECT_LT(smallestShare, 0.15);
}
