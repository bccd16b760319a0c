#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "base/TripleBuffer.h"
#include "common/AllocationCounter.h"
#include "dsp/analyser/AnalyserFeed.h"

using namespace orv;

// One writer publishing as fast as it can, one reader fetching as fast as it can: every value
// the reader holds was written whole (all its elements carry one number), and the numbers only
// grow. Under the thread sanitizer this also shows the hand-over is free of data races.
TEST(AnalyserFeedThread, TripleBufferNeverHandsOverAHalfWrittenValue)
{
    struct Value
    {
        std::array<uint64_t, 256> words{};
    };
    TripleBuffer<Value> buffer;
    constexpr uint64_t kWrites = 20000;
    std::atomic<bool> done{ false };
    long writerAllocations = 0;

    std::thread writer([&] {
        const long before = orvtest::threadAllocationCount();
        for (uint64_t n = 1; n <= kWrites; ++n)
        {
            buffer.writeSlot().words.fill(n);
            buffer.publish();
        }
        writerAllocations = orvtest::threadAllocationCount() - before;
        done = true;
    });

    uint64_t last = 0;
    int fetched = 0;
    bool whole = true;
    while (true)
    {
        const bool finished = done.load();
        if (buffer.fetch())
        {
            ++fetched;
            const Value& v = buffer.read();
            for (uint64_t w : v.words)
                whole = whole && w == v.words[0];
            EXPECT_GT(v.words[0], last);
            last = v.words[0];
        }
        else if (finished)
        {
            break;
        }
        else
        {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(buffer.read().words[0], kWrites) << "the last value written is the last one read";
    EXPECT_GT(fetched, 0);
    EXPECT_EQ(writerAllocations, 0);
}

namespace
{
// Power of the display band nearest to hz.
double bandPower(const AnalyserDisplaySnapshot& s, const SpectrumAnalyserBank& bank, int unit, double hz)
{
    const auto& f = bank.unit(unit).displayGrid().frequencies;
    size_t best = 0;
    for (size_t i = 1; i < f.size(); ++i)
        if (std::abs(std::log(f[i] / hz)) < std::abs(std::log(f[best] / hz)))
            best = i;
    return s.powers[(size_t) unit][best];
}
} // namespace

// The analysers' side of the window's data: an audio thread feeds the bank in 64-frame blocks
// and publishes after each, a window thread reads at its own pace. The audio thread allocates
// nothing (also not when the statistics are published), and what the window reads follows the
// input: silence first, then a tone in the left channel only.
TEST(AnalyserFeedThread, AudioThreadPublishesWithoutAllocatingAndTheReaderFollowsTheInput)
{
    SpectrumAnalyserBank bank(1.0);
    bank.unit(0).histogramOn = true;
    bank.unit(3).histogramOn = true;
    bank.sideOn = true;
    bank.setStatistics(true);
    bank.prepare(48000.0);
    AnalyserFeed feed;
    feed.publishAll(bank, true);

    constexpr int kBlocks = 1500; // 2 s at 48 kHz
    constexpr double kToneHz = 1000.0;
    std::atomic<int> phase{ 0 }; // 0 silence, 1 tone, 2 finished
    long audioAllocations = -1;

    std::thread audio([&] {
        // Two chunks of 32 frames (the engine's chunk) make one 64-frame block.
        SampleBlock<S_Sample> chunk;
        chunk.count = 32;
        const long before = orvtest::threadAllocationCount();
        for (int b = 0; b < kBlocks; ++b)
        {
            const bool tone = b >= kBlocks / 2;
            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < chunk.count; ++i)
                {
                    const double t = double(b * 64 + c * 32 + i) / 48000.0;
                    chunk[i] = S_Sample(tone ? 0.5 * std::sin(2.0 * M_PI * kToneHz * t) : 0.0, 0.0);
                }
                bank.processStereoBlock(chunk);
            }
            feed.publishChanges(bank, true);
            if (tone)
                phase.store(1);
            // Gives the reader time to look now and then, as a real block period would.
            if (b % 16 == 0)
                std::this_thread::yield();
        }
        audioAllocations = orvtest::threadAllocationCount() - before;
        phase.store(2);
    });

    uint32_t lastSequence = 0;
    bool sawSilence = false, sawTone = false, sequencesGrow = true;
    double toneLeft = 0.0, toneRight = 0.0;
    uint32_t statisticsSequence = 0;
    while (true)
    {
        const int seen = phase.load();
        const AnalyserDisplaySnapshot& s = feed.display();
        statisticsSequence = feed.statistics().sequence;
        if (s.sequence != lastSequence)
        {
            sequencesGrow = sequencesGrow && s.sequence > lastSequence;
            lastSequence = s.sequence;
            const double joint = bandPower(s, bank, 0, kToneHz);
            if (seen == 0 && joint < 1e-10)
                sawSilence = true;
            if (seen >= 1 && joint > 1e-4)
            {
                sawTone = true;
                toneLeft = bandPower(s, bank, 1, kToneHz);
                toneRight = bandPower(s, bank, 2, kToneHz);
            }
        }
        if (seen == 2)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();

    EXPECT_EQ(audioAllocations, 0);
    EXPECT_TRUE(sequencesGrow);
    EXPECT_TRUE(sawSilence);
    ASSERT_TRUE(sawTone);
    EXPECT_GT(toneLeft, 1000.0 * toneRight) << "the tone is in the left channel only";
    EXPECT_GT(statisticsSequence, 1u) << "the statistics were published while they grew";
    const LearnCurve& learned = feed.statistics().learned;
    EXPECT_GT(learned.maxValue(), -100.0);
}
