// Quality, Mixed Phase and Fixed Latency Mode switched while the audio thread plays at real-time
// pace (48 kHz, 64-frame blocks), as a host's automation or a user at the window would: the
// audio thread never allocates or frees, never spends a block's time on the switch, never waits
// for another instance's FFT planning, and after each switch plays the input through the new
// chain at the latency the host was told, with no step larger than the fade allows.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "ProductTestSupport.h"
#include "common/AllocationCounter.h"
#include "dsp/FftPlannerLock.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kAmplitude = 0.25;
constexpr double kFrequency = 220.0;
constexpr double kBlockNs = 1.0e9 * kBlock / kRate;
constexpr int kMaxPhases = 24;

double input(long frame) { return kAmplitude * std::sin(2.0 * M_PI * kFrequency * double(frame) / kRate); }

int64_t threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

int64_t wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A host's audio thread: one 64-frame stereo block every 1.33 ms, the callback lock held around
// it, a sine in. It records the left output and, per phase the controller sets, the allocations
// and frees of the thread and its longest block (wall and thread CPU time).
class RealTimePlayer
{
public:
    struct Stats
    {
        long allocations = 0;
        long pageFaults = 0;
        int64_t longestWallNs = 0;
        int64_t longestCpuNs = 0;
        int64_t secondLongestCpuNs = 0;
        int blocks = 0;
    };

    RealTimePlayer(OrvanelTessalyMAudioProcessor& processor, double seconds)
        : p(processor), output((size_t) (seconds * kRate) + kBlock, 0.0), latencyAtBlock(output.size() / kBlock + 1, 0)
    {
    }
    ~RealTimePlayer() { stop(); }

    void start()
    {
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    long frames() const { return framesDone.load(); }
    bool finished() const { return framesDone.load() + kBlock > (long) output.size(); }
    // Plays until `count` more frames went through (or the recording is full). False when the
    // audio thread stalled for seconds instead.
    bool waitFrames(long count) const
    {
        const long until = frames() + count;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000 + (juce::uint32)(1000 * count / kRate);
        while (frames() < until && ! finished())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        return true;
    }

private:
    void run()
    {
        juce::AudioBuffer<double> buffer(2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(16);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds((long) kBlockNs);
        long frame = 0;
        while (running && frame + kBlock <= (long) output.size())
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double x = input(frame + i);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            const long allocationsBefore = orvtest::threadAllocationCount();
            const long faultsBefore = threadPageFaults();
            const int64_t wall0 = wallNs();
            const int64_t cpu0 = threadCpuNs();
            {
                const juce::ScopedLock sl(p.getCallbackLock());
                latencyAtBlock[(size_t) (frame / kBlock)] = p.getLatencySamples();
                p.processBlock(buffer, midi);
            }
            const int64_t cpu = threadCpuNs() - cpu0;
            const int64_t wall = wallNs() - wall0;
            Stats& s = stats[std::clamp(phase.load(), 0, kMaxPhases - 1)];
            s.allocations += orvtest::threadAllocationCount() - allocationsBefore;
            s.pageFaults += threadPageFaults() - faultsBefore;
            s.longestWallNs = std::max(s.longestWallNs, wall);
            if (cpu > s.longestCpuNs)
            {
                s.secondLongestCpuNs = s.longestCpuNs;
                s.longestCpuNs = cpu;
            }
            else if (cpu > s.secondLongestCpuNs)
            {
                s.secondLongestCpuNs = cpu;
            }
            ++s.blocks;
            for (int i = 0; i < kBlock; ++i)
                output[(size_t) (frame + i)] = buffer.getSample(0, i);
            frame += kBlock;
            framesDone.store(frame);
            next += period;
            const auto now = std::chrono::steady_clock::now();
            if (next < now)
                next = now; // late: no burst of blocks to catch up, as a host would not either
            std::this_thread::sleep_until(next);
        }
    }

    OrvanelTessalyMAudioProcessor& p;

public:
    std::atomic<int> phase{ 0 };
    Stats stats[kMaxPhases];
    std::vector<double> output;
    // The latency the host had as each block started, which the block is heard at.
    std::vector<int> latencyAtBlock;

    // The largest difference over [from, end) between the output and the input delayed by the
    // latency the host had at the block. The host's latency is set on another thread and may
    // change between its reading here and the processor's own at the block's start: either
    // latency is taken.
    double heardError(long from, long end) const
    {
        double worst = 0.0;
        for (long b = from / kBlock * kBlock; b < end; b += kBlock)
        {
            double best = 1.0e9;
            for (size_t k : { (size_t) (b / kBlock), (size_t) (b / kBlock) + 1 })
            {
                if (k >= latencyAtBlock.size())
                    continue;
                double e = 0.0;
                for (long n = std::max(b, from); n < std::min(b + kBlock, end); ++n)
                    e = std::max(e, std::fabs(output[(size_t) n] - input(n - latencyAtBlock[k])));
                best = std::min(best, e);
            }
            worst = std::max(worst, best);
        }
        return worst;
    }

private:
    std::thread thread;
    std::atomic<bool> running{ true };
    std::atomic<long> framesDone{ 0 };
};

std::unique_ptr<OrvanelTessalyMAudioProcessor> makePlaying(int quality, int mixedPhase, bool fixedLatency)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    setValue(*p, EqParam::qualityParam, quality);
    setValue(*p, EqParam::mixedPhaseParam, mixedPhase);
    setValue(*p, EqParam::fixedLatencyParam, fixedLatency ? 1.0 : 0.0);
    p->setBusesLayout(layoutOf(2));
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

enum class Path
{
    host,
    window
};

void write(OrvanelTessalyMAudioProcessor& p, int index, double value, Path path)
{
    const float normalised = p.getParamManager().getParameter(index).valueToNormalised(value);
    if (path == Path::host)
        p.getHostAdapters()[(size_t) index]->setValueNotifyingHost(normalised);
    else
        p.setParameterFromEditor(index, normalised);
}

// Plays until the switch is over and the host has the new latency, then a little more.
bool waitForSwitch(OrvanelTessalyMAudioProcessor& p, RealTimePlayer& player)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < deadline && ! player.finished())
    {
        if (! player.waitFrames(kBlock * 8))
            return false;
        if (! p.isChainSwitchPending() && p.getLatencySamples() == p.getProcessingLatency())
            return true;
    }
    return false;
}

struct Switch
{
    const char* name;
    int index;
    double value;
};

const Switch kSwitches[] = {
    { "Quality to Insane", EqParam::qualityParam, 1 },     { "Quality to Eco", EqParam::qualityParam, 2 },
    { "Quality to Live", EqParam::qualityParam, 3 },       { "Quality to Precise", EqParam::qualityParam, 0 },
    { "Mixed Phase off", EqParam::mixedPhaseParam, 0 },    { "Mixed Phase on", EqParam::mixedPhaseParam, 3 },
    { "Fixed Latency on", EqParam::fixedLatencyParam, 1 }, { "Fixed Latency off", EqParam::fixedLatencyParam, 0 },
};
constexpr int kSwitchCount = int(sizeof(kSwitches) / sizeof(kSwitches[0]));
} // namespace

TEST(ChainSwitchRealTime, EverySwitchKindOnBothWritePathsKeepsTheAudioThreadRealTime)
{
    auto p = makePlaying(0, 3, false);
    RealTimePlayer player(*p, 2 * kSwitchCount * 1.2 + 1.0);
    player.start();
    player.waitFrames((long) (0.2 * kRate));

    for (Path path : { Path::host, Path::window })
    {
        for (int k = 0; k < kSwitchCount; ++k)
        {
            const Switch& s = kSwitches[k];
            const int phase = 1 + (path == Path::window ? kSwitchCount : 0) + k;
            SCOPED_TRACE(testing::Message() << s.name << (path == Path::host ? " (host)" : " (window)"));
            const long switchFrame = player.frames();
            player.phase = phase;
            const int switchesBefore = p->getChainSwitchCount();
            write(*p, s.index, s.value, path);
            ASSERT_TRUE(waitForSwitch(*p, player));
            EXPECT_EQ(p->getChainSwitchCount(), switchesBefore + 1);
            player.waitFrames((long) (0.1 * kRate));
            const long end = player.frames();
            player.phase = 0;

            // The input through the new chain at the latency the host compensates.
            const int latency = p->getLatencySamples();
            const long from = end - (long) (0.08 * kRate);
            double worst = 0.0;
            for (long n = from; n < end; ++n)
                worst = std::max(worst, std::fabs(player.output[(size_t) n] - input(n - latency)));
            EXPECT_LT(worst, 1.0e-3) << "latency " << latency;

            // No click: from the request to the end, as the host hears it compensating the latency it
            // has, the input (every chain plays this sine within 1e-3, and two fade at one delay).
            const long firstBlock = switchFrame / kBlock * kBlock;
            const double error = player.heardError(firstBlock, end);
            EXPECT_LT(error, 0.01);
        }
    }
    player.stop();

    for (int phase = 0; phase <= 2 * kSwitchCount; ++phase)
    {
        const auto& st = player.stats[phase];
        const char* name = phase == 0 ? "steady" : kSwitches[(phase - 1) % kSwitchCount].name;
        std::printf("%-20s %-7s allocations %6ld  page faults %5ld  longest block %8.3f ms wall %8.3f ms cpu  "
                    "(next %.3f ms, %d blocks)\n",
                    name, phase == 0 ? "" : (phase <= kSwitchCount ? "host" : "window"), st.allocations, st.pageFaults,
                    double(st.longestWallNs) / 1e6, double(st.longestCpuNs) / 1e6, double(st.secondLongestCpuNs) / 1e6,
                    st.blocks);
        SCOPED_TRACE(testing::Message() << "phase " << phase << " " << name);
        EXPECT_EQ(st.allocations, 0);
        // The thread's own work stays inside the block's time. One block in a phase may come out
        // longer on a busy machine (its data evicted from the caches while a chain is built on
        // another core), so that one is held to the wall-clock bound, which leaves room for
        // scheduling but not for a rebuild (5 to 300 ms) or a wait for one.
        EXPECT_LT(double(st.secondLongestCpuNs), kBlockNs);
        EXPECT_LT(double(st.longestWallNs), 25.0e6);
    }
}

// Two instances switch at once while the FFT planner lock is held elsewhere for half a second:
// an audio thread that planned, or waited for another instance's planning, would stall that
// long. Both keep playing their old chain, and take the new one once the planner is free.
TEST(ChainSwitchRealTime, InstancesNeverWaitForTheFftPlanner)
{
    auto a = makePlaying(0, 3, false);
    auto b = makePlaying(3, 0, false);
    RealTimePlayer playerA(*a, 4.0), playerB(*b, 4.0);
    playerA.start();
    playerB.start();
    playerA.waitFrames((long) (0.1 * kRate));

    {
        std::lock_guard<std::mutex> planner(orv::fftPlannerLock());
        playerA.phase = 1;
        playerB.phase = 1;
        write(*a, EqParam::qualityParam, 1, Path::host);
        write(*b, EqParam::qualityParam, 0, Path::window);
        EXPECT_TRUE(playerA.waitFrames((long) (0.5 * kRate))) << "an audio thread waits for the planner";
        EXPECT_TRUE(a->isChainSwitchPending());
        EXPECT_TRUE(b->isChainSwitchPending());
    }
    EXPECT_TRUE(waitForSwitch(*a, playerA));
    EXPECT_TRUE(waitForSwitch(*b, playerB));
    playerA.stop();
    playerB.stop();

    EXPECT_EQ(a->getDsp().activeQuality(), (uint32_t) orv::kQualityInsane);
    EXPECT_EQ(b->getDsp().activeQuality(), (uint32_t) orv::kQualityPrecise);
    for (auto* player : { &playerA, &playerB })
    {
        EXPECT_LT(double(player->stats[1].longestWallNs), 100.0e6);
        EXPECT_EQ(player->stats[1].allocations, 0);
    }
}

// Both the stereo and the mono path hand over: after each switch an impulse comes out after the
// latency the host was told, on a mono bus as on a stereo one.
TEST(ChainSwitch, MonoAndStereoBusesPlayTheNewChainAtTheReportedLatency)
{
    for (int channels : { 1, 2 })
    {
        auto p = makeProcessor(channels, kRate, 512);
        for (const auto& s : { Switch{ "Quality to Live", EqParam::qualityParam, 3 },
                               Switch{ "Quality to Insane", EqParam::qualityParam, 1 },
                               Switch{ "Fixed Latency toggled", EqParam::fixedLatencyParam, -1 } })
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << s.name);
            const int switches = p->getChainSwitchCount();
            const double now = p->getParamManager().getParameter(s.index).getValue();
            write(*p, s.index, s.value >= 0 ? s.value : 1.0 - now, Path::host);
            run(*p, std::vector<double>(512, 0.0), channels);
            completeChainSwitch(*p, channels);
            EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
            EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());
            std::vector<double> impulse((size_t) p->getLatencySamples() + 4096, 0.0);
            impulse[0] = 1.0;
            EXPECT_EQ((int) peakIndex(run(*p, impulse, channels)), p->getLatencySamples());
        }
    }
}

// A chain built for settings that were changed again before it was heard is never played.
TEST(ChainSwitch, ANewerRequestReplacesAChainNotHeardYet)
{
    auto p = makeProcessor(2, kRate, 512);
    write(*p, EqParam::qualityParam, 1, Path::window);
    p->buildRequestedChain();
    ASSERT_TRUE(p->isChainSwitchPending());
    write(*p, EqParam::qualityParam, 2, Path::window);
    const int switches = p->getChainSwitchCount();
    run(*p, std::vector<double>(512, 0.0), 2);
    EXPECT_EQ(p->getChainSwitchCount(), switches) << "the Insane chain was not wanted any more";
    completeChainSwitch(*p);
    EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
    EXPECT_EQ(p->getDsp().activeQuality(), (uint32_t) orv::kQualityEco);
}

// A host sweeping the quality faster than chains can be built: the audio thread keeps playing
// without allocating or clicking, and ends on the last value written.
TEST(ChainSwitchRealTime, RapidSwitchesEndOnTheLastValue)
{
    auto p = makePlaying(0, 3, true);
    RealTimePlayer player(*p, 6.0);
    player.start();
    player.waitFrames((long) (0.1 * kRate));
    const long from = player.frames();
    player.phase = 1;
    for (int i = 0; i < 42; ++i)
    {
        write(*p, EqParam::qualityParam, i % 4, Path::host);
        player.waitFrames((long) (0.007 * kRate));
    }
    ASSERT_TRUE(waitForSwitch(*p, player));
    player.waitFrames((long) (0.05 * kRate));
    const long end = player.frames();
    player.stop();

    EXPECT_EQ(p->getDsp().activeQuality(), (uint32_t) orv::kQualityInsane);
    EXPECT_EQ(player.stats[1].allocations, 0);
    EXPECT_LT(double(player.stats[1].longestWallNs), 25.0e6);
    // As the host hears it, compensating the latency it has: the input, with no click at any
    // switch (every chain plays this sine within 1e-3, and two chains fade at one delay).
    EXPECT_LT(player.heardError(from, end), 0.01);
}

// Around a switch that changes the latency, every block comes out at the latency the host has
// been told by its end (as an LV2 host reads it from the latency port after the block): the
// old chain until the host has the new latency, both chains aligned through the fade, the new
// one after; never silence. The blocks run on the message thread here, so each report reaches
// the host at once. Offline the same, so an export sounds like playback.
TEST(ChainSwitch, EveryBlockAroundASwitchIsHeardAtTheLatencyTheHostHas)
{
    struct Case
    {
        const char* name;
        int quality, mixedPhase;
        bool fixedLatency;
        int index;
        double value;
        int channels;
        bool offline;
    };
    const Case cases[] = {
        { "Live to Precise", 3, 3, false, EqParam::qualityParam, 0, 2, false },
        { "Precise to Live", 0, 3, false, EqParam::qualityParam, 3, 2, false },
        { "Mixed Phase on, fixed latency off", 0, 0, false, EqParam::mixedPhaseParam, 3, 2, false },
        { "Mixed Phase off, fixed latency off", 0, 3, false, EqParam::mixedPhaseParam, 0, 2, false },
        { "Live to Precise on a mono bus", 3, 3, false, EqParam::qualityParam, 0, 1, false },
        { "Live to Precise offline", 3, 3, false, EqParam::qualityParam, 0, 2, true },
        { "Precise to Live offline", 0, 3, false, EqParam::qualityParam, 3, 2, true },
    };
    // Two sines whose periods no latency difference here is a multiple of.
    auto signal = [](long n) {
        const double t = double(n) / kRate;
        return n < 0 ? 0.0 : 0.2 * std::sin(2.0 * M_PI * 220.0 * t) + 0.15 * std::sin(2.0 * M_PI * 97.0 * t);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
        setValue(*p, EqParam::qualityParam, c.quality);
        setValue(*p, EqParam::mixedPhaseParam, c.mixedPhase);
        setValue(*p, EqParam::fixedLatencyParam, c.fixedLatency ? 1.0 : 0.0);
        p->setBusesLayout(layoutOf(c.channels));
        p->setNonRealtime(c.offline);
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock);
        const int before = p->getLatencySamples();
        const int switches = p->getChainSwitchCount();

        juce::AudioBuffer<double> buffer(c.channels, kBlock);
        std::vector<double> output;
        std::vector<int> latencyOfBlock;
        long frame = 0;
        long settledAt = -1;
        const long writeAt = 8192;
        while (frame < (long) (5.0 * kRate) && (settledAt < 0 || frame < settledAt + 8192))
        {
            if (frame == writeAt)
                write(*p, c.index, c.value, Path::host);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(ch, i, signal(frame + i));
            {
                const juce::ScopedLock sl(p->getCallbackLock());
                process(*p, buffer);
            }
            if (frame == writeAt)
                p->buildRequestedChain(); // as the refresh thread would, without its pace
            for (int i = 0; i < kBlock; ++i)
                output.push_back(buffer.getSample(0, i));
            latencyOfBlock.push_back(p->getLatencySamples());
            frame += kBlock;
            if (frame > writeAt && settledAt < 0 && ! p->isChainSwitchPending())
                settledAt = frame;
        }
        ASSERT_GE(settledAt, 0) << "the switch did not end";
        EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
        EXPECT_NE(p->getLatencySamples(), before) << "a switch that keeps the latency shows nothing here";
        EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());

        double worst = 0.0;
        long worstAt = 0;
        for (long n = 4096; n < frame; ++n)
        {
            const int latency = latencyOfBlock[(size_t) (n / kBlock)];
            const double error = std::fabs(output[(size_t) n] - signal(n - latency));
            if (error > worst)
            {
                worst = error;
                worstAt = n;
            }
        }
        EXPECT_LT(worst, 0.01) << "at frame " << worstAt << " (the switch was written at " << writeAt
                               << "), the host had " << latencyOfBlock[(size_t) (worstAt / kBlock)] << " samples";
    }
}
