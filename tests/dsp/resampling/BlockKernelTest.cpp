// The block kernels against the one-output loops they replace, on each vector path: same bits,
// whatever the block and chunk sizes. A path the build or the processor cannot run is skipped
// with the reason.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/fir/CorrectionConvolution.h"
#include "dsp/fir/FirRows.h"
#include "dsp/fir/SimdPathTestSupport.h"
#include "dsp/resampling/HalfbandPair.h"
#include "dsp/resampling/LowpassKernel.h"
#include "dsp/resampling/PolyphaseSet.h"

using namespace orv;

namespace
{
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(S_Sample a, S_Sample b) { return sameBits(a.left(), b.left()) && sameBits(a.right(), b.right()); }

double randomValue(std::mt19937& g) { return std::uniform_real_distribution<double>(-1.0, 1.0)(g); }
template <typename T> T randomSample(std::mt19937& g);
template <> S_Sample randomSample<S_Sample>(std::mt19937& g)
{
    const double l = randomValue(g);
    return S_Sample(l, randomValue(g));
}

// Output k of a full-rate low-pass at frame k·L, summed plainly in long double: an oracle
// for the phase bookkeeping that knows nothing of polyphase buffers.
double directDecimated(const std::vector<double>& h, const std::vector<double>& x, size_t k, uint32_t factor)
{
    long double sum = 0.0L;
    for (size_t i = 0; i < h.size(); ++i)
        if (k * factor >= i)
            sum += (long double) h[i] * x[k * factor - i];
    return double(sum);
}
class BlockKernelPaths : public testing::TestWithParam<SimdPath>
{
};

// The baseline path's result of run, to compare a wider path's with (the baseline's own
// instance compares nothing).
template <typename Run> auto onBaseline(Run&& run)
{
    const simdtest::PathLimit baseline(SimdPath::baseline);
    return run();
}
} // namespace

INSTANTIATE_TEST_SUITE_P(, BlockKernelPaths, testing::ValuesIn(simdtest::kAllPaths), simdtest::PathName());

// Each output sums its taps in the one-output loop's order: bit-identical to firDot for any
// tap count (tails included), any block length and every path; both lanes of a stereo frame.
TEST_P(BlockKernelPaths, RowsMatchTheOneOutputDotProduct)
{
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    std::mt19937 g(7);
    std::vector<double> history(600), coefficients(300);
    std::vector<S_Sample> stereo(600);
    for (double& v : history)
        v = randomValue(g);
    for (S_Sample& v : stereo)
        v = randomSample<S_Sample>(g);
    for (double& v : coefficients)
        v = randomValue(g);
    for (uint32_t taps : { 1u, 3u, 4u, 7u, 128u, 173u, 256u })
        for (int n : { 1, 2, 3, 5, 8, 17, 31, 32, 33 })
        {
            FirTaps t;
            t.coefficients = coefficients.data();
            t.count = taps;
            t.accumulators = 4;
            double out[64];
            S_Sample stereoOut[64];
            firRows(t, history.data(), n, out);
            firRows(t, stereo.data(), n, stereoOut);
            for (int k = 0; k < n; ++k)
            {
                ASSERT_TRUE(sameBits(out[k], firDot(coefficients.data(), history.data() + k, taps)))
                    << "taps " << taps << " n " << n << " k " << k;
                ASSERT_TRUE(sameBits(stereoOut[k], firDot(coefficients.data(), stereo.data() + k, taps)))
                    << "taps " << taps << " n " << n << " k " << k;
            }
        }
}

// The decimator equals a plain full-rate convolution sampled every L-th frame (the zero taps
// it skips add nothing), gives the baseline path's bits and the same whether its input arrives
// in one array or in the engine's pieces, across many calls of changing size.
TEST_P(BlockKernelPaths, DecimatorMatchesFullRateFilter)
{
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    struct Case
    {
        uint32_t taps;
        double divisor;
        uint32_t factor;
    };
    for (const Case& c : { Case{ 689, 8, 4 }, Case{ 1377, 16, 8 }, Case{ 93, 8, 4 }, Case{ 94, 8, 4 } })
    {
        const std::vector<double> kernel = makeLowpassKernel(c.taps, c.divisor);
        std::mt19937 g(c.taps);
        const size_t outputs = 900;
        std::vector<double> x(outputs * c.factor);
        for (double& v : x)
            v = randomValue(g);
        // The whole output, with the input in one array, then in pieces.
        auto run = [&] {
            std::vector<std::vector<double>> results;
            for (bool inPieces : { false, true })
            {
                PolyphaseDecimator<double> down;
                EXPECT_TRUE(down.init(kernel.data(), c.taps, c.factor));
                std::vector<double> y(outputs);
                size_t done = 0;
                for (int call = 0; done < outputs; ++call)
                {
                    const int n = int(std::min<size_t>(size_t(1 + (call * 11) % 32), outputs - done));
                    const double* in = x.data() + done * c.factor;
                    if (inPieces)
                    {
                        // L pieces of n frames, as the engine hands them over.
                        const double* pieces[8];
                        for (uint32_t p = 0; p < c.factor; ++p)
                            pieces[p] = in + size_t(p) * size_t(n);
                        down.process(pieces, n, y.data() + done, n);
                    }
                    else
                    {
                        down.process(in, y.data() + done, n);
                    }
                    done += size_t(n);
                }
                results.push_back(y);
            }
            return results;
        };
        std::vector<std::vector<double>> results = run();
        if (path != SimdPath::baseline)
            results.push_back(onBaseline(run)[0]);
        // The filter's taps as the decimator holds them (a zero last tap dropped).
        std::vector<double> h(kernel.begin(),
                              kernel.begin() + (c.taps & 1u && kernel.back() == 0.0 ? c.taps - 1 : c.taps));
        for (size_t k = 0; k < outputs; k += 37)
            EXPECT_NEAR(results[0][k], directDecimated(h, x, k, c.factor), 1e-13) << c.taps << " output " << k;
        for (size_t r = 1; r < results.size(); ++r)
            for (size_t k = 0; k < outputs; ++k)
                ASSERT_TRUE(sameBits(results[r][k], results[0][k]))
                    << c.taps << (r == 1 ? " in pieces" : " on the baseline") << ", output " << k;
    }
}

// Filtered and zero-inserting up-sampling share one input history: switching between them
// mid-stream gives the baseline path's bits, and the filtered phases equal firDot over the
// newest-first history they replace.
TEST_P(BlockKernelPaths, InterpolatorMatchesTheOneOutputLoop)
{
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    for (uint32_t taps : { 689u, 1377u, 93u })
    {
        const uint32_t factor = taps == 1377u ? 8 : 4;
        const double divisor = taps == 1377u ? 16.0 : 8.0;
        std::mt19937 g(taps);
        const int inputs = 700;
        std::vector<S_Sample> x(size_t(inputs) + 400);
        for (size_t i = 400; i < x.size(); ++i)
            x[i] = randomSample<S_Sample>(g);
        auto run = [&] {
            PolyphaseSet<S_Sample> set;
            EXPECT_TRUE(set.init(taps, divisor, factor));
            std::vector<S_Sample> y(size_t(inputs) * factor);
            int done = 0;
            for (int call = 0; done < inputs; ++call)
            {
                const int n = std::min(1 + (call * 7) % 32, inputs - done);
                const S_Sample* in = x.data() + 400 + done;
                S_Sample* out = y.data() + size_t(done) * factor;
                if (call % 5 == 3)
                    set.up.processByZeroInsertion(in, out, n);
                else
                    set.up.process(in, out, n);
                done += n;
            }
            return y;
        };
        const std::vector<S_Sample> y = run();
        if (path != SimdPath::baseline)
        {
            const std::vector<S_Sample> reference = onBaseline(run);
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_TRUE(sameBits(y[i], reference[i])) << taps << " frame " << i;
        }

        // Filtered output k, phase p: the phase's taps over inputs k, k-1, ... newest first.
        PolyphaseSet<S_Sample> fresh;
        ASSERT_TRUE(fresh.init(taps, divisor, factor));
        std::vector<S_Sample> z(size_t(inputs) * factor);
        fresh.up.process(x.data() + 400, z.data(), inputs);
        for (int k = 0; k < inputs; k += 13)
        {
            std::vector<S_Sample> newestFirst(400);
            for (size_t j = 0; j < newestFirst.size(); ++j)
                newestFirst[j] = x[size_t(400 + k) - j];
            for (uint32_t p = fresh.up.phase0IsDelay() ? 1 : 0; p < factor; ++p)
            {
                const CorrectionFir<S_Sample>& phase = fresh.up.phase(p);
                ASSERT_TRUE(
                    sameBits(z[size_t(k) * factor + p], firDot(phase.coefficients(), newestFirst.data(), phase.taps())))
                    << taps << " input " << k << " phase " << p;
            }
        }
    }
}

// Live's correction FIRs in blocks: every output equals firDot over the inputs newest first,
// across history wraps, with blocks longer than the history falling back to one at a time.
TEST_P(BlockKernelPaths, CorrectionFirBlocksMatchOneOutputLoop)
{
    ORV_ON_PATH_OR_SKIP(GetParam());
    struct Case
    {
        uint32_t taps, history;
    };
    for (const Case& c : { Case{ 128, 128 }, Case{ 37, 50 }, Case{ 256, 256 }, Case{ 5, 3 }, Case{ 9, 40 } })
    {
        std::mt19937 g(c.taps * 31 + c.history);
        std::vector<double> coefficients(c.taps);
        for (double& v : coefficients)
            v = randomValue(g);
        const int total = 3000;
        std::vector<double> x(size_t(total) + c.history, 0.0);
        for (size_t i = c.history; i < x.size(); ++i)
            x[i] = randomValue(g);
        CorrectionFir<double> fir;
        ASSERT_TRUE(fir.init(coefficients.data(), c.taps, c.history));
        const uint32_t usable = std::min(fir.taps(), c.history);
        int done = 0;
        for (int call = 0; done < total; ++call)
        {
            const int n = std::min(1 + (call * 5) % 32, total - done);
            double block[32];
            std::copy(x.begin() + c.history + done, x.begin() + c.history + done + n, block);
            directConvolve(fir, block, block, n);
            for (int j = 0; j < n; ++j)
            {
                double newestFirst[256];
                for (uint32_t a = 0; a < usable; ++a)
                    newestFirst[a] = x[c.history + size_t(done + j) - a];
                ASSERT_TRUE(sameBits(block[j], firDot(coefficients.data(), newestFirst, usable)))
                    << c.taps << "/" << c.history << " frame " << done + j;
            }
            done += n;
        }
    }
}

// The transform runs on the caller's arrays when they are aligned as FFTW's own, and copies
// otherwise: both give the same bits.
TEST(BlockKernel, RealFftGivesTheSameBitsForAlignedAndUnalignedArrays)
{
    const uint32_t n = 512;
    RealFft<double> fft(n);
    ASSERT_TRUE(fft.valid());
    std::mt19937 g(3);
    // One array aligned to 64 bytes, the same data one element further on in another.
    std::vector<double> storage(2 * n + 16);
    double* aligned = storage.data() + (8 - (reinterpret_cast<uintptr_t>(storage.data()) / 8) % 8) % 8;
    std::vector<double> shifted(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        aligned[i] = shifted[i + 1] = randomValue(g);
    std::vector<double> a(n + 8), b(n + 1);
    double* alignedOut = a.data() + (8 - (reinterpret_cast<uintptr_t>(a.data()) / 8) % 8) % 8;
    fft.forward(aligned, alignedOut);
    fft.forward(shifted.data() + 1, b.data() + 1);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_TRUE(sameBits(alignedOut[i], b[i + 1])) << "forward bin value " << i;
    // In place, and back: aligned and unaligned outputs agree and the input is restored (× N).
    fft.inverse(alignedOut, alignedOut);
    fft.inverse(b.data() + 1, b.data() + 1);
    for (uint32_t i = 0; i < n; ++i)
    {
        ASSERT_TRUE(sameBits(alignedOut[i], b[i + 1])) << "inverse " << i;
        EXPECT_NEAR(alignedOut[i] / n, aligned[i], 1e-14);
    }
}

// One comparison per lane keeps out exactly what the finite and magnitude checks kept out.
TEST(BlockKernel, UnsafeChunksAreSilencedWhateverLaneHoldsTheFault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The one-channel chunk carries the right value.
    struct Case
    {
        double left, right;
        bool stereoSilenced, monoSilenced;
    };
    const Case cases[] = {
        { 0.5, -0.5, false, false },    { 99999.9, -99999.9, false, false }, { 100000.0, 0.0, true, false },
        { 0.0, -100000.0, true, true }, { nan, 0.0, true, false },           { 0.0, -nan, true, true },
        { inf, 0.0, true, false },      { 0.0, -inf, true, true },           { -0.0, 1e-300, false, false },
    };
    for (const Case& c : cases)
    {
        SampleBlock<S_Sample> stereo;
        SampleBlock<double> mono;
        stereo.count = mono.count = 5;
        for (int i = 0; i < 5; ++i)
        {
            stereo[i] = S_Sample(0.25, -0.25);
            mono[i] = 0.25;
        }
        stereo[3] = S_Sample(c.left, c.right);
        mono[3] = c.right;
        silenceUnsafeChunk(stereo);
        silenceUnsafeChunk(mono);
        EXPECT_EQ(stereo[0].left() == 0.0 && stereo[4].right() == 0.0, c.stereoSilenced) << c.left << " " << c.right;
        EXPECT_EQ(mono[0] == 0.0 && mono[4] == 0.0, c.monoSilenced) << c.right;
    }
}

// The factor-2 pair in blocks: the baseline path's bits, for any split of the stream into
// calls, one frame per call included.
TEST_P(BlockKernelPaths, HalfbandPairIsIndependentOfPathAndCallSize)
{
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    for (uint32_t taps : { 47u, 33u })
    {
        std::mt19937 g(taps);
        const int inputs = 800;
        std::vector<S_Sample> x(static_cast<size_t>(inputs)), wideIn(2 * static_cast<size_t>(inputs));
        for (S_Sample& v : x)
            v = randomSample<S_Sample>(g);
        for (S_Sample& v : wideIn)
            v = randomSample<S_Sample>(g);
        auto runPair = [&](int maxCall) {
            HalfbandPair<S_Sample> pair;
            EXPECT_TRUE(pair.init(taps));
            std::vector<S_Sample> y(3 * size_t(inputs));
            for (int done = 0, call = 0; done < inputs; ++call)
            {
                const int n = std::min(1 + (call * 7) % maxCall, inputs - done);
                pair.up.processUp(x.data() + done, y.data() + 2 * size_t(done), n);
                pair.processDown(wideIn.data() + 2 * size_t(done), y.data() + 2 * size_t(inputs) + done, n);
                done += n;
            }
            return y;
        };
        std::vector<std::vector<S_Sample>> results{ runPair(40), runPair(1) };
        if (path != SimdPath::baseline)
            results.push_back(onBaseline([&] { return runPair(40); }));
        for (size_t r = 1; r < results.size(); ++r)
            for (size_t i = 0; i < results[0].size(); ++i)
                ASSERT_TRUE(sameBits(results[r][i], results[0][i]))
                    << taps << (r == 1 ? " one frame per call" : " on the baseline") << ", frame " << i;
    }
}
