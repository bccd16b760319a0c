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

namespace detail
{
template <int N, typename Section, typename T, typename G>
void sumSectionsOf(Section* const* sections, const G* gains, const T* x, T* out, int n)
{
    Section s[N];
    G g[N];
    for (int c = 0; c < N; ++c)
    {
        s[c] = *sections[c];
        g[c] = gains[c];
    }
    for (int i = 0; i < n; ++i)
    {
        const T in = x[i];
        T sum{};
        for (int c = 0; c < N; ++c)
            sum += g[c] * s[c].tick(in);
        out[i] = sum;
    }
    for (int c = 0; c < N; ++c)
    {
        sections[c]->x1 = s[c].x1;
        sections[c]->x2 = s[c].x2;
        sections[c]->y1 = s[c].y1;
        sections[c]->y2 = s[c].y2;
    }
}
} // namespace detail

// out = Σ gains[c]·sections[c](x), added in the order given, for up to six sections, all in one
// pass over the frames so their recursions overlap; each sum starts from zero and takes the
// terms exactly as a pass per section adding into a zeroed block would. `out` must not be `x`.
template <typename Section, typename T, typename G>
void sumSections(int count, Section* const* sections, const G* gains, const T* x, T* out, int n)
{
    switch (count)
    {
        case 1: detail::sumSectionsOf<1>(sections, gains, x, out, n); return;
        case 2: detail::sumSectionsOf<2>(sections, gains, x, out, n); return;
        case 3: detail::sumSectionsOf<3>(sections, gains, x, out, n); return;
        case 4: detail::sumSectionsOf<4>(sections, gains, x, out, n); return;
        case 5: detail::sumSectionsOf<5>(sections, gains, x, out, n); return;
        case 6: detail::sumSectionsOf<6>(sections, gains, x, out, n); return;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = T{};
            return;
    }
}

namespace detail
{
// Lane l of `taken` where all bits of lane l of m are set, else lane l of `otherwise`.
inline S_Sample laneSelect(S_Sample m, S_Sample taken, S_Sample otherwise)
{
    return _mm_or_pd(_mm_and_pd(m.v, taken.v), _mm_andnot_pd(m.v, otherwise.v));
}
} // namespace detail

// Two band units (left and right) in the two lanes of one pass, each lane with its own list of
// boosts and cuts: boost slot j holds each lane's j-th boost, cut slot j each lane's j-th cut.
// Where a lane has fewer boosts or cuts than there are slots, its part of a slot is a resting
// section whose result that lane does not take.
struct LanePasses
{
    using Section = SecondOrderSection<S_Sample, S_Sample>;
    Section boosts[6], cuts[6];
    S_Sample boostFactors[6], cutFactors[6];
    // All bits set in a lane that takes the slot.
    S_Sample boostTaken[6], cutTaken[6];
    S_Sample divisor{ 1.0 };
    int boostCount = 0, cutCount = 0;
};

namespace detail
{
// Lane by lane the operations of a unit's own pass (runBoostCutLoop): boosts added in band
// order, the widening signal, the cuts' terms summed in band order and the division; a lane's
// divisor that is a power of two divides exactly as its reciprocal multiplies.
template <int NB, int NC> void runLanePassesOf(LanePasses& p, BoostCutExtra<S_Sample> between, SampleBlock<S_Sample>& x)
{
    using Section = LanePasses::Section;
    std::array<Section, NB> b;
    std::array<S_Sample, NB> kb;
    std::array<S_Sample, NB> tb;
    for (int c = 0; c < NB; ++c)
    {
        b[size_t(c)] = p.boosts[c];
        kb[size_t(c)] = p.boostFactors[c];
        tb[size_t(c)] = p.boostTaken[c];
    }
    std::array<Section, NC> s;
    std::array<S_Sample, NC> k;
    std::array<S_Sample, NC> tc;
    for (int c = 0; c < NC; ++c)
    {
        s[size_t(c)] = p.cuts[c];
        k[size_t(c)] = p.cutFactors[c];
        tc[size_t(c)] = p.cutTaken[c];
    }
    const S_Sample divisor = p.divisor;
    const bool extra = between.extra != nullptr;
    for (int i = 0; i < x.count; ++i)
    {
        const S_Sample in = x.frames[i];
        S_Sample v = in;
        for (int c = 0; c < NB; ++c)
            v = laneSelect(tb[size_t(c)], v + b[size_t(c)].tick(kb[size_t(c)] * in), v);
        if (extra)
            v += between.mix * between.extra[i];
        std::array<S_Sample, NC> q;
        S_Sample sum{};
        for (int c = 0; c < NC; ++c)
        {
            const Section& z = s[size_t(c)];
            q[size_t(c)] = z.b1 * z.x1 + z.b2 * z.x2 + z.a1 * z.y1 + z.a2 * z.y2;
            sum = laneSelect(tc[size_t(c)], sum + q[size_t(c)], sum);
        }
        const S_Sample y = (v - sum) / divisor;
        for (int c = 0; c < NC; ++c)
        {
            Section& z = s[size_t(c)];
            const S_Sample cutIn = k[size_t(c)] * y;
            z.x2 = z.x1;
            z.x1 = cutIn;
            z.y2 = z.y1;
            z.y1 = z.b0 * cutIn + q[size_t(c)];
        }
        x.frames[i] = y;
    }
    for (int c = 0; c < NB; ++c)
        p.boosts[c] = b[size_t(c)];
    for (int c = 0; c < NC; ++c)
        p.cuts[c] = s[size_t(c)];
}

using LanePassFn = void (*)(LanePasses&, BoostCutExtra<S_Sample>, SampleBlock<S_Sample>&);

template <std::size_t... I> constexpr std::array<LanePassFn, 49> lanePassTable(std::index_sequence<I...>)
{
    return { { &runLanePassesOf<int(I / 7), int(I % 7)>... } };
}
} // namespace detail

// Runs the slots over the frames; the sections' states end in `p`.
inline void runLanePasses(LanePasses& p, BoostCutExtra<S_Sample> between, SampleBlock<S_Sample>& x)
{
    static constexpr std::array<detail::LanePassFn, 49> table = detail::lanePassTable(std::make_index_sequence<49>());
    table[size_t(p.boostCount * 7 + p.cutCount)](p, between, x);
}
} // namespace orv
