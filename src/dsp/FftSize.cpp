/*
 * Searches lengths of the form 2^a·3^b·5^c that are at least t, starting from the power of two
 * above t as the first best.
 */
#include "dsp/FftSize.h"

namespace orv
{
namespace
{
uint32_t bitLength(uint32_t t)
{
    uint32_t bits = 0;
    while (t != 0)
    {
        ++bits;
        t >>= 1;
    }
    return bits;
}
} // namespace

uint32_t FftSize(uint32_t t)
{
    if (t == 0)
        t = 1;
    const uint32_t bits = bitLength(t);
    const uint64_t powerAbove = uint64_t(1) << bits;
    if (t < 32)
        return uint32_t(powerAbove);
    uint64_t best = powerAbove;
    // Each 2^a up to t is tried. best only shrinks, which bounds both inner loops, and break stops
    // at the first c that reaches t. For t = 90, 32·3 = 96 wins over 128.
    for (uint32_t a = 5; a + 1 <= bits; ++a)
    {
        for (uint64_t p3 = uint64_t(1) << a; p3 < best; p3 *= 3)
        {
            for (uint64_t c = p3; c < best; c *= 5)
            {
                if (c >= t)
                {
                    if (c == t)
                        return t;
                    best = c;
                    break;
                }
            }
        }
    }
    return uint32_t(best);
}
} // namespace orv
