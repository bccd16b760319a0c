#pragma once

// The common part of both engine records: the five band units and the fields the band stage
// shares. Engines are plain records held by value; nothing here locks.

#include <cstdint>

#include "dsp/stages/BandUnit.h"
#include "dsp/filters/Biquad.h"
#include "dsp/stages/LinkedBandUnit.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/filters/StereoDelayLine.h"
#include "dsp/filters/StereoFirstOrderSection.h"

namespace orv
{
struct TessalyMEngineBase
{
    using BandUnit = orv::BandUnit;
    using LinkedBandUnit = orv::LinkedBandUnit;

    BandUnit unitA;       // left-channel gains
    BandUnit unitB;       // right-channel gains
    BandUnit unitC;       // width gains, run on the side
    BandUnit unitD;       // joint gain: the mono kernel's unit and the response basis
    LinkedBandUnit unitE; // both channels on one coefficient set
    uint8_t linked = 0;
    double sideAutoGain = 1.0;
    uint64_t bandEnableMask = 0;
    uint8_t sideUnitIdle = 0;
    double widenThreshold = 0.0;
    uint64_t widenMask = 0;
    StereoDelayLine widenDelay;
    StereoFirstOrderSection widenLowpass;
    StereoFirstOrderSection widenHighpass;
    Biquad alignLeft[3];
    Biquad alignRight[3];
    uint64_t alignMask = 0;
    uint8_t analogResponse = 0;
    uint8_t deferUpdates = 0;
    uint8_t instantSwitching = 0;

    TessalyMEngineBase();
    TessalyMEngineBase(const TessalyMEngineBase&) = delete;
    TessalyMEngineBase& operator=(const TessalyMEngineBase&) = delete;

    // Settings and coefficients of another engine's common part, no running state. Does not
    // copy linked, analogResponse, deferUpdates or instantSwitching.
    void assignSettings(const TessalyMEngineBase& source);
    // Running states of another engine's common part, nothing else.
    void carryStateFrom(const TessalyMEngineBase& source);
    // Clears every running state of the common part.
    void resetCommonState();

    // Band design, linking and re-rating of the units (defined with the band units).
    void setBand(int band, int shape, int qIndex, double frequency, double gain, double leftGain, double rightGain,
                 double width);
    void designUnitBand(BandUnit& unit, int band, int shape, int qIndex, double frequency, double gain,
                        double unitGain);
    void updateLinkState();
    // Switches a band on or off in every unit and in the enable mask. Callers relink
    // (updateLinkState) once the rest of their change is made.
    void switchBand(int band, bool on);
    static void copyLinkedStateToUnit(BandUnit& unit, const LinkedBandUnit& linked, int lane);
    void setUnitsSampleRate(double rate);
    static void getUnitResponse(const BandUnit& unit, const ResponseGrid& grid, Response& out, bool analog);

    // Legacy saturation inside the band units (defined with the nonlinearities).
    void setLegacyLowSaturation(bool on, double amount);
    void setLegacyHighSaturation(bool on, double amount);
};
} // namespace orv
