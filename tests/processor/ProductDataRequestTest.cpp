/*
 * Tests the processor's request and command interface, as a requester and the window use it. The
 * answer() helper pairs request(id) with getResult(id), so a void var means nothing was kept for
 * that id. Commands go in through sendCommand, and blocks are played through the shared process
 * helper. The tests check the sizes and contents of the display and spectrum replies, and that
 * some replies are handed out once per command. They also check how learning switches the
 * analysers.
 */
#include <gtest/gtest.h>

#include "ProductTestSupport.h"

using namespace producttest;
namespace EqParam = orv::EqParam;
namespace DataRequest = orv::DataRequest;
namespace DataCommand = orv::DataCommand;

namespace
{
// Log-spaced from 20 Hz to 20 kHz as 20 * 1000^(i / (count - 1)); with count 100, i = 0 gives 20
// and i = 99 gives 20000. jmax keeps a count of 1 from dividing by zero, and that single value is
// 20.
juce::var frequencies(int count)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < count; ++i)
        a.add(20.0 * std::pow(1000.0, i / (double) juce::jmax(1, count - 1)));
    return a;
}

// The answer a requester receives now; void when none was kept.
juce::var answer(OrvanelTessalyMAudioProcessor& p, int id) { return p.request(id) ? p.getResult(id) : juce::var(); }

// One cleared 512-frame double block, so that values set just before pass through a processBlock
// call before the data is read.
void playSilentBlock(OrvanelTessalyMAudioProcessor& p, int channels)
{
    juce::AudioBuffer<double> buffer(channels, 512);
    buffer.clear();
    process(p, buffer);
}
} // namespace

// Ids 13 and -1 have no answer, and commands 5 and -1 must leave learning off: the Learning answer
// reads false, whether it comes back void or false.
TEST(ProductDataRequests, UnknownIdsAreVoidAndUnknownCommandsDoNothing)
{
    auto p = makeProcessor(2);
    EXPECT_TRUE(answer(*p, 13).isVoid());
    EXPECT_TRUE(answer(*p, -1).isVoid());
    p->sendCommand(5, 1);
    p->sendCommand(-1, 1);
    EXPECT_FALSE((bool) answer(*p, DataRequest::Learning));
}

// With nothing played, each of the 400 display bands reads exactly -100. The curve frequencies
// hold 50 entries that rise from the first to the last.
TEST(ProductDataRequests, SilenceReadsMinus100InEveryDisplayBand)
{
    auto p = makeProcessor(2);
    const juce::var reply = answer(*p, DataRequest::DisplaySpectrum);
    ASSERT_EQ(reply.size(), 400);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ((double) reply[i], -100.0);
    EXPECT_EQ(answer(*p, DataRequest::DisplayFrequencies).size(), 400);
    const juce::var curve = answer(*p, DataRequest::CurveFrequencies);
    ASSERT_EQ(curve.size(), 50);
    EXPECT_LT((double) curve[0], (double) curve[49]);
}

// A mono processor learns from one second of uniform noise in [-0.5, 0.5). The fixed seed 7 makes
// the input the same on every run.
TEST(ProductDataRequests, MonoInputSpectraAndLearnedCurve)
{
    auto p = makeProcessor(1);
    std::vector<double> noise(48000);
    juce::Random random(7);
    for (auto& x : noise)
        x = random.nextDouble() - 0.5;
    p->sendCommand(DataCommand::SetLearning, true);
    run(*p, noise, 1);

    EXPECT_TRUE((bool) answer(*p, DataRequest::MonoInput));
    const juce::var width = answer(*p, DataRequest::WidthSpectra);
    const juce::var balance = answer(*p, DataRequest::BalanceSpectra);
    // The width and balance replies each hold two 400-band halves.
    ASSERT_EQ(width.size(), 800);
    ASSERT_EQ(balance.size(), 800);
    bool someSignal = false;
    // For mono input, width's second half reads -200 in every band, balance's two halves are
    // equal, and width's first half equals balance's first. At least one band must rise above the
    // -100 silence floor.
    for (int i = 0; i < 400; ++i)
    {
        EXPECT_EQ((double) width[400 + i], -200.0);
        EXPECT_EQ((double) balance[i], (double) balance[400 + i]);
        EXPECT_EQ((double) width[i], (double) balance[i]);
        someSignal = someSignal || (double) balance[i] > -100.0;
    }
    EXPECT_TRUE(someSignal);
    EXPECT_TRUE(p->hasLearnData());

    // Each of the 50 learned points must have element 4 true, element 3 zero and element 1 equal
    // to element 0.
    const juce::var learned = answer(*p, DataRequest::LearnedCurve);
    ASSERT_EQ(learned.size(), 50);
    for (int k = 0; k < 50; ++k)
    {
        EXPECT_TRUE((bool) learned[k][4]);
        EXPECT_EQ((double) learned[k][3], 0.0);
        EXPECT_EQ((double) learned[k][1], (double) learned[k][0]);
    }
}

TEST(ProductDataRequests, DisplayResponseOnlyAfterAChangeOrARequest)
{
    // The same checks run for a stereo and a mono processor.
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        auto p = makeProcessor(channels);
        p->sendCommand(DataCommand::SetResponseFrequencies, frequencies(100));
        p->sendCommand(DataCommand::RequestDisplayEqResponse, {});

        const juce::var first = answer(*p, DataRequest::DisplayEqResponse);
        // The reply has 147 entries of five values, even though only 100 frequencies were set.
        // Entries 100 to 146 must be all zeros, and in mono element 2 is zero and elements 0 and 1
        // match.
        ASSERT_EQ(first.size(), 147);
        for (int k = 0; k < 147; ++k)
        {
            ASSERT_EQ(first[k].size(), 5);
            if (k >= 100)
            {
                for (int e = 0; e < 5; ++e)
                    EXPECT_EQ((double) first[k][e], 0.0);
            }
            if (channels == 1 && k < 100)
            {
                EXPECT_EQ((double) first[k][2], 0.0);
                EXPECT_EQ((double) first[k][0], (double) first[k][1]);
            }
        }
        // A second read with no new command is void, and a fresh RequestDisplayEqResponse brings a
        // full reply again.
        EXPECT_TRUE(answer(*p, DataRequest::DisplayEqResponse).isVoid());
        p->sendCommand(DataCommand::RequestDisplayEqResponse, {});
        EXPECT_EQ(answer(*p, DataRequest::DisplayEqResponse).size(), 147);
    }
}

TEST(ProductDataRequests, EqCurveIncludesTheOutputGainAndIsVoidWhenUnchanged)
{
    auto p = makeProcessor(2);
    // The output gain is set to -6 dB and one block is played so the change passes through a
    // callback. After RequestEqCurve, curve point 20 must sit within 0.05 dB of -6, and a second
    // read without a request is void.
    setValue(*p, EqParam::outGainParam, -6.0);
    playSilentBlock(*p, 2);
    p->sendCommand(DataCommand::RequestEqCurve, {});
    const juce::var curve = answer(*p, DataRequest::EqCurve);
    ASSERT_EQ(curve.size(), 50);
    EXPECT_NEAR((double) curve[20], -6.0, 0.05);
    EXPECT_TRUE(answer(*p, DataRequest::EqCurve).isVoid());
}

TEST(ProductDataRequests, LearningKeepsTheJointAnalyserSmoothedInBalanceMode)
{
    auto p = makeProcessor(2);
    // Mode 2 leaves raw display on analyser unit 0 and off on unit 1. Learning in all instances
    // reaches this processor too: it smooths unit 0 and reports mode 3, and switching learning off
    // restores raw display and mode 0.
    setValue(*p, EqParam::analyzerStereoMode, 2.0);
    playSilentBlock(*p, 2);
    auto& unit0 = p->getDsp().stereo.analysers.unit(0);
    EXPECT_TRUE(unit0.rawDisplay);
    EXPECT_FALSE(p->getDsp().stereo.analysers.unit(1).rawDisplay);

    orv::OrvanelAudioProcessor::setLearningInAllInstances(true);
    EXPECT_TRUE(p->isLearning());
    EXPECT_FALSE(unit0.rawDisplay);
    EXPECT_EQ(p->currentAnalyserMode(), 3);
    orv::OrvanelAudioProcessor::setLearningInAllInstances(false);
    EXPECT_TRUE(unit0.rawDisplay);
    EXPECT_EQ(p->currentAnalyserMode(), 0);
}
