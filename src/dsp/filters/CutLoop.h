#pragma once

// The cuts of a band unit in one delay-free feedback loop: y = x - Σ H_b(k_b·y), solved frame
// by frame as y = (x - Σ p_b) / (1 + Σ k_b·b0_b), where p_b is what band b's section adds from
// its past. With the number of cuts fixed at compile time the sections' states stay in
// registers through the loop; the operations and their order are those of the plain loop.

#include "dsp/SampleTypes.h"

namespace orv
{
// Section: a record with the fields of SecondOrderSection; K: the factor's type (one value for
// both lanes, or one per lane); divide: v ↦ v / (1 + Σ k_b·b0_b).
template <int N, typename Section, typename T, typename K, typename Divide>
void runCutLoop(Section* const* sections, const K* factors, const Divide& divide, SampleBlock<T>& x)
{
    Section s[N];
    K k[N];
    for (int c = 0; c < N; ++c)
    {
        s[c] = *sections[c];
        k[c] = factors[c];
    }
    for (int i = 0; i < x.count; ++i)
    {
        T p[N];
        T sum{};
        for (int c = 0; c < N; ++c)
        {
            p[c] = s[c].b1 * s[c].x1 + s[c].b2 * s[c].x2 + s[c].a1 * s[c].y1 + s[c].a2 * s[c].y2;
            sum += p[c];
        }
        const T y = divide(x.frames[i] - sum);
        for (int c = 0; c < N; ++c)
        {
            const T in = k[c] * y;
            s[c].x2 = s[c].x1;
            s[c].x1 = in;
            s[c].y2 = s[c].y1;
            s[c].y1 = s[c].b0 * in + p[c];
        }
        x.frames[i] = y;
    }
    for (int c = 0; c < N; ++c)
    {
        sections[c]->x1 = s[c].x1;
        sections[c]->x2 = s[c].x2;
        sections[c]->y1 = s[c].y1;
        sections[c]->y2 = s[c].y2;
    }
}

template <typename Section, typename T, typename K, typename Divide>
void runCutLoop(int count, Section* const* sections, const K* factors, const Divide& divide, SampleBlock<T>& x)
{
    switch (count)
    {
        case 1: runCutLoop<1>(sections, factors, divide, x); break;
        case 2: runCutLoop<2>(sections, factors, divide, x); break;
        case 3: runCutLoop<3>(sections, factors, divide, x); break;
        case 4: runCutLoop<4>(sections, factors, divide, x); break;
        case 5: runCutLoop<5>(sections, factors, divide, x); break;
        case 6: runCutLoop<6>(sections, factors, divide, x); break;
        default: break;
    }
}
} // namespace orv
