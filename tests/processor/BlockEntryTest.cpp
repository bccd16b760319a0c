/*
 * Checks how the processor's block entry points handle float and double buffers: float blocks are
 * copied into double channels, processed and rounded back, and the test processor's records (seen
 * channels, bypass state, buffer address, block callbacks) show what reached the double path. A
 * last case checks that preparing at a new sample rate flags only rate-dependent parameters and
 * that releasing keeps the requested latency.
 */
#include <gtest/gtest.h>

#include "processor/TestProcessor.h"

using orvtest::TestProcessor;

TEST(BlockEntry, FloatBlocksGoThroughTheDoublePathAndComeBackRounded)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> input(buffer);
    juce::MidiBuffer midi;

    p.processBlock(buffer, midi);
    EXPECT_FALSE(p.lastBypassed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            // Widening a float to double is exact, so the double path must have seen the input bit
            // for bit.
            EXPECT_EQ(p.seenChannels[(size_t) ch][(size_t) i], (double) input.getSample(ch, i));
            // The halving is done in double and only then rounded to float.
            EXPECT_EQ(buffer.getSample(ch, i), (float) ((double) input.getSample(ch, i) * 0.5));
        }

    p.processBlockBypassed(buffer, midi);
    EXPECT_TRUE(p.lastBypassed);
}

TEST(BlockEntry, MissingInputChannelsEnterAsSilenceAndOnlyPresentOnesAreWritten)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(1, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // The one-channel buffer still enters as two channels, the missing second one filled with
    // zeros, and the present one comes back as 0.5 * 0.5 = 0.25.
    ASSERT_EQ(p.seenChannels.size(), 2u);
    for (double v : p.seenChannels[1])
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(buffer.getSample(0, 10), 0.25f);
}

TEST(BlockEntry, BlocksLongerThanAnnouncedAreConvertedInPieces)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 100);
    juce::AudioBuffer<float> buffer(2, 250);
    for (int i = 0; i < 250; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, (float) i);
    juce::MidiBuffer midi;
    int calls = 0;
    p.onBlock = [&calls] { ++calls; };
    p.processBlock(buffer, midi);
    // Prepared for 100 frames, the 250-frame block is converted in pieces of at most 100, three of
    // them, so onBlock runs three times.
    EXPECT_EQ(calls, 3);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(buffer.getSample(1, i), (float) i * 0.5f) << i;
}

TEST(BlockEntry, DoubleBlocksArriveWithoutACopy)
{
    TestProcessor p;
    p.prepareToPlay(48000.0, 32);
    juce::AudioBuffer<double> buffer(2, 32);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // The double path works on the caller's own buffer, checked by its address.
    EXPECT_EQ(p.lastDoubleBuffer, &buffer);
    EXPECT_FALSE(p.lastBypassed);
    p.processBlockBypassed(buffer, midi);
    EXPECT_TRUE(p.lastBypassed);
}

TEST(BlockEntry, PreparingAtANewRateMarksRateDependentParametersOnly)
{
    TestProcessor p;
    const int freq = orv::EqParam::bandIndex(1, orv::EqParam::bandFreq);
    const int gain = orv::EqParam::bandIndex(1, orv::EqParam::bandGain);
    auto& m = p.getParamManager();

    p.prepareToPlay(48000.0, 256);
    p.settleEngine();
    p.prepareToPlay(48000.0, 256);
    // A second prepare at the same rate leaves the frequency's engine flag clear; moving to 96 kHz
    // sets it for frequency but not for gain.
    EXPECT_FALSE(m.getParameter(freq).hasChangeFlags(orv::ChangeFlags::engine));

    p.prepareToPlay(96000.0, 256);
    EXPECT_TRUE(m.getParameter(freq).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_FALSE(m.getParameter(gain).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_EQ(p.getPreparedSampleRate(), 96000.0);
    EXPECT_TRUE(p.getIsPrepared());

    p.setLatencySamples(123);
    p.releaseResources();
    EXPECT_FALSE(p.getIsPrepared());
    // Releasing ends the prepared state but keeps the latency last requested, with no latency
    // change left pending.
    EXPECT_EQ(p.getRequestedLatency(), 123);
    EXPECT_FALSE(p.isLatencyChangePending());
}
