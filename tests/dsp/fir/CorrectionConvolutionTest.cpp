#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/SignalTestSupport.h"
#include "dsp/fir/CorrectionConvolution.h"
#include "dsp/fir/FftConvolver.h"

using namespace orv;
using signaltest::uniformNoise;

namespace
{
// y[j] = Σ h[k] x[j − k − delay]
std::vector<double> reference(const std::vector<double>& x, const std::vector<double>& h, size_t delay)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
        for (size_t k = 0; k < h.size(); ++k)
            if (j >= k + delay)
                y[j] += h[k] * x[j - k - delay];
    return y;
}
} // namespace

TEST(FftConvolver, EqualsDirectConvolutionDelayedByBlockAndPlacement)
{
    struct Case
    {
        uint32_t n, taps;
        bool centred;
    };
    for (const Case& c :
         { Case{ 64, 64, false }, Case{ 96, 17, true }, Case{ 512, 300, true }, Case{ 32, 100, false } })
    {
        SCOPED_TRACE(c.n);
        const auto h = uniformNoise(c.taps, c.taps);
        const auto x = uniformNoise(5 * c.n + 13, 7);
        FftConvolver conv;
        conv.setSize(c.n, c.centred);
        conv.setKernel(h.data(), c.taps);
        // A kernel longer than the block is cut to its first n taps.
        const std::vector<double> used(h.begin(), h.begin() + std::min(c.n, c.taps));
        const size_t delay = c.n + (c.centred ? (c.n - used.size()) / 2 : 0);
        EXPECT_EQ(conv.latency(), delay);
        const auto expected = reference(x, used, delay);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(conv.processSample(x[i]), expected[i], 1e-10) << i;
    }
}

TEST(FftConvolver, BypassedIsAPureDelayAndLanesStayApart)
{
    StereoFftConvolver conv;
    conv.setSize(512, true);
    const auto l = uniformNoise(2000, 1), r = uniformNoise(2000, 2);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const S_Sample y = conv.processSample(S_Sample(l[i], r[i]));
        ASSERT_EQ(y.left(), i >= 768 ? l[i - 768] : 0.0);
        ASSERT_EQ(y.right(), i >= 768 ? r[i - 768] : 0.0);
    }
}

TEST(FftConvolver, AssignKeepsRunningStateAndCarryCopiesIt)
{
    const auto h = uniformNoise(40, 3), x = uniformNoise(700, 4);
    // Sizes 1 and 0 are those of engines without a correction design.
    for (uint32_t n : { 128u, 1u, 0u })
    {
        SCOPED_TRACE(n);
        FftConvolver a, b;
        a.setSize(n, true);
        a.setKernel(h.data(), 40);
        b.setSize(n, true);
        for (size_t i = 0; i < 300; ++i)
            a.processSample(x[i]);
        b.assign(a);
        b.carryStateFrom(a);
        for (size_t i = 300; i < x.size(); ++i)
            ASSERT_EQ(a.processSample(x[i]), b.processSample(x[i]));
    }
}

// The block form in chunks of any size, in place, in every work slot, gives the convolution
// the sample form gives, lane by lane; a one-sample convolver included.
TEST(FftConvolver, BlockFormInAnyChunksAndSlotsEqualsTheConvolution)
{
    struct Case
    {
        uint32_t n, taps;
        bool centred;
        uint32_t slot, slots;
    };
    for (const Case& c : { Case{ 1152, 1000, true, 2, 3 }, Case{ 96, 17, true, 0, 3 }, Case{ 64, 64, false, 1, 2 },
                           Case{ 1, 1, true, 0, 1 }, Case{ 36, 5, false, 0, 1 } })
    {
        SCOPED_TRACE(c.n);
        const auto h = uniformNoise(c.taps, c.taps + 1);
        const auto l = uniformNoise(6 * c.n + 77, 11), r = uniformNoise(6 * c.n + 77, 12);
        StereoFftConvolver conv;
        conv.setSize(c.n, c.centred);
        conv.setWorkSlot(c.slot, c.slots);
        conv.setKernel(h.data(), c.taps);
        const size_t delay = conv.latency();
        const auto expectedLeft = reference(l, h, delay), expectedRight = reference(r, h, delay);
        std::vector<S_Sample> y(l.size());
        for (size_t i = 0; i < l.size(); ++i)
            y[i] = S_Sample(l[i], r[i]);
        const int chunks[] = { 7, 64, 1, 200, 33, 128 };
        for (size_t at = 0, k = 0; at < y.size(); ++k)
        {
            const int count = int(std::min<size_t>(size_t(chunks[k % 6]), y.size() - at));
            conv.processBlock(y.data() + at, y.data() + at, count);
            at += size_t(count);
        }
        for (size_t i = 0; i < y.size(); ++i)
        {
            ASSERT_NEAR(y[i].left(), expectedLeft[i], 1e-10) << i;
            ASSERT_NEAR(y[i].right(), expectedRight[i], 1e-10) << i;
        }
    }
}

// A running convolver that takes a kernel after a bypassed stretch (an engine hand-over) does
// not mix in spectra from before: once the delay has passed, it gives the full convolution of
// the input it was fed all along.
TEST(FftConvolver, KernelAfterBypassConvolvesTheWholeKeptInput)
{
    const uint32_t n = 256;
    const auto h = uniformNoise(200, 21), x = uniformNoise(3000, 22);
    FftConvolver running, design;
    running.setSize(n, true);
    design.setSize(n, true);
    design.setKernel(h.data(), 200);
    // Filtered, then bypassed, then filtered again.
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i == 500)
            running.assign(design);
        if (i == 1200)
        {
            FftConvolver bypass;
            bypass.setSize(n, true);
            running.assign(bypass);
        }
        if (i == 1901)
            running.assign(design);
        y[i] = running.processSample(x[i]);
    }
    const auto expected = reference(x, h, design.latency());
    for (size_t i = 1901 + 2 * n; i < x.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-10) << i;
    // Bypassed, a pure delay again once the filtered tail has passed.
    for (size_t i = 1200 + 2 * n; i < 1901; ++i)
        ASSERT_EQ(y[i], x[i - (n + n / 2)]) << i;
}

TEST(DirectConvolution, BlockAndSampleFormsGiveTheCausalConvolution)
{
    const auto h = uniformNoise(37, 5), x = uniformNoise(1000, 6);
    const auto expected = reference(x, h, 0);
    for (int chunk : { 1, 7, 32, 33, 100 })
    {
        CorrectionFir<double> fir;
        ASSERT_TRUE(fir.init(h.data(), 37, 64));
        std::vector<double> y(x.size());
        for (size_t at = 0; at < x.size(); at += size_t(chunk))
        {
            const int count = int(std::min<size_t>(size_t(chunk), x.size() - at));
            directConvolve(fir, x.data() + at, y.data() + at, count);
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-12) << chunk << " " << i;
    }
}

TEST(DirectConvolution, CentredFormDelaysByHalfTheHistory)
{
    // A symmetric kernel centred in a history of L delays its centre tap by L/2.
    const std::vector<double> h = { 0.25, 0.5, 1.0, 0.5, 0.25 };
    const auto x = uniformNoise(300, 8);
    CorrectionFir<double> fir;
    fir.init(h.data(), 5, 64);
    const auto expected = reference(x, h, 32 - 2);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(convolveWithOffset(fir, x[i]), expected[i], 1e-12);

    CorrectionFir<double> empty;
    empty.init(nullptr, 0, 64);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(convolveWithOffset(empty, x[i]), i >= 32 ? x[i - 32] : 0.0);

    CorrectionFir<double> none;
    none.init(nullptr, 0, 0);
    EXPECT_EQ(convolveWithOffset(none, 0.7), 0.7);
    double out = 1.0;
    const double in = 0.7;
    directConvolve(none, &in, &out, 1);
    EXPECT_EQ(out, 0.0);
}
