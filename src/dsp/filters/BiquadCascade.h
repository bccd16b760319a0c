#pragma once

// A run of second-order sections evaluated and processed in array order; the first `count`
// sections are in use.

#include <cstdint>
#include <vector>

#include "dsp/filters/Biquad.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct BiquadCascade
{
    int32_t count = 0;
    std::vector<SecondOrderSection<T>> sections;

    BiquadCascade() = default;
    explicit BiquadCascade(int n) : count(n), sections(static_cast<size_t>(n)) {}

    void process(SampleBlock<T>& block)
    {
        for (int s = 0; s < count; ++s)
            sections[static_cast<size_t>(s)].run(block.frames, block.count);
    }

    void clearState()
    {
        for (auto& s : sections)
            s.clearState();
    }
};
} // namespace orv
