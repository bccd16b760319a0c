/*
 * Copies and clears the state the two engine records share: the five band units, the widening
 * delay and filters, and the left and right alignment sections. assignSettings moves rates, flags,
 * masks and coefficients but no filter history. carryStateFrom moves only filter history, and
 * resetCommonState zeroes it. Calling assignSettings and then carryStateFrom gives this engine
 * both the settings and the running history of the source.
 */
#include "dsp/engine/TessalyMEngineBase.h"

namespace orv
{
TessalyMEngineBase::TessalyMEngineBase()
{
    // The four plain units start at 44100 Hz. The rate is assigned before reset(), so each unit
    // resets with its rate already set.
    for (BandUnit* unit : { &unitA, &unitB, &unitC, &unitD })
    {
        unit->rate = 44100.0;
        unit->reset();
    }
    unitE.rate = 44100.0;
    unitE.reset();
}

void TessalyMEngineBase::assignSettings(const TessalyMEngineBase& source)
{
    BandUnit* const units[] = { &unitA, &unitB, &unitC, &unitD };
    const BandUnit* const sources[] = { &source.unitA, &source.unitB, &source.unitC, &source.unitD };
    // Each unit takes the source's rate before its own assignSettings, so it never holds the
    // source's settings under its old rate.
    for (int i = 0; i < 4; ++i)
    {
        units[i]->rate = sources[i]->rate;
        units[i]->assignSettings(*sources[i]);
    }
    unitE.rate = source.unitE.rate;
    unitE.assignSettings(source.unitE);

    sideAutoGain = source.sideAutoGain;
    widenThreshold = source.widenThreshold;
    widenMask = source.widenMask;
    bandEnableMask = source.bandEnableMask;
    sideUnitIdle = source.sideUnitIdle;
    alignMask = source.alignMask;
    widenLowpass.setCoefficients(source.widenLowpass);
    widenHighpass.setCoefficients(source.widenHighpass);
    // Biquad::setCoefficients replaces coefficients only, so the alignment sections keep their own
    // running state here.
    for (int i = 0; i < 3; ++i)
    {
        alignLeft[i].setCoefficients(source.alignLeft[i]);
        alignRight[i].setCoefficients(source.alignRight[i]);
    }
    // The delay is resized only when the lengths differ, so a delay of equal length keeps its
    // contents.
    if (widenDelay.length() != source.widenDelay.length())
    {
        // A fresh ring of the source's length; the old contents belong to another length.
        widenDelay.setLength(0);
        widenDelay.setLength(source.widenDelay.length());
    }
}

void TessalyMEngineBase::carryStateFrom(const TessalyMEngineBase& source)
{
    unitA.carryStateFrom(source.unitA);
    unitB.carryStateFrom(source.unitB);
    unitC.carryStateFrom(source.unitC);
    unitD.carryStateFrom(source.unitD);
    unitE.carryStateFrom(source.unitE);
    widenDelay.copyStateFrom(source.widenDelay);
    // The first-order widening filters need only x1 and y1. The alignment biquads below also need
    // x2 and y2.
    widenLowpass.x1 = source.widenLowpass.x1;
    widenLowpass.y1 = source.widenLowpass.y1;
    widenHighpass.x1 = source.widenHighpass.x1;
    widenHighpass.y1 = source.widenHighpass.y1;
    for (int i = 0; i < 3; ++i)
    {
        // from and to pair the left and right sections of stage i, so one inner loop copies both
        // channels.
        const Biquad* from[] = { &source.alignLeft[i], &source.alignRight[i] };
        Biquad* to[] = { &alignLeft[i], &alignRight[i] };
        for (int c = 0; c < 2; ++c)
        {
            to[c]->x1 = from[c]->x1;
            to[c]->x2 = from[c]->x2;
            to[c]->y1 = from[c]->y1;
            to[c]->y2 = from[c]->y2;
        }
    }
}

void TessalyMEngineBase::resetCommonState()
{
    unitA.resetState();
    unitB.resetState();
    unitC.resetState();
    unitD.resetState();
    unitE.resetState();
    // Only running states are cleared; coefficients and masks are left as they are.
    widenDelay.clear();
    widenLowpass.clearState();
    widenHighpass.clearState();
    for (int i = 0; i < 3; ++i)
    {
        alignLeft[i].clearState();
        alignRight[i].clearState();
    }
}
} // namespace orv
