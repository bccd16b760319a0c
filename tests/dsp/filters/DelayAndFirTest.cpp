/*
 * Checks the delay lines and the correction FIR by feeding known ramps and checking exactly where
 * each sample comes out. DelayLine is run per sample and in place per block, across its ring end,
 * and resized with its newest samples kept. StereoDelayLine is sized from a rate and a time, then
 * resized the same way. CorrectionFir is checked for how init trims a kernel, for convolution
 * across its history wrap, and for what assign keeps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/fir/CorrectionFir.h"
#include "dsp/filters/DelayLine.h"
#include "dsp/filters/StereoDelayLine.h"

using namespace orv;

namespace
{
// Feeds 1, 2, 3, ... and returns what comes out.
std::vector<double> feed(DelayLine& line, int count, double start)
{
    // Feeds start, start + 1, ... for count samples and returns each output in order.
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(line.process(start + i));
    return out;
}
} // namespace

TEST(DelayLine, DelaysByItsLengthAndEmptyPassesThrough)
{
    DelayLine line;
    // A line with no length set returns its input unchanged.
    EXPECT_EQ(line.process(5.0), 5.0);
    ASSERT_TRUE(line.setLength(3));
    // The first three outputs are the zeros the line starts with; input 1 comes out on the fourth
    // call.
    EXPECT_EQ(feed(line, 6, 1.0), (std::vector<double>{ 0, 0, 0, 1, 2, 3 }));
    ASSERT_TRUE(line.setLength(0));
    EXPECT_EQ(line.process(7.0), 7.0);
}

// Blocks in place, shorter and longer than the ring and crossing its end, mixed with single
// samples, still give the ramp exactly `length` samples late.
TEST(DelayLine, BlocksInPlaceDelayAcrossTheRingEnd)
{
    // Length 64 is shorter than the 70-sample block, so that block crosses the ring end.
    for (const uint32_t length : { 1u, 5u, 64u })
    {
        DelayLine line;
        ASSERT_TRUE(line.setLength(length));
        std::vector<double> out;
        double next = 1.0;
        // A single sample follows each block, so 121 samples pass in all; the 0 count checks an
        // empty block.
        for (const int count : { 3, 1, 7, 0, 70, 2, 33 })
        {
            std::vector<double> block(static_cast<size_t>(count));
            for (double& x : block)
                x = next++;
            line.processInPlace(block.data(), count);
            out.insert(out.end(), block.begin(), block.end());
            out.push_back(line.process(next++));
        }
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < length ? 0.0 : double(i + 1 - length)) << length << " at " << i;
    }
}

TEST(DelayLine, ResizeKeepsTheMostRecentSamples)
{
    struct Case
    {
        uint32_t from, to;
        std::vector<double> expected; // output after the resize, feeding zeros
    };
    // Before the resize the line has seen 1..10.
    const Case cases[] = {
        { 4, 6, { 0, 0, 7, 8, 9, 10 } },
        { 6, 4, { 7, 8, 9, 10 } },
        { 4, 4, { 7, 8, 9, 10 } },
    };
    // After 1..10, a length of 4 holds 7..10. Growing to 6 puts two zeros before them, and
    // shrinking 6 to 4 drops 5 and 6.
    for (const Case& c : cases)
    {
        DelayLine line;
        line.setLength(c.from);
        feed(line, 10, 1.0);
        line.setLength(c.to);
        std::vector<double> out;
        for (uint32_t i = 0; i < c.to; ++i)
            out.push_back(line.process(0.0));
        EXPECT_EQ(out, c.expected) << c.from << " -> " << c.to;
    }
}

TEST(StereoDelayLine, LengthFromRateAndResizeKeepsNewestFrames)
{
    StereoDelayLine line;
    line.setLength(2, 48000.0, 0.015);
    // 0.015 s is 720 frames at 48000 and 661.5 at 44100; the expected 722 and 662 fit the first
    // argument being added and the fraction rounded up.
    EXPECT_EQ(line.length(), 722u);
    line.setLength(0, 44100.0, 0.015);
    EXPECT_EQ(line.length(), 662u);

    line.setLength(3);
    for (int i = 1; i <= 5; ++i)
        line.process(S_Sample(i, -i));
    line.setLength(5);
    // Length 3 holds frames 3..5, and growing to 5 adds two zeros ahead of them; the right lane
    // mirrors with negated values.
    const double expectedLeft[] = { 0, 0, 3, 4, 5 };
    for (double e : expectedLeft)
    {
        const S_Sample out = line.process(S_Sample(0.0));
        EXPECT_EQ(out.left(), e);
        EXPECT_EQ(out.right(), -e);
    }
}

TEST(CorrectionFir, InitDropsOnlyAnOddTrailingZero)
{
    const double odd[] = { 0.5, 0.25, 0.0 };
    const double even[] = { 0.5, 0.25, 0.125, 0.0 };
    CorrectionFir<double> a, b;
    ASSERT_TRUE(a.init(odd, 3, 8));
    ASSERT_TRUE(b.init(even, 4, 8));
    // The odd kernel loses its trailing zero and has 2 taps; the even one keeps its zero and has
    // 4.
    EXPECT_EQ(a.taps(), 2u);
    EXPECT_EQ(b.taps(), 4u);
    EXPECT_EQ(a.offset(), 3u); // 8/2 - 2/2
    EXPECT_EQ(a.position(), 8u);
}

TEST(CorrectionFir, FiltersAcrossTheRingWrapAndAssignKeepsHistory)
{
    const double taps[] = { 1.0, 0.5, 0.25 };
    CorrectionFir<double> fir;
    // Three taps in a history of 4 over 40 samples, so the write position wraps many times.
    ASSERT_TRUE(fir.init(taps, 3, 4));
    std::vector<double> in, out;
    for (int i = 0; i < 40; ++i)
    {
        in.push_back(i % 7 - 3.0);
        out.push_back(fir.process(in.back()));
    }
    // From i = 2 on, all three taps see real input; earlier outputs lack terms.
    for (int i = 2; i < 40; ++i)
        EXPECT_DOUBLE_EQ(out[i], in[i] + 0.5 * in[i - 1] + 0.25 * in[i - 2]) << i;

    // Same history length: the running history stays; only the coefficients change.
    const double other[] = { 2.0, 0.0, 0.0, 1.0 };
    CorrectionFir<double> source;
    source.init(other, 4, 4);
    ASSERT_TRUE(fir.assign(source));
    EXPECT_EQ(fir.taps(), 4u);
    // The new kernel gives 2·x[n] + x[n−3], and the kept history makes x[n−3] equal to in[37].
    EXPECT_DOUBLE_EQ(fir.process(1.0), 2.0 * 1.0 + in[37]);

    // Another length: a fresh, empty history.
    CorrectionFir<double> longer;
    longer.init(other, 4, 16);
    fir.assign(longer);
    EXPECT_EQ(fir.historyLength(), 16u);
    EXPECT_EQ(fir.position(), 16u);
    // The history starts from zeros, so only the 2·1 term remains.
    EXPECT_DOUBLE_EQ(fir.process(1.0), 2.0);
}
