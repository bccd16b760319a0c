#include "dsp/stages/BandStage.h"

#include "dsp/engine/TessalyMEngine.h"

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
        if (length != 0)
            for (int i = 0; i < n; ++i)
                e.widenDelay.process(S_Sample(0.0));
        e.widenHighpass.x1 = e.widenHighpass.y1 = S_Sample(0.0);
        e.widenLowpass.x1 = e.widenLowpass.y1 = S_Sample(0.0);
        for (int i = 0; i < n; ++i)
            w.frames[i] = S_Sample(0.0);
        return;
    }
    if (length != 0)
        for (int i = 0; i < n; ++i)
            w.frames[i] = e.widenDelay.process(w.frames[i]);
    e.widenHighpass.run(w.frames, n);
    e.widenLowpass.run(w.frames, n);
    for (int i = 0; i < n; ++i)
        w.frames[i] = S_Sample(-w.frames[i].right(), -w.frames[i].left());
    if (length != 0)
    {
        // The feedback enters the frames just written. The ring owns writable memory; it only
        // hands it out read-only.
        S_Sample* ring = const_cast<S_Sample*>(e.widenDelay.data());
        uint32_t pos = (e.widenDelay.position() + length - uint32_t(n) % length) % length;
        for (int i = 0; i < n; ++i)
        {
            ring[pos] += kWidenFeedback * w.frames[i];
            if (++pos == length)
                pos = 0;
        }
    }
}
} // namespace

void processStereoBandStage(TessalyMEngineBase& e, SampleBlock<S_Sample>& block)
{
    const int n = block.count;
    const bool widen = (e.widenMask & 0x3fu) != 0;
    SampleBlock<S_Sample> wide;
    wide.count = n;

    if (! e.linked)
    {
        SampleBlock<double> left, right, wideLeft, wideRight;
        left.count = right.count = n;
        for (int i = 0; i < n; ++i)
        {
            left.frames[i] = block.frames[i].left();
            right.frames[i] = block.frames[i].right();
        }
        runBoosts(e.unitA, left, e.widenMask, wideLeft);
        runBoosts(e.unitB, right, e.widenMask, wideRight);
        for (int i = 0; i < n; ++i)
            wide.frames[i] = S_Sample(wideLeft.frames[i], wideRight.frames[i]);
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
        for (int i = 0; i < n; ++i)
            block.frames[i] = S_Sample(left.frames[i], right.frames[i]);
    }
    else
    {
        runBoosts(e.unitE, block, e.widenMask, wide);
        widenPath(e, wide);
        if (widen)
            for (int i = 0; i < n; ++i)
                block.frames[i] += kWidenMix * wide.frames[i];
        runCuts(e.unitE, block);
        // The alignment all-passes rest while linked but follow the signal as identities would,
        // so they continue seamlessly when the link opens again.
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

    if (! e.sideUnitIdle)
    {
        SampleBlock<double> mid, side, unused;
        mid.count = side.count = n;
        for (int i = 0; i < n; ++i)
        {
            mid.frames[i] = (block.frames[i].left() + block.frames[i].right()) * 0.5;
            side.frames[i] = (block.frames[i].left() - block.frames[i].right()) * 0.5;
        }
        runBoosts(e.unitC, side, 0, unused);
        runCuts(e.unitC, side);
        for (int i = 0; i < n; ++i)
        {
            const double s = e.sideAutoGain * side.frames[i];
            block.frames[i] = S_Sample(mid.frames[i] + s, mid.frames[i] - s);
        }
    }
    else
    {
        e.unitC.runIdleBands(n);
    }
}

void processMonoBandStage(TessalyMEngineBase& e, SampleBlock<double>& block)
{
    SampleBlock<double> unused;
    runBoosts(e.unitD, block, 0, unused);
    runCuts(e.unitD, block);
}
} // namespace orv
