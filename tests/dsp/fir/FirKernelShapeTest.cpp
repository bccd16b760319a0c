// The block FIR kernel at the register shapes of its wider paths, on any processor: the kernel is
// compiled here with a plain-array register of 4 and of 8 doubles (the AVX2 and AVX-512 shapes:
// 8 and 16 sums in flight), so the passes, the leftover registers and the lane-by-lane tail run
// with those widths even where the processor (or the compiler: the wide paths are built by GCC
// only) never takes them. Every output must be the plain sum in the documented order, bit for bit,
// and nothing outside the output's frames written; the buffers are exactly as long as the taps
// reach, so the address sanitizer's tree also sees a read past them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/fir/FirRows.h"

using namespace orv;

namespace firshape
{
template <int Width, int Chains> struct PlainVec
{
    struct R
    {
        double v[Width];
    };
    static constexpr int kWidth = Width;
    static constexpr int kChains = Chains;
    static R zero() { return broadcast(0.0); }
    static R broadcast(double x)
    {
        R r;
        for (double& d : r.v)
            d = x;
        return r;
    }
    static R load(const double* p)
    {
        R r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static R add(R a, R b)
    {
        for (int i = 0; i < Width; ++i)
            a.v[i] = a.v[i] + b.v[i];
        return a;
    }
    static R mul(R a, R b)
    {
        for (int i = 0; i < Width; ++i)
            a.v[i] = a.v[i] * b.v[i];
        return a;
    }
    static void store(double* p, R a) { std::memcpy(p, a.v, sizeof a.v); }
};

namespace shape4
{
using Vec = PlainVec<4, 8>;
#include "dsp/fir/FirRowsKernel.inc"
} // namespace shape4

namespace shape8
{
using Vec = PlainVec<8, 16>;
#include "dsp/fir/FirRowsKernel.inc"
} // namespace shape8

using Kernel = void (*)(const FirTaps&, const double*, int, double*);

// The sum the header promises, written from its words: tap j into partial sum j mod A, the taps
// after the last whole group into the first, combined as ((s0 + s1) + (s2 + s3)).
double promisedSum(const FirTaps& t, const double* base, int k, int lanes, int lane)
{
    const uint32_t a = t.accumulators;
    const uint32_t whole = t.count - t.count % a;
    double s[4] = {};
    for (uint32_t j = 0; j < t.count; ++j)
    {
        const std::ptrdiff_t offset = t.offsets != nullptr ? t.offsets[j] : std::ptrdiff_t(j) * t.step;
        const double x = base[(std::ptrdiff_t(k) + offset) * lanes + lane];
        const double product = x * t.coefficients[j];
        double& sum = j < whole ? s[j % a] : s[0];
        sum = sum + product;
    }
    if (a == 1)
        return s[0];
    if (a == 2)
        return s[0] + s[1];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Shape
{
    const char* name;
    Kernel mono;
    Kernel stereo;
};
} // namespace firshape

TEST(FirKernelShapes, WiderRegistersGiveThePromisedSumsAndStayInsideTheirBuffers)
{
    using namespace firshape;
    const Shape shapes[] = { { "4 wide", shape4::firRowsMono, shape4::firRowsStereo },
                             { "8 wide", shape8::firRowsMono, shape8::firRowsStereo } };
    std::mt19937 g(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> coefficients(260);
    for (double& c : coefficients)
        c = value(g);
    // A decimator's tap table: rising, uneven steps.
    std::vector<int32_t> table(260);
    for (size_t j = 0; j < table.size(); ++j)
        table[j] = int32_t(j * 3 + j % 2);
    constexpr double kGuard = -12345.678;
    constexpr int kGuardFrames = 9;

    for (const Shape& shape : shapes)
        for (int lanes : { 1, 2 })
            for (uint32_t accumulators : { 1u, 2u, 4u })
                for (uint32_t taps : { 1u, 2u, 3u, 5u, 16u, 17u, 63u, 259u })
                    for (int step : { 1, 2, 0 }) // 0: the table
                        for (int n : { 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 127, 128, 129, 200 })
                        {
                            FirTaps t;
                            t.coefficients = coefficients.data();
                            t.count = taps;
                            t.accumulators = accumulators;
                            t.step = step == 0 ? 1 : step;
                            t.offsets = step == 0 ? table.data() : nullptr;
                            const std::ptrdiff_t reach =
                                step == 0 ? table[taps - 1] : std::ptrdiff_t(taps - 1) * t.step;
                            // Exactly the frames the taps reach, each array on the heap alone.
                            const size_t inputCount = size_t(std::ptrdiff_t(n) + reach) * size_t(lanes);
                            std::unique_ptr<double[]> input(new double[inputCount]);
                            for (size_t i = 0; i < inputCount; ++i)
                                input[i] = value(g);
                            const size_t outputCount = size_t(n) * size_t(lanes);
                            const size_t guard = size_t(kGuardFrames) * size_t(lanes);
                            std::vector<double> output(guard + outputCount + guard, kGuard);
                            double* out = output.data() + guard;
                            (lanes == 1 ? shape.mono : shape.stereo)(t, input.get(), n, out);

                            SCOPED_TRACE(testing::Message()
                                         << shape.name << ", lanes " << lanes << ", accumulators " << accumulators
                                         << ", taps " << taps << ", step " << step << ", outputs " << n);
                            for (size_t i = 0; i < guard; ++i)
                            {
                                ASSERT_TRUE(sameBits(output[i], kGuard))
                                    << "written " << guard - i << " before the first";
                                ASSERT_TRUE(sameBits(output[guard + outputCount + i], kGuard))
                                    << "written " << i + 1 << " past the last";
                            }
                            for (int k = 0; k < n; ++k)
                                for (int lane = 0; lane < lanes; ++lane)
                                    ASSERT_TRUE(
                                        sameBits(out[k * lanes + lane], promisedSum(t, input.get(), k, lanes, lane)))
                                        << "output " << k << " lane " << lane;
                        }
}
