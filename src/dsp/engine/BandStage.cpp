#include "dsp/engine/BandStage.h"

#include "dsp/engine/TessalyMEngine.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/CutLoop.h"
#include "dsp/filters/ParallelBoosts.h"
#include "dsp/stages/BandUnit.h"

namespace orv
{
namespace
{
const double kWidenMix = 0.01;                     // 10^(-40/20)
const double kWidenFeedback = 0.17782794100389228; // 10^(-15/20)

template <typename Unit, typename Block> void runBoosts(Unit& unit, Block& x, uint64_t mask, Block& wide)
{
    if (unit.usesLegacy())
        unit.processBoostsLegacy(x, mask, wide);
    else
        unit.processBoosts(x, mask, wide);
}

template <typename Unit, typename Block> void runCuts(Unit& unit, Block& x)
{
    if (unit.usesLegacy())
        unit.processCutsLegacy(x);
    else
        unit.processCuts(x);
}

// A unit without widening: its boosts and cuts in one pass where it can.
template <typename Unit, typename Block> void runBoostsAndCuts(Unit& unit, Block& x)
{
    if (unit.usesLegacy())
    {
        Block unused;
        unit.processBoostsLegacy(x, 0, unused);
        unit.processCutsLegacy(x);
    }
    else
    {
        unit.processBoostsAndCuts(x, {});
    }
}

// One band of the left and the right unit run as one two-lane section, each lane with its own
// coefficients. Lane by lane the operations are those of the one-lane section on doubles in the
// same order, so each channel gets the same bits as from its own one-lane pass.
using PairSection = SecondOrderSection<S_Sample, S_Sample>;

PairSection pairOf(const Biquad& l, const Biquad& r)
{
    PairSection p;
    p.b0 = S_Sample(l.b0, r.b0);
    p.b1 = S_Sample(l.b1, r.b1);
    p.b2 = S_Sample(l.b2, r.b2);
    p.a1 = S_Sample(l.a1, r.a1);
    p.a2 = S_Sample(l.a2, r.a2);
    p.x1 = S_Sample(l.x1, r.x1);
    p.x2 = S_Sample(l.x2, r.x2);
    p.y1 = S_Sample(l.y1, r.y1);
    p.y2 = S_Sample(l.y2, r.y2);
    return p;
}

void storeLane(const PairSection& p, bool right, Biquad& to)
{
    to.x1 = right ? p.x1.right() : p.x1.left();
    to.x2 = right ? p.x2.right() : p.x2.left();
    to.y1 = right ? p.y1.right() : p.y1.left();
    to.y2 = right ? p.y2.right() : p.y2.left();
}

void storeState(const PairSection& p, Biquad& l, Biquad& r)
{
    storeLane(p, false, l);
    storeLane(p, true, r);
}

// Whether left (a) and right (b) widen the same bands, so their widening signals can be made as
// one two-lane pass.
bool sameWidening(const BandUnit& a, const BandUnit& b, uint64_t widenMask)
{
    for (int k = 0; k < BandUnit::kBands; ++k)
        if (((widenMask >> k) & 1u) != 0 && a.isActive(k) != b.isActive(k))
            return false;
    return true;
}

// The widening signal of BandUnitOf::collectWide for left (a) and right (b) at once.
void pairWide(BandUnit& a, BandUnit& b, const SampleBlock<S_Sample>& x, uint64_t widenMask, SampleBlock<S_Sample>& wide)
{
    PairSection sections[BandUnit::kBands];
    PairSection* pointers[BandUnit::kBands];
    S_Sample gains[BandUnit::kBands];
    int bands[BandUnit::kBands];
    int count = 0;
    for (int k = 0; k < BandUnit::kBands; ++k)
    {
        if (! a.isActive(k) || ((widenMask >> k) & 1u) == 0)
            continue;
        sections[count] = pairOf(a.gainSection[k].section, b.gainSection[k].section);
        pointers[count] = &sections[count];
        gains[count] = S_Sample(a.gain[k], b.gain[k]);
        bands[count++] = k;
    }
    wide.count = x.count;
    sumSections(count, pointers, gains, x.frames, wide.frames, x.count);
    for (int c = 0; c < count; ++c)
        storeState(sections[c], a.gainSection[bands[c]].section, b.gainSection[bands[c]].section);
}

S_Sample laneMask(bool left, bool right)
{
    return S_Sample(_mm_castsi128_pd(_mm_set_epi64x(right ? -1 : 0, left ? -1 : 0)));
}
} // namespace

void pairBoostsAndCuts(BandUnit& a, BandUnit& b, SampleBlock<S_Sample>& x, BoostCutExtra<S_Sample> between)
{
    const BandUnit::ActiveBands left = a.activeBands(), right = b.activeBands();
    // What a lane holds in a slot it has no band for: silent, and its result is not taken.
    Biquad resting;
    resting.b0 = 0.0;
    // Slot j: each lane's j-th section of its list, or the resting one.
    auto fill = [&resting](int countLeft, Biquad* const* listLeft, const double* factorsLeft, int countRight,
                           Biquad* const* listRight, const double* factorsRight, PairSection* slots, S_Sample* factors,
                           S_Sample* taken) {
        const int count = std::max(countLeft, countRight);
        for (int j = 0; j < count; ++j)
        {
            const bool l = j < countLeft, r = j < countRight;
            slots[j] = pairOf(l ? *listLeft[j] : resting, r ? *listRight[j] : resting);
            factors[j] = S_Sample(l ? factorsLeft[j] : 0.0, r ? factorsRight[j] : 0.0);
            taken[j] = laneMask(l, r);
        }
        return count;
    };
    LanePasses p;
    p.boostCount = fill(left.boostCount, left.boosts, left.boostFactors, right.boostCount, right.boosts,
                        right.boostFactors, p.boosts, p.boostFactors, p.boostTaken);
    p.cutCount = fill(left.cutCount, left.cuts, left.cutFactors, right.cutCount, right.cuts, right.cutFactors, p.cuts,
                      p.cutFactors, p.cutTaken);
    p.divisor = S_Sample(left.den, right.den);
    if (left.boostCount == right.boostCount && left.cutCount == right.cutCount)
    {
        // Every slot full: the plain two-lane kernels.
        PairSection* boosts[BandUnit::kBands];
        PairSection* cuts[BandUnit::kBands];
        for (int j = 0; j < p.boostCount; ++j)
            boosts[j] = &p.boosts[j];
        for (int j = 0; j < p.cutCount; ++j)
            cuts[j] = &p.cuts[j];
        const S_Sample den = p.divisor;
        runBoostsThenCuts(
            p.boostCount, boosts, p.boostFactors, p.cutCount, cuts, p.cutFactors, [den](S_Sample v) { return v / den; },
            between, x);
    }
    else
    {
        runLanePasses(p, between, x);
    }
    for (int j = 0; j < left.boostCount; ++j)
        storeLane(p.boosts[j], false, *left.boosts[j]);
    for (int j = 0; j < right.boostCount; ++j)
        storeLane(p.boosts[j], true, *right.boosts[j]);
    for (int j = 0; j < left.cutCount; ++j)
        storeLane(p.cuts[j], false, *left.cuts[j]);
    for (int j = 0; j < right.cutCount; ++j)
        storeLane(p.cuts[j], true, *right.cuts[j]);
    if (left.anyUnity)
        a.runIdleBands(x.count);
    if (right.anyUnity)
        b.runIdleBands(x.count);
}

namespace
{
// The widening path: a 15 ms delay with crossed, inverted feedback 15 dB down through a band-pass
// of 80 Hz to 10 kHz. On return `w` holds the widening signal.
// Crossing and inverting keeps the sign of a side signal, so a widened band's side does not
// measure exactly its width: the copy returns 40 dB down with a ripple of the 15 ms delay, in phase
// wherever the ring holds whole cycles (+6 dB of width reads +6.10 dB at 1 kHz).
void widenPath(TessalyMEngineBase& e, SampleBlock<S_Sample>& w)
{
    const int n = w.count;
    const uint32_t length = e.widenDelay.length();
    if ((e.widenMask & 0x3fu) == 0)
    {
        // Flush with silence so that a band that widens again never replays old signal.
        for (int i = 0; i < n; ++i)
            w.frames[i] = S_Sample(0.0);
        if (length != 0)
        {
            e.widenDelay.processInPlace(w.frames, n);
            for (int i = 0; i < n; ++i)
                w.frames[i] = S_Sample(0.0);
        }
        e.widenHighpass.x1 = e.widenHighpass.y1 = S_Sample(0.0);
        e.widenLowpass.x1 = e.widenLowpass.y1 = S_Sample(0.0);
        return;
    }
    e.widenDelay.processInPlace(w.frames, n);
    e.widenHighpass.run(w.frames, n);
    e.widenLowpass.run(w.frames, n);
    for (int i = 0; i < n; ++i)
        w.frames[i] = S_Sample(-w.frames[i].right(), -w.frames[i].left());
    if (length != 0)
    {
        // The feedback enters the frames just written.
        S_Sample* ring = e.widenDelay.data();
        uint32_t pos = (e.widenDelay.position() + length - uint32_t(n) % length) % length;
        for (int i = 0; i < n; ++i)
        {
            ring[pos] += kWidenFeedback * w.frames[i];
            if (++pos == length)
                pos = 0;
        }
    }
}

// The channels of a stereo block apart, and back together.
void split(const SampleBlock<S_Sample>& block, SampleBlock<double>& left, SampleBlock<double>& right)
{
    left.count = right.count = block.count;
    for (int i = 0; i < block.count; ++i)
    {
        left.frames[i] = block.frames[i].left();
        right.frames[i] = block.frames[i].right();
    }
}

void join(const SampleBlock<double>& left, const SampleBlock<double>& right, SampleBlock<S_Sample>& block)
{
    for (int i = 0; i < block.count; ++i)
        block.frames[i] = S_Sample(left.frames[i], right.frames[i]);
}

// Left (A) and right (B) units in the two lanes of one pass: the widening taps, the widening
// path, boosts and cuts with the widening between them, then the alignment all-passes.
void unitsApart(TessalyMEngineBase& e, SampleBlock<S_Sample>& block, SampleBlock<S_Sample>& wide, bool widen)
{
    const int n = block.count;
    if (sameWidening(e.unitA, e.unitB, e.widenMask))
    {
        pairWide(e.unitA, e.unitB, block, e.widenMask, wide);
    }
    else
    {
        SampleBlock<double> left, right, wideLeft, wideRight;
        split(block, left, right);
        e.unitA.collectWide(left, e.widenMask, wideLeft);
        e.unitB.collectWide(right, e.widenMask, wideRight);
        join(wideLeft, wideRight, wide);
    }
    widenPath(e, wide);
    pairBoostsAndCuts(e.unitA, e.unitB, block,
                      widen ? BoostCutExtra<S_Sample>{ wide.frames, kWidenMix } : BoostCutExtra<S_Sample>{});
    for (int b = 0; b < 3; ++b)
        if ((e.alignMask >> b) & 1u)
        {
            PairSection section = pairOf(e.alignLeft[b], e.alignRight[b]);
            section.run(block.frames, n);
            storeState(section, e.alignLeft[b], e.alignRight[b]);
        }
}

// The same with legacy bands, which saturate each channel on its own: boosts, the widening
// path, the widening mixed in, cuts and alignment per channel.
void legacyUnitsApart(TessalyMEngineBase& e, SampleBlock<S_Sample>& block, SampleBlock<S_Sample>& wide, bool widen)
{
    const int n = block.count;
    SampleBlock<double> left, right, wideLeft, wideRight;
    split(block, left, right);
    runBoosts(e.unitA, left, e.widenMask, wideLeft);
    runBoosts(e.unitB, right, e.widenMask, wideRight);
    join(wideLeft, wideRight, wide);
    widenPath(e, wide);
    if (widen)
        for (int i = 0; i < n; ++i)
        {
            left.frames[i] += kWidenMix * wide.frames[i].left();
            right.frames[i] += kWidenMix * wide.frames[i].right();
        }
    runCuts(e.unitA, left);
    runCuts(e.unitB, right);
    for (int b = 0; b < 3; ++b)
        if ((e.alignMask >> b) & 1u)
        {
            e.alignLeft[b].run(left.frames, n);
            e.alignRight[b].run(right.frames, n);
        }
    join(left, right, block);
}

// The linked unit (E) on both channels: widening taps and path, boosts and cuts.
void linkedUnit(TessalyMEngineBase& e, SampleBlock<S_Sample>& block, SampleBlock<S_Sample>& wide, bool widen)
{
    const int n = block.count;
    if (! e.unitE.usesLegacy())
    {
        e.unitE.collectWide(block, e.widenMask, wide);
        widenPath(e, wide);
        e.unitE.processBoostsAndCuts(block, widen ? BoostCutExtra<S_Sample>{ wide.frames, kWidenMix }
                                                  : BoostCutExtra<S_Sample>{});
    }
    else
    {
        runBoosts(e.unitE, block, e.widenMask, wide);
        widenPath(e, wide);
        if (widen)
            for (int i = 0; i < n; ++i)
                block.frames[i] += kWidenMix * wide.frames[i];
        runCuts(e.unitE, block);
    }
}

// The alignment all-passes rest while linked but follow the signal as identities would, so they
// continue seamlessly when the link opens again.
void alignmentFollowsLinked(TessalyMEngineBase& e, const SampleBlock<S_Sample>& block)
{
    const int n = block.count;
    if (n > 0)
        for (int b = 0; b < 3; ++b)
            if ((e.alignMask >> b) & 1u)
            {
                const S_Sample last = block.frames[n - 1];
                Biquad* sections[2] = { &e.alignLeft[b], &e.alignRight[b] };
                for (int c = 0; c < 2; ++c)
                {
                    Biquad& s = *sections[c];
                    const double newest = c == 0 ? last.left() : last.right();
                    const double before =
                        n >= 2 ? (c == 0 ? block.frames[n - 2].left() : block.frames[n - 2].right()) : s.x1;
                    s.x1 = s.y1 = newest;
                    s.x2 = s.y2 = before;
                }
            }
}

// The side unit (C) on the side signal, scaled by its auto gain; its bands only keep time while
// it has nothing to do.
void sideUnit(TessalyMEngineBase& e, SampleBlock<S_Sample>& block)
{
    const int n = block.count;
    if (e.sideUnitIdle)
    {
        e.unitC.runIdleBands(n);
        return;
    }
    SampleBlock<double> mid, side;
    mid.count = side.count = n;
    for (int i = 0; i < n; ++i)
    {
        mid.frames[i] = (block.frames[i].left() + block.frames[i].right()) * 0.5;
        side.frames[i] = (block.frames[i].left() - block.frames[i].right()) * 0.5;
    }
    runBoostsAndCuts(e.unitC, side);
    for (int i = 0; i < n; ++i)
    {
        const double s = e.sideAutoGain * side.frames[i];
        block.frames[i] = S_Sample(mid.frames[i] + s, mid.frames[i] - s);
    }
}
} // namespace

void processStereoBandStage(TessalyMEngineBase& e, SampleBlock<S_Sample>& block)
{
    const bool widen = (e.widenMask & 0x3fu) != 0;
    SampleBlock<S_Sample> wide;
    wide.count = block.count;
    if (e.linked)
    {
        linkedUnit(e, block, wide, widen);
        alignmentFollowsLinked(e, block);
    }
    else if (e.unitA.usesLegacy() || e.unitB.usesLegacy())
    {
        legacyUnitsApart(e, block, wide, widen);
    }
    else
    {
        unitsApart(e, block, wide, widen);
    }
    sideUnit(e, block);
}

void processMonoBandStage(TessalyMEngineBase& e, SampleBlock<double>& block) { runBoostsAndCuts(e.unitD, block); }
} // namespace orv
