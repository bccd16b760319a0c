#pragma once

// The boosts and the cuts of a band unit in one pass over the frames: each frame goes through
// the parallel boosts, takes the widening signal, and enters the cuts' feedback loop. The cut
// loop's recursion is a long chain from one frame to the next; with the boosts of the next frame
// in the same pass the processor has independent work to overlap with it. Every band sees the
// operations of runBoostBands and runCutLoop in the same order, so the result is bit for bit that
// of the two passes.

#include <array>
#include <cstddef>
#include <utility>

#include "dsp/SampleTypes.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/CutLoop.h"
#include "dsp/filters/ParallelBoosts.h"

namespace orv
{
// What the frames take between the boosts and the cuts: mix · extra[i], or nothing.
template <typename T> struct BoostCutExtra
{
    const T* extra = nullptr;
    double mix = 0.0;
};

template <int NB, int NC, typename Section, typename T, typename K, typename Divide>
void runBoostCutLoop(Section* const* boostSections, const K* boostFactors, Section* const* cutSections,
                     const K* cutFactors, const Divide& divide, BoostCutExtra<T> between, SampleBlock<T>& x)
{
    Section b[NB];
    K kb[NB];
    for (int c = 0; c < NB; ++c)
    {
        b[c] = *boostSections[c];
        kb[c] = boostFactors[c];
    }
    Section s[NC];
    K k[NC];
    for (int c = 0; c < NC; ++c)
    {
        s[c] = *cutSections[c];
        k[c] = cutFactors[c];
    }
    const bool extra = between.extra != nullptr;
    for (int i = 0; i < x.count; ++i)
    {
        const T in = x.frames[i];
        T v = in;
        for (int c = 0; c < NB; ++c)
            v += b[c].tick(kb[c] * in);
        if (extra)
            v += between.mix * between.extra[i];
        T p[NC];
        T sum{};
        for (int c = 0; c < NC; ++c)
        {
            p[c] = s[c].b1 * s[c].x1 + s[c].b2 * s[c].x2 + s[c].a1 * s[c].y1 + s[c].a2 * s[c].y2;
            sum += p[c];
        }
        const T y = divide(v - sum);
        for (int c = 0; c < NC; ++c)
        {
            const T cutIn = k[c] * y;
            s[c].x2 = s[c].x1;
            s[c].x1 = cutIn;
            s[c].y2 = s[c].y1;
            s[c].y1 = s[c].b0 * cutIn + p[c];
        }
        x.frames[i] = y;
    }
    for (int c = 0; c < NB; ++c)
    {
        boostSections[c]->x1 = b[c].x1;
        boostSections[c]->x2 = b[c].x2;
        boostSections[c]->y1 = b[c].y1;
        boostSections[c]->y2 = b[c].y2;
    }
    for (int c = 0; c < NC; ++c)
    {
        cutSections[c]->x1 = s[c].x1;
        cutSections[c]->x2 = s[c].x2;
        cutSections[c]->y1 = s[c].y1;
        cutSections[c]->y2 = s[c].y2;
    }
}

namespace detail
{
template <int NB, typename Section, typename T, typename K, typename Divide>
void runBoostCutLoopWithCuts(int cuts, Section* const* boostSections, const K* boostFactors,
                             Section* const* cutSections, const K* cutFactors, const Divide& divide,
                             BoostCutExtra<T> between, SampleBlock<T>& x)
{
    // A unit has six bands, so at most 6 − NB of them cut.
    switch (cuts)
    {
        case 1:
            if constexpr (NB + 1 <= 6)
                runBoostCutLoop<NB, 1>(boostSections, boostFactors, cutSections, cutFactors, divide, between, x);
            break;
        case 2:
            if constexpr (NB + 2 <= 6)
                runBoostCutLoop<NB, 2>(boostSections, boostFactors, cutSections, cutFactors, divide, between, x);
            break;
        case 3:
            if constexpr (NB + 3 <= 6)
                runBoostCutLoop<NB, 3>(boostSections, boostFactors, cutSections, cutFactors, divide, between, x);
            break;
        case 4:
            if constexpr (NB + 4 <= 6)
                runBoostCutLoop<NB, 4>(boostSections, boostFactors, cutSections, cutFactors, divide, between, x);
            break;
        case 5:
            if constexpr (NB + 5 <= 6)
                runBoostCutLoop<NB, 5>(boostSections, boostFactors, cutSections, cutFactors, divide, between, x);
            break;
        default: break;
    }
}
} // namespace detail

// Boosts, then mix · extra where given, then cuts, for any numbers of boosts and cuts (up to six
// bands in all): one pass when there are both, else the pass of the ones there are.
template <typename Section, typename T, typename K, typename Divide>
void runBoostsThenCuts(int boosts, Section* const* boostSections, const K* boostFactors, int cuts,
                       Section* const* cutSections, const K* cutFactors, const Divide& divide, BoostCutExtra<T> between,
                       SampleBlock<T>& x)
{
    if (boosts > 0 && cuts > 0 && boosts + cuts <= 6)
    {
        switch (boosts)
        {
            case 1:
                detail::runBoostCutLoopWithCuts<1>(cuts, boostSections, boostFactors, cutSections, cutFactors, divide,
                                                   between, x);
                return;
            case 2:
                detail::runBoostCutLoopWithCuts<2>(cuts, boostSections, boostFactors, cutSections, cutFactors, divide,
                                                   between, x);
                return;
            case 3:
                detail::runBoostCutLoopWithCuts<3>(cuts, boostSections, boostFactors, cutSections, cutFactors, divide,
                                                   between, x);
                return;
            case 4:
                detail::runBoostCutLoopWithCuts<4>(cuts, boostSections, boostFactors, cutSections, cutFactors, divide,
                                                   between, x);
                return;
            case 5:
                detail::runBoostCutLoopWithCuts<5>(cuts, boostSections, boostFactors, cutSections, cutFactors, divide,
                                                   between, x);
                return;
            default: break;
        }
    }
    runBoostBands(boosts, boostSections, boostFactors, x);
    if (between.extra != nullptr)
        for (int i = 0; i < x.count; ++i)
            x.frames[i] += between.mix * between.extra[i];
    runCutLoop(cuts, cutSections, cutFactors, divide, x);
}

// One band unit's boosts and cuts as a list of its non-unity bands in band order, each marked
// boost or cut, for runTwoPasses.
template <typename T> struct BandPass
{
    SecondOrderSection<T>* sections[6] = {};
    double factors[6] = {};
    bool boost[6] = {};
    int count = 0;
    bool anyCut = false;
    // y = (v − Σp) · scale where that rounds as the division, else (v − Σp) / divisor.
    bool useScale = true;
    T scale{ 1.0 };
    T divisor{ 1.0 };
    BoostCutExtra<T> between;
};

namespace detail
{
template <int N, typename T> struct PassState
{
    std::array<SecondOrderSection<T>, N> s;
    std::array<double, N> k;
    std::array<bool, N> boost;

    explicit PassState(const BandPass<T>& pass)
    {
        for (int c = 0; c < N; ++c)
        {
            s[size_t(c)] = *pass.sections[c];
            k[size_t(c)] = pass.factors[c];
            boost[size_t(c)] = pass.boost[c];
        }
    }

    void store(const BandPass<T>& pass) const
    {
        for (int c = 0; c < N; ++c)
        {
            pass.sections[c]->x1 = s[size_t(c)].x1;
            pass.sections[c]->x2 = s[size_t(c)].x2;
            pass.sections[c]->y1 = s[size_t(c)].y1;
            pass.sections[c]->y2 = s[size_t(c)].y2;
        }
    }

    // The operations of runBoostCutLoop for one frame; boosts and cuts each summed in band order.
    T step(const BandPass<T>& pass, T in, int i)
    {
        T v = in;
        for (int c = 0; c < N; ++c)
            if (boost[size_t(c)])
                v += s[size_t(c)].tick(k[size_t(c)] * in);
        if (pass.between.extra != nullptr)
            v += pass.between.mix * pass.between.extra[i];
        if (! pass.anyCut)
            return v;
        std::array<T, N> p;
        T sum{};
        for (int c = 0; c < N; ++c)
        {
            if (boost[size_t(c)])
                continue;
            auto& q = s[size_t(c)];
            p[size_t(c)] = q.b1 * q.x1 + q.b2 * q.x2 + q.a1 * q.y1 + q.a2 * q.y2;
            sum += p[size_t(c)];
        }
        const T d = v - sum;
        const T y = pass.useScale ? d * pass.scale : d / pass.divisor;
        for (int c = 0; c < N; ++c)
        {
            if (boost[size_t(c)])
                continue;
            auto& q = s[size_t(c)];
            const T cutIn = k[size_t(c)] * y;
            q.x2 = q.x1;
            q.x1 = cutIn;
            q.y2 = q.y1;
            q.y1 = q.b0 * cutIn + p[size_t(c)];
        }
        return y;
    }
};

template <int NA, int NB, typename T>
void runTwoPassesOf(const BandPass<T>& a, SampleBlock<T>& xa, const BandPass<T>& b, SampleBlock<T>& xb)
{
    PassState<NA, T> sa(a);
    PassState<NB, T> sb(b);
    const int n = xa.count < xb.count ? xa.count : xb.count;
    for (int i = 0; i < n; ++i)
    {
        xa.frames[i] = sa.step(a, xa.frames[i], i);
        xb.frames[i] = sb.step(b, xb.frames[i], i);
    }
    sa.store(a);
    sb.store(b);
}

template <typename T>
using TwoPassFn = void (*)(const BandPass<T>&, SampleBlock<T>&, const BandPass<T>&, SampleBlock<T>&);

template <typename T, std::size_t... I> constexpr std::array<TwoPassFn<T>, 49> twoPassTable(std::index_sequence<I...>)
{
    return { { &runTwoPassesOf<int(I / 7), int(I % 7), T>... } };
}
} // namespace detail

// Two band units that do not share their pattern of boosts and cuts (left and right), each
// through its boosts and cuts, in one pass: the two feedback chains are independent, so the
// processor overlaps them. Each unit gets exactly what runBoostsThenCuts gives it.
template <typename T>
void runTwoPasses(const BandPass<T>& a, SampleBlock<T>& xa, const BandPass<T>& b, SampleBlock<T>& xb)
{
    static constexpr std::array<detail::TwoPassFn<T>, 49> table =
        detail::twoPassTable<T>(std::make_index_sequence<49>());
    table[size_t(a.count * 7 + b.count)](a, xa, b, xb);
}
} // namespace orv
