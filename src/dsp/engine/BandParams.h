#pragma once

// One band's parameter values as the setters take them whole, from the dispatch down to the
// engine's band design. Frequencies are fractions of the engine rate.

#include <cstdint>

namespace orv
{
struct BandParams
{
    uint8_t on = 0;
    uint32_t shape = 0;  // 0 bell, 1 shelf
    uint32_t qIndex = 0; // "Steep II" .. "Shallow II"
    double frequency = 0.0;
    double gain = 0.0;    // linear
    double width = 0.0;   // linear gain of the side unit
    double balance = 0.0; // b > 0, 1 = centred

    bool sameDesign(const BandParams& o) const
    {
        return shape == o.shape && qIndex == o.qIndex && frequency == o.frequency && gain == o.gain && width == o.width
               && balance == o.balance;
    }
};
} // namespace orv
