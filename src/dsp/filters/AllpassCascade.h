#pragma once

// The phase network of the "On (Phi)" high-pass mode: three all-passes at the high-pass corner
// (Q = √3) and three at 200 Hz (Q = 0.5). Runs under its own switch fade.

#include <cstdint>
#include <vector>

#include "dsp/filters/Biquad.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct AllpassCascade
{
    static constexpr int kSections = 6;

    int32_t count = 5;
    std::vector<SecondOrderSection<T>> sections;

    AllpassCascade();

    // Corners are fractions of the rate the network runs at. Coefficients only; states survive.
    void design(double highPassCorner, double lowCorner);

    // Fade: any record with u32 length, u32 position and u8 off. Skipped while off at position
    // 0; otherwise processed and blended by position/length, moving one step per frame.
    template <typename Fade> void process(Fade& fade, SampleBlock<T>& block)
    {
        if (fade.off && fade.position == 0)
            return;
        SampleBlock<T> input;
        for (int i = 0; i < block.count; ++i)
            input.frames[i] = block.frames[i];
        for (int s = 0; s < count; ++s)
            sections[static_cast<size_t>(s)].run(block.frames, block.count);
        if (! fade.off && fade.position == fade.length)
            return;
        for (int i = 0; i < block.count; ++i)
        {
            const double t = fade.length > 0 ? static_cast<double>(fade.position) / fade.length : 1.0;
            block.frames[i] = t * block.frames[i] + (1.0 - t) * input.frames[i];
            if (! fade.off && fade.position < fade.length)
                ++fade.position;
            else if (fade.off && fade.position > 0)
                --fade.position;
        }
    }

    void clearState();
};

// The all-pass (s² - s/Q + 1)/(s² + s/Q + 1) at `fraction` of the rate; identity at or above half
// the rate.
Biquad designAllpassSection(double fraction, double q);
} // namespace orv
