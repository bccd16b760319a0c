#pragma once

// Six bands of one gain set. Each band is kept as its difference filter H, designed for the
// unit's gain G (boosts, run in parallel) and for 1/G (cuts, run as the exact inverse of a boost).
// The one-lane unit serves left, right, side and mono; the two-lane unit runs both channels with
// one coefficient set when the stereo gains agree.

#include <complex>
#include <cstdint>

#include "dsp/filters/AnalogSection.h"
#include "dsp/filters/BandSection.h"
#include "dsp/filters/Biquad.h"
#include "dsp/stages/LegacySatFilterSet.h"
#include "dsp/SampleTypes.h"
#include "dsp/stages/BoostCutLoop.h"

namespace orv
{
struct LegacyBandSetting
{
    uint32_t mode = 0;
    double amount = 0.0;
};

template <typename T> struct BandUnitOf
{
    static constexpr int kBands = 6;

    uint8_t bandOn[kBands] = {};
    BandSectionOf<T> gainSection[kBands];
    SecondOrderSection<T> inverseSection[kBands];
    AnalogSection inverseAnalog[kBands];
    SecondOrderSection<T> activeSection[kBands];
    double gain[kBands] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    LegacySatFilterSetOf<T> legacySat[kBands];
    uint8_t highBand[kBands] = {};
    LegacyBandSetting legacyBand[kBands];
    uint64_t legacyMask = 0;
    double analogRate = 44100.0;
    double q[kBands] = {};
    double rate = 44100.0;

    BandUnitOf() { reset(); }

    // Every field except rate and q back to its default; legacy sets designed once.
    void reset();
    // Clears running states; coefficients, gains and masks stay.
    void resetState();
    // Settings and coefficients of another unit, without its running states.
    void assignSettings(const BandUnitOf& source);
    // Running states of another unit, nothing else.
    void carryStateFrom(const BandUnitOf& source);

    // New rate for the unit and its legacy sets; band sections are not redesigned.
    void setRate(double newRate);

    bool isActive(int b) const { return bandOn[b] != 0 && highBand[b] == 0; }
    bool usesLegacy() const { return (legacyMask & 0x3fu) != 0; }

    // Parallel boosts; `wide` receives G·H(x) of the bands in `widenMask`.
    void processBoosts(SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide);
    void processBoostsLegacy(SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide);
    // All cuts in one delay-free feedback loop, then the idle run of unity bands.
    void processCuts(SampleBlock<T>& x);
    // The widening signal processBoosts makes, alone: Σ g·H(x) over the bands in widenMask.
    void collectWide(const SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide);
    // processBoosts (without the widening signal), then mix · extra where given, then
    // processCuts, in one pass and with the same result. Not for legacy units.
    void processBoostsAndCuts(SampleBlock<T>& x, BoostCutExtra<T> between);
    void processCutsLegacy(SampleBlock<T>& x);
    // Active bands at exactly unity gain run on zeros so their states decay.
    void runIdleBands(int count);

    // The active bands sorted for the one-pass kernels: boosts with g − 1, cuts with 1/g − 1, each
    // in band order, whether one rests at unity, and the cut loop's 1 + Σ k·b0 (summed in band
    // order, as every kernel expects).
    struct ActiveBands
    {
        SecondOrderSection<T>* boosts[kBands];
        double boostFactors[kBands];
        int boostCount = 0;
        SecondOrderSection<T>* cuts[kBands];
        double cutFactors[kBands];
        int cutCount = 0;
        bool anyUnity = false;
        double den = 1.0;
    };
    ActiveBands activeBands();

    // The unit's joint response at one grid point: (1 + Σ boosts)/(1 + Σ cuts). The digital
    // variant leaves flagged high bands out; the analog one includes them.
    std::complex<double> responseAt(std::complex<double> u, double omega, bool analog) const;
};

using BandUnit = BandUnitOf<double>;
} // namespace orv
