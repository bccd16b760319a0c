/*
 * Checks RealFft against a direct discrete Fourier transform and against itself. In the ordered
 * layout out[0] holds the DC bin and out[1] the Nyquist bin, both real, and bin k lies at out[2k]
 * (real) and out[2k+1] (imaginary). The inverse returns the input scaled by N. The packed layout
 * keeps DC at [0] and Nyquist at [n], each followed by a zero, with the other bins placed as in
 * the ordered one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/RealFft.h"

using namespace orv;

TEST(RealFft, MatchesADirectTransformInTheOrderedLayout)
{
    // Some of these sizes, such as 30 and 96, are not powers of two.
    for (uint32_t n : { 8u, 30u, 96u, 5760u })
    {
        std::vector<double> x(n), out(n);
        for (uint32_t i = 0; i < n; ++i)
            x[i] = std::sin(0.37 * i) + 0.25 * std::cos(1.3 * i * i);
        RealFft<double> fft(n);
        ASSERT_TRUE(fft.valid());
        fft.forward(x.data(), out.data());
        const double pi = 3.14159265358979323846;
        // For n = 8 the bins checked are 0, 1, 3, 3 and 4; the tolerance grows with n because each
        // direct sum adds n terms.
        for (uint32_t k : { 0u, 1u, 3u, n / 2 - 1, n / 2 })
        {
            double re = 0.0, im = 0.0;
            for (uint32_t i = 0; i < n; ++i)
            {
                re += x[i] * std::cos(2.0 * pi * k * i / n);
                im -= x[i] * std::sin(2.0 * pi * k * i / n);
            }
            if (k == 0)
                EXPECT_NEAR(out[0], re, 1e-9 * n);
            else if (k == n / 2)
                EXPECT_NEAR(out[1], re, 1e-9 * n);
            else
            {
                EXPECT_NEAR(out[2 * k], re, 1e-9 * n) << n << " bin " << k;
                EXPECT_NEAR(out[2 * k + 1], im, 1e-9 * n) << n << " bin " << k;
            }
        }
        std::vector<double> back(n);
        fft.inverse(out.data(), back.data());
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_NEAR(back[i] / n, x[i], 1e-12);
    }
}

TEST(RealFft, FloatTwinAndRefusedSizes)
{
    RealFft<float> fft;
    // Sizes 0 and 1 and the odd size 15 are refused.
    EXPECT_FALSE(fft.setSize(0));
    EXPECT_FALSE(fft.setSize(1));
    EXPECT_FALSE(fft.setSize(15));
    ASSERT_TRUE(fft.setSize(32));
    std::vector<float> x(32, 1.0f), out(32);
    fft.forward(x.data(), out.data());
    // An all-ones input of 32 samples puts all its energy in DC: 32 there, and zero in every other
    // slot.
    EXPECT_FLOAT_EQ(out[0], 32.0f);
    for (int i = 1; i < 32; ++i)
        EXPECT_NEAR(out[i], 0.0f, 1e-5f);
}

// The packed layout holds the same values as the ordered one, bit for bit, whether the arrays
// lie as the plan's do (transformed in place) or one double off (copied), and its inverse
// returns the input scaled by N.
TEST(RealFft, PackedLayoutMatchesTheOrderedOneAlignedOrNot)
{
    const uint32_t n = 2304;
    RealFft<double> fft(n);
    ASSERT_TRUE(fft.valid());
    std::vector<double> ordered(n);
    std::vector<double> x[2] = { std::vector<double>(n), std::vector<double>(n + 1) };
    for (uint32_t i = 0; i < n; ++i)
        x[0][i] = x[1][i + 1] = std::sin(0.37 * i) + 0.25 * std::cos(1.3 * i * i);
    fft.forward(x[0].data(), ordered.data());
    for (const int shift : { 0, 1 })
    {
        const double* input = x[shift].data() + shift;
        // Filled with -7 so that any slot left unwritten shows up; n + 3 leaves room for
        // spectrum[n + 1] when the start is one off (index n + 2).
        std::vector<double> packed(n + 3, -7.0), back(n + 1);
        double* spectrum = packed.data() + shift;
        fft.forwardPacked(input, spectrum);
        EXPECT_EQ(spectrum[0], ordered[0]) << shift;
        EXPECT_EQ(spectrum[1], 0.0) << shift;
        EXPECT_EQ(spectrum[n], ordered[1]) << shift;
        EXPECT_EQ(spectrum[n + 1], 0.0) << shift;
        for (uint32_t k = 2; k < n; ++k)
            ASSERT_EQ(spectrum[k], ordered[k]) << shift << " at " << k;
        fft.inversePacked(spectrum, back.data() + shift);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i + shift] / n, input[i], 1e-12) << shift << " at " << i;
    }
}
