#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/analyser/SlicedFrameTransform.h"

using namespace orv;

// Both channels' spectra, slice by slice, against a double-precision real transform of the same
// samples: each channel's error stays 120 dB under its own largest value at every analyser size
// (the second channel 30 dB quieter than the first), and a frame fed without a second channel
// leaves that spectrum alone.
TEST(SlicedFrameTransform, SpectraMatchADoublePrecisionTransformOfEachChannel)
{
    for (uint32_t n : { 32u, 5120u, 5760u, 11520u, 12288u })
        for (bool second : { true, false })
        {
            std::vector<float> x1(n), x2(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                x1[i] = float(std::sin(0.37 * i) + 0.25 * std::cos(1.3 * i * i) + 0.5);
                x2[i] = float(0.01 * std::sin(2.1 * i) - 0.3 * std::cos(0.011 * i * i));
            }
            SlicedFrameTransform t;
            ASSERT_TRUE(t.setSize(n));
            std::vector<float> out1(n, -1.0f), out2(n, -1.0f);
            t.start(x1.data(), second ? x2.data() : nullptr);
            for (int s = 0; s < t.sliceCount(); ++s)
                t.runSlice(s, out1.data(), second ? out2.data() : nullptr);

            RealFft<double> reference(n);
            for (int c = 0; c < (second ? 2 : 1); ++c)
            {
                const std::vector<float>& x = c == 0 ? x1 : x2;
                const std::vector<float>& out = c == 0 ? out1 : out2;
                std::vector<double> in(x.begin(), x.end()), expected(n);
                reference.forward(in.data(), expected.data());
                double largest = 0.0, worst = 0.0;
                for (uint32_t i = 0; i < n; ++i)
                {
                    largest = std::max(largest, std::abs(expected[i]));
                    worst = std::max(worst, std::abs(double(out[i]) - expected[i]));
                }
                EXPECT_LT(worst, 1e-6 * largest) << n << " channel " << c + 1;
            }
            if (! second)
            {
                EXPECT_TRUE(std::all_of(out2.begin(), out2.end(), [](float v) { return v == -1.0f; }));
            }
        }
}
