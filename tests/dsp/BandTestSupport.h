#pragma once

// A band's design values in the order the tests state them, as the whole the setters take.

#include <cstdint>

#include "dsp/engine/BandParams.h"

namespace bandtest
{
// Shape and Q index as the dispatch numbers them, frequency as a fraction of the engine rate,
// gain and width linear, balance 1 for centred. The on byte stays 0: setBandEnabled sets it.
inline orv::BandParams design(int shape, int qIndex, double frequency, double gain, double width = 1.0,
                              double balance = 1.0)
{
    orv::BandParams p;
    p.shape = uint32_t(shape);
    p.qIndex = uint32_t(qIndex);
    p.frequency = frequency;
    p.gain = gain;
    p.width = width;
    p.balance = balance;
    return p;
}
} // namespace bandtest
