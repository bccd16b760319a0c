// Copies between the engines of an engine object: assign moves the configuration and keeps the
// destination's running states, carryStateFrom moves the running states only. Both reuse the
// destination's buffers and allocate only where a size differs.

#include <algorithm>

#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// First- and second-order sections copy coefficients through setCoefficients, while the
// third-order section copies its eight coefficients field by field. None of these touch the
// memories.
template <typename T> void coefficientsFrom(SecondOrderSection<T>& d, const SecondOrderSection<T>& s)
{
    d.setCoefficients(s);
}
template <typename T> void coefficientsFrom(FirstOrderSectionOf<T>& d, const FirstOrderSectionOf<T>& s)
{
    d.setCoefficients(s);
}
template <typename T> void coefficientsFrom(ThirdOrderSectionOf<T>& d, const ThirdOrderSectionOf<T>& s)
{
    d.b0 = s.b0, d.b1 = s.b1, d.b2 = s.b2, d.b3 = s.b3;
    d.a0 = s.a0, d.a1 = s.a1, d.a2 = s.a2, d.a3 = s.a3;
}

// These overloads copy only the memories (past inputs and outputs) and leave the coefficients
// untouched.
template <typename T> void stateFrom(SecondOrderSection<T>& d, const SecondOrderSection<T>& s)
{
    d.x1 = s.x1, d.x2 = s.x2, d.y1 = s.y1, d.y2 = s.y2;
}
template <typename T> void stateFrom(FirstOrderSectionOf<T>& d, const FirstOrderSectionOf<T>& s)
{
    d.x1 = s.x1, d.y1 = s.y1;
}
template <typename T> void stateFrom(ThirdOrderSectionOf<T>& d, const ThirdOrderSectionOf<T>& s)
{
    d.x1 = s.x1, d.x2 = s.x2, d.x3 = s.x3, d.y1 = s.y1, d.y2 = s.y2, d.y3 = s.y3;
}

// A running cascade takes the source's section count (new sections start at rest) and its
// coefficients; sections that already ran keep their memories.
template <typename Section> void cascadeFrom(std::vector<Section>& d, const std::vector<Section>& s)
{
    if (d.size() != s.size())
        d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        coefficientsFrom(d[i], s[i]);
}

// When the section counts differ, nothing is copied and the destination keeps its own memories. If
// assign has already matched the counts, every section is carried.
template <typename Section> void cascadeStateFrom(std::vector<Section>& d, const std::vector<Section>& s)
{
    if (d.size() != s.size())
        return;
    for (size_t i = 0; i < s.size(); ++i)
        stateFrom(d[i], s[i]);
}

// The slope and bounds are copied along with the coefficients of all four slope variants,
// whichever slope is in use.
template <typename T> void highPassFrom(HighPassStage<T>& d, const HighPassStage<T>& s)
{
    d.slope = s.slope;
    d.upperBound = s.upperBound;
    d.lowerBound = s.lowerBound;
    coefficientsFrom(d.slope6.hp, s.slope6.hp);
    coefficientsFrom(d.slope6.bp, s.slope6.bp);
    d.slope6.mix = s.slope6.mix;
    coefficientsFrom(d.slope12.hp, s.slope12.hp);
    coefficientsFrom(d.slope12.bp, s.slope12.bp);
    d.slope12.mix = s.slope12.mix;
    coefficientsFrom(d.slope18.hp1, s.slope18.hp1);
    coefficientsFrom(d.slope18.hp2, s.slope18.hp2);
    coefficientsFrom(d.slope24.bessel, s.slope24.bessel);
    coefficientsFrom(d.slope24.hp2, s.slope24.hp2);
}

template <typename T> void highPassStateFrom(HighPassStage<T>& d, const HighPassStage<T>& s)
{
    stateFrom(d.slope6.hp, s.slope6.hp);
    stateFrom(d.slope6.bp, s.slope6.bp);
    stateFrom(d.slope12.hp, s.slope12.hp);
    stateFrom(d.slope12.bp, s.slope12.bp);
    stateFrom(d.slope18.hp1, s.slope18.hp1);
    stateFrom(d.slope18.hp2, s.slope18.hp2);
    stateFrom(d.slope24.bessel, s.slope24.bessel);
    stateFrom(d.slope24.hp2, s.slope24.hp2);
}

// Both the normal and the Eco forms of the side high-pass and mid low-pass are copied, together
// with midBoost.
void ellipticalFrom(EllipticalStage& d, const EllipticalStage& s)
{
    coefficientsFrom(d.sideHighPass, s.sideHighPass);
    coefficientsFrom(d.midLowPass, s.midLowPass);
    d.midBoost = s.midBoost;
    coefficientsFrom(d.sideHighPassEco, s.sideHighPassEco);
    coefficientsFrom(d.midLowPassEco, s.midLowPassEco);
}

void ellipticalStateFrom(EllipticalStage& d, const EllipticalStage& s)
{
    stateFrom(d.sideHighPass, s.sideHighPass);
    stateFrom(d.midLowPass, s.midLowPass);
    stateFrom(d.sideHighPassEco, s.sideHighPassEco);
    stateFrom(d.midLowPassEco, s.midLowPassEco);
}

// The fixed sections take coefficients only. The 24 dB cascade follows the source's section count,
// with count24 copied next to it.
template <typename T> void lowPassFrom(LowPassStage<T>& d, const LowPassStage<T>& s)
{
    d.slope = s.slope;
    coefficientsFrom(d.first, s.first);
    coefficientsFrom(d.second, s.second);
    coefficientsFrom(d.third, s.third);
    d.count24 = s.count24;
    cascadeFrom(d.sections24, s.sections24);
    d.analog6 = s.analog6;
    d.analog12 = s.analog12;
    d.analog18 = s.analog18;
    d.analog24 = s.analog24;
}

template <typename T> void lowPassStateFrom(LowPassStage<T>& d, const LowPassStage<T>& s)
{
    stateFrom(d.first, s.first);
    stateFrom(d.second, s.second);
    stateFrom(d.third, s.third);
    cascadeStateFrom(d.sections24, s.sections24);
}

// Exciters: settings and band coefficients. The band memories, the band indices in use and the
// bank crossfade are running state, so a hand-over neither restarts the bands from rest nor
// jumps between band sums: a new corner band is reached through the bank crossfade.
template <typename T> void exciterFrom(ExciterStage<T>& d, const ExciterStage<T>& s)
{
    d.amount = s.amount;
    d.frequency = s.frequency;
    d.requestedIndex = s.requestedIndex;
    d.requestedWeight = s.requestedWeight;
    d.bank.stepsPerOctave = s.bank.stepsPerOctave;
    // When the banks are the same size, only frequencies and coefficients are copied, so the
    // destination's memories, indices and crossfade keep running. When the sizes differ, the whole
    // bank is copied and the indices are taken from the source, because the old ones index a bank
    // of a different size.
    if (d.bank.sections.size() == s.bank.sections.size())
    {
        std::copy(s.bank.frequencies.begin(), s.bank.frequencies.end(), d.bank.frequencies.begin());
        for (size_t k = 0; k < s.bank.sections.size(); ++k)
            coefficientsFrom(d.bank.sections[k], s.bank.sections[k]);
    }
    else
    {
        d.bank = s.bank;
        d.currentIndex = s.currentIndex;
        d.targetIndex = s.targetIndex;
        d.targetWeight = s.targetWeight;
    }
    d.hasDcBlocker = s.hasDcBlocker;
    coefficientsFrom(d.dcBlocker, s.dcBlocker);
    d.crossfadeLength = s.crossfadeLength;
    // The position is clamped so the crossfade never points past a length that has become shorter.
    if (d.crossfadePosition > d.crossfadeLength)
        d.crossfadePosition = d.crossfadeLength;
}

template <typename T> void exciterStateFrom(ExciterStage<T>& d, const ExciterStage<T>& s)
{
    cascadeStateFrom(d.bank.sections, s.bank.sections);
    stateFrom(d.dcBlocker, s.dcBlocker);
    d.currentIndex = s.currentIndex;
    d.targetIndex = s.targetIndex;
    d.targetWeight = s.targetWeight;
    d.crossfadePosition = std::min(s.crossfadePosition, d.crossfadeLength);
}

// The on/off flag is always copied. A new length replaces the old one and calls settle, while an
// equal length keeps the running position.
void fadeFrom(StageFade& d, const StageFade& s)
{
    d.off = s.off;
    if (d.length != s.length)
    {
        d.length = s.length;
        d.settle();
    }
}

// The source's position is clamped to the destination's length. For example, position 500 against
// a length of 256 becomes 256.
void fadeStateFrom(StageFade& d, const StageFade& s) { d.position = std::min(s.position, d.length); }
} // namespace

// The live engine starts with an empty built correction part and unlinked units. It also sets
// analogResponse, deferred updates and instant switching.
template <typename T> void TessalyMEngine<T>::initLiveEngine()
{
    correction.build();
    linked = 0;
    analogResponse = 1;
    deferUpdates = 1;
    instantSwitching = 1;
}

template <typename T> TessalyMEngine<T>& TessalyMEngine<T>::assign(const TessalyMEngine& from)
{
    // Self-assignment would change nothing, so it returns at once. assignStages and carryStateFrom
    // make the same check.
    if (&from == this)
        return *this;
    // The stages are assigned first and the correction part after them.
    assignStages(from);
    correction.assign(from.correction);
    return *this;
}

template <typename T> void TessalyMEngine<T>::assignStages(const TessalyMEngine& from)
{
    if (&from == this)
        return;
    assignSettings(from);
    analogResponse = from.analogResponse;

    highPassFrom(highPass, from.highPass);
    highPassFrom(highPassEco, from.highPassEco);
    fadeFrom(highPassFade, from.highPassFade);
    fadeFrom(phaseNetworkFade, from.phaseNetworkFade);
    phaseNetwork.count = from.phaseNetwork.count;
    cascadeFrom(phaseNetwork.sections, from.phaseNetwork.sections);
    fadeFrom(ellipticalFade, from.ellipticalFade);
    ellipticalFrom(elliptical, from.elliptical);
    lowPassFrom(lowPass, from.lowPass);
    lowPassOn = from.lowPassOn;
    fadeFrom(lowPassFade, from.lowPassFade);
    viaCorrection = from.viaCorrection;
    center.count = from.center.count;
    cascadeFrom(center.sections, from.center.sections);
    center.analog = from.center.analog;
    center.rate = from.center.rate;
    fadeFrom(centerFade, from.centerFade);
    fadeFrom(hfExciterFade, from.hfExciterFade);
    exciterFrom(hfExciter, from.hfExciter);
    hfMakeupGain = from.hfMakeupGain;
    lfExciterOn = from.lfExciterOn;
    exciterFrom(lfExciter, from.lfExciter);
    lfMakeupGain = from.lfMakeupGain;
    autoGainOn = from.autoGainOn;
    sideAutoGainOn = from.sideAutoGainOn;
    autoGain = from.autoGain;
    centerGain = from.centerGain;
    rateAndEco[0] = from.rateAndEco[0];
    rateAndEco[1] = from.rateAndEco[1];
    autoGainPoints = from.autoGainPoints;
    responsePoints = from.responsePoints;
    // The ramp takes the source's target, previous value and length. It keeps its own position,
    // clamped to the new length.
    gainRamp.target = from.gainRamp.target;
    gainRamp.previous = from.gainRamp.previous;
    gainRamp.length = from.gainRamp.length;
    gainRamp.position = std::min(gainRamp.position, gainRamp.length);
    sumDiffMode = from.sumDiffMode;
    autoGainIncludesFilters = from.autoGainIncludesFilters;
    legacy = from.legacy;
}

template <typename T> void TessalyMEngine<T>::carryStateFrom(const TessalyMEngine& from)
{
    if (&from == this)
        return;
    // The base part's running state is carried first, then each stage's memories, the fade
    // positions and the correction part.
    TessalyMEngineBase::carryStateFrom(from);
    highPassStateFrom(highPass, from.highPass);
    highPassStateFrom(highPassEco, from.highPassEco);
    fadeStateFrom(highPassFade, from.highPassFade);
    fadeStateFrom(phaseNetworkFade, from.phaseNetworkFade);
    cascadeStateFrom(phaseNetwork.sections, from.phaseNetwork.sections);
    fadeStateFrom(ellipticalFade, from.ellipticalFade);
    ellipticalStateFrom(elliptical, from.elliptical);
    lowPassStateFrom(lowPass, from.lowPass);
    fadeStateFrom(lowPassFade, from.lowPassFade);
    cascadeStateFrom(center.sections, from.center.sections);
    fadeStateFrom(centerFade, from.centerFade);
    fadeStateFrom(hfExciterFade, from.hfExciterFade);
    exciterStateFrom(hfExciter, from.hfExciter);
    exciterStateFrom(lfExciter, from.lfExciter);
    // The source's ramp position is clamped to the destination's own ramp length.
    gainRamp.position = std::min(from.gainRamp.position, gainRamp.length);
    correction.carryStateFrom(from.correction);
}

template void TessalyMEngine<double>::initLiveEngine();
template void TessalyMEngine<S_Sample>::initLiveEngine();
template TessalyMEngine<double>& TessalyMEngine<double>::assign(const TessalyMEngine<double>&);
template TessalyMEngine<S_Sample>& TessalyMEngine<S_Sample>::assign(const TessalyMEngine<S_Sample>&);
template void TessalyMEngine<double>::assignStages(const TessalyMEngine<double>&);
template void TessalyMEngine<S_Sample>::assignStages(const TessalyMEngine<S_Sample>&);
template void TessalyMEngine<double>::carryStateFrom(const TessalyMEngine<double>&);
template void TessalyMEngine<S_Sample>::carryStateFrom(const TessalyMEngine<S_Sample>&);
} // namespace orv
