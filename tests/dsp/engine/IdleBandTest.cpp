#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/FilterTestSupport.h"

using namespace filtertest;
using namespace orv;

namespace
{
bool sameBits(const Biquad& a, const Biquad& b)
{
    const double av[4] = { a.x1, a.x2, a.y1, a.y2 };
    const double bv[4] = { b.x1, b.x2, b.y1, b.y2 };
    return std::memcmp(av, bv, sizeof av) == 0;
}
} // namespace

// A band returned to 0 dB keeps ticking on zeros until its state has come to rest (without
// denormal flushing, at a subnormal value rounding holds in place), and is then skipped. Through the decay, the rest and the return to a gain, its state must be bit for bit
// that of a section ticked on zeros every frame, and the band must sound as before.
TEST(IdleBands, UnityBandDecaysRestsAndResumesAsTickingEveryFrame)
{
    auto e = makeMonoEngine(48000.0);
    enableBand(*e, 0);
    setBandDb(*e, 0, 0, 2, 1000.0, 6.0);
    std::vector<double> x(256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(0.37 * double(i * i + 1));
    runBlocks<double>(x, [&](SampleBlock<double>& b) { e->processBlock(b); });

    setBandDb(*e, 0, 0, 2, 1000.0, 0.0);
    Biquad reference = e->unitD.activeSection[0];
    ASSERT_NE(reference.y1, 0.0);
    SampleBlock<double> block;
    int chunks = 0;
    int restingChunks = 0;
    // Long enough for the state to fall through the subnormal range to zero.
    for (; chunks < 20000 && restingChunks < 10; ++chunks)
    {
        block.count = 1 + chunks % 32;
        const Biquad before = reference;
        for (int i = 0; i < block.count; ++i)
        {
            block[i] = x[size_t(i)];
            reference.tick(0.0);
        }
        e->unitD.processCuts(block);
        ASSERT_TRUE(sameBits(e->unitD.activeSection[0], reference)) << "chunk " << chunks;
        if (sameBits(before, reference))
            ++restingChunks;
    }
    ASSERT_EQ(restingChunks, 10) << "the state never came to rest: " << reference.y1 << " " << reference.y2;

    // Back to a cut: the unit's output equals a fresh unit's given the same (resting) state.
    setBandDb(*e, 0, 0, 2, 1000.0, -6.0);
    auto fresh = makeMonoEngine(48000.0);
    enableBand(*fresh, 0);
    setBandDb(*fresh, 0, 0, 2, 1000.0, -6.0);
    fresh->unitD.activeSection[0].x1 = reference.x1;
    fresh->unitD.activeSection[0].x2 = reference.x2;
    fresh->unitD.activeSection[0].y1 = reference.y1;
    fresh->unitD.activeSection[0].y2 = reference.y2;
    const auto y = runBlocks<double>(x, [&](SampleBlock<double>& b) { e->unitD.processCuts(b); });
    const auto z = runBlocks<double>(x, [&](SampleBlock<double>& b) { fresh->unitD.processCuts(b); });
    EXPECT_EQ(y, z);
    EXPECT_NE(y, x);
}
