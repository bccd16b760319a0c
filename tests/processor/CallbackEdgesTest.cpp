// The audio callback at the edges of block lengths, and learning while bypassed.

#include <gtest/gtest.h>

#include <algorithm>

#include "ProductTestSupport.h"

using namespace producttest;
using orv::EqParam::bandGain;
using orv::EqParam::bandIndex;
using orv::EqParam::bandOn;

namespace
{
constexpr double kEdgesRate = 48000.0;

// A prepared stereo processor whose engine objects are up to date and whose refresh thread is
// stopped, so only the callback itself refreshes.
std::unique_ptr<OrvanelTessalyMAudioProcessor> quietProcessor()
{
    auto p = makeProcessor(2, kEdgesRate, 1024);
    p->getRefreshThread().stop();
    p->getDsp().refreshActiveObject();
    return p;
}

std::vector<double> noise(size_t n, int seed)
{
    juce::Random random(seed);
    std::vector<double> x(n);
    for (auto& v : x)
        v = random.nextDouble() - 0.5;
    return x;
}
} // namespace

// Every length is served in chunks of 32 frames, and only blocks of 1024 frames or more refresh
// the engine object on the audio thread (the refresh thread does it for shorter ones).
TEST(CallbackEdges, ChunkServiceAndInlineRefreshFollowTheBlockLength)
{
    for (int frames : { 0, 31, 32, 70, 1023, 1024 })
    {
        SCOPED_TRACE(frames);
        auto p = quietProcessor();
        setValue(*p, bandIndex(1, bandOn), 1.0);
        setValue(*p, bandIndex(1, bandGain), 4.5);
        auto& object = p->getDsp().stereo.mixedPhase;
        ASSERT_FALSE(object.isDirty());

        const int counterBefore = p->getChunkSampleCounter();
        juce::AudioBuffer<double> buffer(2, frames);
        buffer.clear();
        process(*p, buffer);

        // The flush ran whatever the length: the change is in the object, waiting or built.
        EXPECT_FALSE(
            p->getParamManager().getParameter(bandIndex(1, bandGain)).hasChangeFlags(orv::ChangeFlags::engine));
        EXPECT_EQ(object.isDirty(), frames < 1024);
        EXPECT_EQ(p->getChunkSampleCounter() - counterBefore, frames);
    }
}

// The engine works in chunks of at most 32 frames whatever the host's block: any block length
// gives the output of 32-frame blocks, sample for sample.
TEST(CallbackEdges, OutputDoesNotDependOnTheBlockLength)
{
    const auto input = noise(8192, 3);
    auto reference = quietProcessor();
    const auto expected = run(*reference, input, 2, 32);
    for (int frames : { 31, 70, 1023 })
    {
        SCOPED_TRACE(frames);
        auto p = quietProcessor();
        const auto out = run(*p, input, 2, frames);
        ASSERT_EQ(out.size(), expected.size());
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - expected[i]));
        EXPECT_LT(worst, 1e-12);
    }
}

TEST(CallbackEdges, LearningWhileBypassedFeedsTheAnalysersButGathersNoLearnData)
{
    auto p = makeProcessor(2);
    p->sendCommand(orv::DataCommand::SetLearning, true);
    juce::AudioBuffer<double> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        p->processBlockBypassed(buffer, midi);
    }
    EXPECT_EQ(p->currentAnalyserMode(), 3);
    EXPECT_FALSE(p->hasLearnData());

    p->processBlock(buffer, midi);
    EXPECT_TRUE(p->hasLearnData());
    buffer.clear();
    p->processBlockBypassed(buffer, midi);
    EXPECT_TRUE(p->hasLearnData()) << "once raised it stays";
}
