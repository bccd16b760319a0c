#pragma once

// The parallel boosts of a band unit, y = x + Σ H_b(k_b·x), with every boosting band's recursion
// advanced in the same pass over the frames. The bands' feedback chains are independent, so the
// processor overlaps them instead of waiting on one band's chain after another. Each band sees
// the same operations in the same order as SecondOrderSection::run, and the sum is taken in band
// order, so the result is bit for bit that of running the bands one after another.

#include "dsp/SampleTypes.h"

namespace orv
{
// Section: a record with the fields and tick of SecondOrderSection; K: the factor's type (one
// value for both lanes, or one per lane).
template <int N, typename Section, typename T, typename K>
void runBoostBands(Section* const* sections, const K* factors, SampleBlock<T>& x)
{
    // Local copies that the compiler can keep in registers: written through x.frames, the
    // sections' own states could not stay there.
    Section s[N];
    K k[N];
    for (int c = 0; c < N; ++c)
    {
        s[c] = *sections[c];
        k[c] = factors[c];
    }
    for (int i = 0; i < x.count; ++i)
    {
        const T in = x.frames[i];
        T sum = in;
        for (int c = 0; c < N; ++c)
            sum += s[c].tick(k[c] * in);
        x.frames[i] = sum;
    }
    for (int c = 0; c < N; ++c)
    {
        sections[c]->x1 = s[c].x1;
        sections[c]->x2 = s[c].x2;
        sections[c]->y1 = s[c].y1;
        sections[c]->y2 = s[c].y2;
    }
}

template <typename Section, typename T, typename K>
void runBoostBands(int count, Section* const* sections, const K* factors, SampleBlock<T>& x)
{
    switch (count)
    {
        case 1: runBoostBands<1>(sections, factors, x); break;
        case 2: runBoostBands<2>(sections, factors, x); break;
        case 3: runBoostBands<3>(sections, factors, x); break;
        case 4: runBoostBands<4>(sections, factors, x); break;
        case 5: runBoostBands<5>(sections, factors, x); break;
        case 6: runBoostBands<6>(sections, factors, x); break;
        default: break;
    }
}
} // namespace orv
