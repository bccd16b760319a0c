// Many instances made and configured at once from several threads, the way a host builds a
// project of many tracks: instances made on two threads, each prepared at the project's rate
// while the ones made before it already play on the host's audio threads; meanwhile the host
// activates them again with other block sizes and rates, reads their latency on its audio threads,
// saves their states and restores states into them, and switches the quality of some (a latency
// change while they play). Each instance starts its own refresh thread, which builds and frees
// chains while all this goes on. Run under the address and thread sanitizers (scripts/test): any
// buffer one thread resizes while another writes into it, or any access left unordered, is
// reported there; here each instance also has to end with the latency and the sound of a fresh
// instance prepared the same way.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ProductTestSupport.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

namespace
{
constexpr int kInstances = 16;
constexpr int kAudioThreads = 3;
constexpr double kProjectRate = 48000.0;
constexpr int kProjectBlock = 1024;

// One instance of the project and what the host knows of it. The host's lock stands for the one
// a host keeps per plug-in: its audio threads try it for each block (and skip the block when a
// configuration holds it), its other threads take it around a (re)activation.
struct Slot
{
    std::unique_ptr<OrvanelTessalyMAudioProcessor> processor;
    std::mutex hostLock;
    std::atomic<bool> playing{ false };
    std::atomic<long> blocks{ 0 };
    std::atomic<bool> finite{ true };
    int block = kProjectBlock;
};

void makeAndPrepare(Slot& slot)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    p->setBusesLayout(layoutOf(2));
    p->setRateAndBufferSizeDetails(kProjectRate, kProjectBlock);
    p->prepareToPlay(kProjectRate, kProjectBlock);
    {
        const std::lock_guard<std::mutex> guard(slot.hostLock);
        slot.processor = std::move(p);
        slot.block = kProjectBlock;
    }
    slot.playing.store(true);
}

// A host's re-activation: released and prepared again with another block size (and for a while
// another rate), as on a change of the engine's buffer size or a restart request.
void reactivate(Slot& slot, double rate, int block)
{
    const std::lock_guard<std::mutex> guard(slot.hostLock);
    auto& p = *slot.processor;
    p.releaseResources();
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    slot.block = block;
}

// A host that prepares again on its own thread while a block may still run (a new block size its
// engine was told of): only the new size waits for the host's lock.
void prepareWhilePlaying(Slot& slot, int block)
{
    slot.processor->prepareToPlay(kProjectRate, block);
    const std::lock_guard<std::mutex> guard(slot.hostLock);
    slot.block = block;
}

// One of the host's audio threads: plays its share of the instances block after block, reading
// each one's latency after its block as a host compensating it does.
void playShare(std::vector<Slot>& slots, int thread, const std::atomic<bool>& running)
{
    juce::AudioBuffer<float> buffer(2, 8192);
    juce::MidiBuffer midi;
    long frame = 0;
    while (running.load())
    {
        bool any = false;
        for (int i = thread; i < kInstances; i += kAudioThreads)
        {
            Slot& slot = slots[(size_t) i];
            if (! slot.playing.load())
                continue;
            std::unique_lock<std::mutex> hostGuard(slot.hostLock, std::try_to_lock);
            if (! hostGuard.owns_lock() || slot.processor == nullptr)
                continue;
            any = true;
            const int n = slot.block;
            buffer.setSize(2, n, false, false, true);
            for (int s = 0; s < n; ++s)
            {
                const float x = 0.25f * (float) std::sin(2.0 * M_PI * 440.0 * double(frame + s) / kProjectRate);
                buffer.setSample(0, s, x);
                buffer.setSample(1, s, -x);
            }
            auto& p = *slot.processor;
            {
                const juce::ScopedLock callbackGuard(p.getCallbackLock());
                p.processBlock(buffer, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < n; ++s)
                    if (! std::isfinite(buffer.getSample(ch, s)))
                        slot.finite.store(false);
            (void) p.getLatencySamples();
            slot.blocks.fetch_add(1);
        }
        frame += kProjectBlock;
        if (! any)
            std::this_thread::yield();
    }
}

// The latency and the response to a click of a fresh instance prepared at the project's set-up
// with the given state: what every instance of the project has to end with.
struct Reference
{
    int latency = 0;
    std::vector<double> clickResponse;
};

std::vector<double> clickResponse(OrvanelTessalyMAudioProcessor& p)
{
    std::vector<double> click(4096, 0.0);
    click[0] = 1.0;
    return run(p, click, 2, 256);
}

Reference referenceFor(const juce::MemoryBlock& state)
{
    OrvanelTessalyMAudioProcessor p;
    p.setBusesLayout(layoutOf(2));
    p.setStateInformation(state.getData(), (int) state.getSize());
    p.setRateAndBufferSizeDetails(kProjectRate, kProjectBlock);
    p.prepareToPlay(kProjectRate, kProjectBlock);
    completeChainSwitch(p);
    return { p.getLatencySamples(), clickResponse(p) };
}

juce::MemoryBlock stateWithQuality(int quality)
{
    OrvanelTessalyMAudioProcessor source;
    setValue(source, EqParam::qualityParam, quality);
    setValue(source, orv::EqParam::bandIndex(2, orv::EqParam::bandGain), 6.0);
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}
} // namespace

TEST(ManyInstances, MadeAndConfiguredFromSeveralThreadsAtOnce)
{
    // Two states the host restores into the instances while they play: one in Live (no
    // latency), one in the highest quality.
    const juce::MemoryBlock live = stateWithQuality(orv::kQualityLive);
    const juce::MemoryBlock insane = stateWithQuality(orv::kQualityInsane);

    std::vector<Slot> slots(kInstances);
    std::atomic<bool> running{ true };
    std::vector<std::thread> audio;
    for (int t = 0; t < kAudioThreads; ++t)
        audio.emplace_back(playShare, std::ref(slots), t, std::cref(running));

    // Made on two threads at once, each instance playing as soon as it is prepared.
    {
        std::thread second([&slots] {
            for (int i = 1; i < kInstances; i += 2)
                makeAndPrepare(slots[(size_t) i]);
        });
        for (int i = 0; i < kInstances; i += 2)
            makeAndPrepare(slots[(size_t) i]);
        second.join();
    }

    // The host configures them from several threads while they play: re-activations with other
    // block sizes and rates, state saves and restores, quality switches.
    std::thread activations([&slots] {
        const int blocks[] = { 256, 8192, 64, kProjectBlock };
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kInstances; ++i)
            {
                const int block = blocks[(size_t) (i + round) % 4];
                reactivate(slots[(size_t) i], (i + round) % 3 == 0 ? 44100.0 : kProjectRate, block);
                reactivate(slots[(size_t) i], kProjectRate, block);
                prepareWhilePlaying(slots[(size_t) i], blocks[(size_t) (i + round + 1) % 4]);
            }
    });
    std::thread states([&slots, &live, &insane] {
        juce::MemoryBlock saved;
        for (int i = 0; i < kInstances; ++i)
        {
            auto& p = *slots[(size_t) i].processor;
            p.getStateInformation(saved);
            const juce::MemoryBlock& next = i % 2 == 0 ? live : insane;
            p.setStateInformation(next.getData(), (int) next.getSize());
        }
    });
    std::thread switches([&slots] {
        for (int i = 0; i < kInstances; i += 3)
        {
            auto& p = *slots[(size_t) i].processor;
            orv::Parameter& quality = p.getParamManager().getParameter(EqParam::qualityParam);
            const double next = quality.getIntValue() == orv::kQualityLive ? orv::kQualityPrecise : orv::kQualityLive;
            // As a host's automation writes it, through the host's parameter.
            p.getParameters()[EqParam::qualityParam]->setValueNotifyingHost(quality.valueToNormalised(next));
        }
    });
    activations.join();
    states.join();
    switches.join();

    // Every instance plays some more blocks after the last configuration, then the host stops.
    std::vector<long> after(kInstances);
    for (int i = 0; i < kInstances; ++i)
        after[(size_t) i] = slots[(size_t) i].blocks.load();
    for (int i = 0; i < kInstances; ++i)
        for (int wait = 0; wait < 60000 && slots[(size_t) i].blocks.load() < after[(size_t) i] + 8; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running.store(false);
    for (auto& t : audio)
        t.join();

    // Each ends as a fresh instance with the same state, prepared at the project's set-up.
    const Reference liveReference = referenceFor(live);
    const Reference insaneReference = referenceFor(insane);
    for (int i = 0; i < kInstances; ++i)
    {
        SCOPED_TRACE(testing::Message() << "instance " << i);
        Slot& slot = slots[(size_t) i];
        auto& p = *slot.processor;
        EXPECT_TRUE(slot.finite.load());
        juce::MemoryBlock state;
        p.getStateInformation(state);
        p.releaseResources();
        p.setRateAndBufferSizeDetails(kProjectRate, kProjectBlock);
        p.prepareToPlay(kProjectRate, kProjectBlock);
        completeChainSwitch(p);
        // An instance switched to Precise after its restore has no reference here (the chain
        // tests check each quality); one switched to Live has the Live state's settings.
        const int quality = p.getParamManager().getParameter(EqParam::qualityParam).getIntValue();
        if (quality != orv::kQualityLive && quality != orv::kQualityInsane)
            continue;
        const Reference& expected = quality == orv::kQualityLive ? liveReference : insaneReference;
        EXPECT_EQ(p.getLatencySamples(), expected.latency);
        // The whole response: nothing the instance played before its preparation comes out.
        const auto response = clickResponse(p);
        double largest = 0.0;
        for (size_t s = 0; s < response.size(); ++s)
            largest = std::max(largest, std::fabs(response[s] - expected.clickResponse[s]));
        EXPECT_LT(largest, 1e-6);
    }

    // Freed on two threads at once while their refresh threads may still be building.
    std::thread freeing([&slots] {
        for (int i = 1; i < kInstances; i += 2)
            slots[(size_t) i].processor.reset();
    });
    for (int i = 0; i < kInstances; i += 2)
        slots[(size_t) i].processor.reset();
    freeing.join();
}
