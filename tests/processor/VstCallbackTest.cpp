// REAPER's two vendor requests about parameters, as a VST2 wrapper would hand them over.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "processor/TestProcessor.h"

using orvtest::TestProcessor;

namespace
{
// Request indices as the wrapper hands them over; any other index must go unanswered.
constexpr juce::int32 kIsStepped = 8;
constexpr juce::int32 kTextToNormalised = 27;
// The value the handler returns when it answers a request; 0 means not answered.
constexpr juce::pointer_sized_int kAnswered = 0xBEEF;

juce::pointer_sized_int ask(TestProcessor& p, juce::int32 index, int parameter, void* ptr)
{
    return p.handleVstManufacturerSpecific(index, parameter, ptr, 0.0f);
}
} // namespace

TEST(VstCallback, SteppedParametersAreAnsweredAndOthersNot)
{
    TestProcessor p;
    using namespace orv::EqParam;
    struct Case
    {
        int parameter;
        juce::pointer_sized_int expected;
    };
    // Band on and quality are answered as stepped, while gain and frequency are not; -1 and
    // numParams lie outside the parameter range and also get 0.
    const Case cases[] = { { bandIndex(1, bandOn), kAnswered },
                           { bandIndex(1, bandGain), 0 },
                           { qualityParam, kAnswered },
                           { bandIndex(1, bandFreq), 0 },
                           { -1, 0 },
                           { numParams, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(ask(p, kIsStepped, c.parameter, nullptr), c.expected) << c.parameter;
}

TEST(VstCallback, TextToNormalisedFillsTheHostsBuffer)
{
    TestProcessor p;
    const int gain = orv::EqParam::bandIndex(1, orv::EqParam::bandGain);
    const orv::Parameter& parameter = p.getParamManager().getParameter(gain);

    char buffer[orv::OrvanelAudioProcessor::kVendorTextBufferSize];
    // Text that does not parse still gets an answer, but the buffer is emptied rather than left
    // holding the input.
    std::strcpy(buffer, "abc");
    EXPECT_EQ(ask(p, kTextToNormalised, gain, buffer), kAnswered);
    EXPECT_STREQ(buffer, "");

    std::strcpy(buffer, "-6");
    EXPECT_EQ(ask(p, kTextToNormalised, gain, buffer), kAnswered);
    float expected = -1.0f;
    // The expected value comes from the parameter's own conversion, so the test checks the
    // formatting and not the scale.
    ASSERT_TRUE(parameter.textToNormalised("-6", expected));
    // Six decimals with a point, as "%f" prints it.
    EXPECT_STREQ(buffer, juce::String::formatted("%f", (double) expected).toRawUTF8());
    EXPECT_NEAR(std::atof(buffer), expected, 1e-6);
    // -6 must land strictly between 0 and 0.5 of the normalised range.
    EXPECT_GT(expected, 0.0f);
    EXPECT_LT(expected, 0.5f);

    // No buffer: the text reads as empty and nothing is written.
    EXPECT_EQ(ask(p, kTextToNormalised, gain, nullptr), kAnswered);
    // A buffer without a terminating zero is read no further than the size REAPER promises.
    char unterminated[orv::OrvanelAudioProcessor::kVendorTextBufferSize];
    // With no zero byte anywhere, a shorter strlen afterwards shows that the handler wrote a
    // terminated answer inside the buffer.
    std::memset(unterminated, '7', sizeof(unterminated));
    EXPECT_EQ(ask(p, kTextToNormalised, gain, unterminated), kAnswered);
    EXPECT_LT(std::strlen(unterminated), sizeof(unterminated));
}

TEST(VstCallback, OtherRequestsAreNotAnswered)
{
    TestProcessor p;
    char buffer[16] = "1";
    // These are the neighbours of both answered indices, plus 0 and -1; the buffer must come back
    // as "1".
    for (juce::int32 index : { 0, 7, 9, 26, 28, -1 })
        EXPECT_EQ(ask(p, index, 0, buffer), 0) << index;
    EXPECT_STREQ(buffer, "1");
    // The can-do query also returns 0 for this buffer.
    EXPECT_EQ(p.handleVstPluginCanDo(0, 0, buffer, 0.0f), 0);
}
