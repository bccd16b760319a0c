// The engine's nonlinearities: the legacy saturation inside the band units and the two exciters.

#include <cmath>

#include "dsp/stages/ExciterKernel.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// The per-band shape of the legacy saturation, indexed by band 0 to 5 through kLegacyShapes.
struct LegacyBandShape
{
    double bias;
    double driveScale;
};

constexpr LegacyBandShape kLegacyShapes[6] = { { 0.0, 0.65 },    { 0.0, 0.55 },   { 0.0, 0.4 },
                                               { 0.00125, 0.4 }, { 0.125, 0.55 }, { 0.125, 0.6 } };

// Bit b of a mask stands for band b + 1. The low mask holds bits 0 to 2 and the high mask bits 3
// to 5.
constexpr uint64_t kLowBands = 0x7u;   // bands 1 to 3
constexpr uint64_t kHighBands = 0x38u; // bands 4 to 6

// This only sets bits and never clears them, so a caller clears the side's bits first, as
// setLegacySaturation does. Bands outside sideMask keep their state.
template <typename Unit> void setUpLegacyBands(Unit& unit, uint64_t sideMask, double amount)
{
    for (int b = 0; b < 6; ++b)
    {
        if (((sideMask >> b) & 1u) == 0)
            continue;
        unit.legacyMask |= uint64_t(1) << b;
        unit.legacyBand[b].mode = 0;
        unit.legacyBand[b].amount = amount;
        auto& sat = unit.legacySat[b];
        sat.amount = amount;
        sat.bias = kLegacyShapes[b].bias;
        sat.driveScale = kLegacyShapes[b].driveScale;
        // The band index selects the saturation's type.
        sat.type = uint32_t(b);
        sat.design();
    }
}

// All five units lose the side's bits, unitC included, so the side unit never keeps legacy
// saturation.
void clearLegacyBits(TessalyMEngineBase& e, uint64_t sideMask)
{
    e.unitA.legacyMask &= ~sideMask;
    e.unitB.legacyMask &= ~sideMask;
    e.unitC.legacyMask &= ~sideMask;
    e.unitD.legacyMask &= ~sideMask;
    e.unitE.legacyMask &= ~sideMask;
}

void setLegacySaturation(TessalyMEngineBase& e, uint64_t sideMask, bool on, double amount)
{
    // The saturation divides by its smoothed drive: an amount that is not a positive number
    // would drive it to zero, so such a setting leaves the saturation out.
    const bool usable = on && std::isfinite(amount) && amount > 0.0;
    // Clearing comes first so that switching off, or an unusable amount, leaves those bands
    // without saturation.
    clearLegacyBits(e, sideMask);
    if (! usable)
        return;
    // The side signal never saturates.
    setUpLegacyBands(e.unitA, sideMask, amount);
    setUpLegacyBands(e.unitB, sideMask, amount);
    setUpLegacyBands(e.unitD, sideMask, amount);
    setUpLegacyBands(e.unitE, sideMask, amount);
}

// Infinite or NaN values give the fallback.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Gives an exciter its amount and corner and asks for the band pair around the corner; the
// kernel moves to that band at its next block.
template <typename T> void aimExciter(ExciterStage<T>& exciter, double amount, double frequency, bool lowSide)
{
    // A non-finite amount becomes 0. The frequency is stored and passed on as given.
    exciter.amount = finiteOr(amount, 0.0);
    exciter.frequency = frequency;
    requestExciterBand(exciter.bank.frequencies, frequency, lowSide, exciter.requestedIndex, exciter.requestedWeight);
}
} // namespace

void TessalyMEngineBase::setLegacyLowSaturation(bool on, double amount)
{
    setLegacySaturation(*this, kLowBands, on, amount);
}

void TessalyMEngineBase::setLegacyHighSaturation(bool on, double amount)
{
    setLegacySaturation(*this, kHighBands, on, amount);
}

// Mode 0 selects the legacy saturation and any other mode the low exciter. The two exclude each
// other: the exciter path clears the legacy low bits, and the legacy path switches the exciter
// off.
template <typename T> void TessalyMEngine<T>::setLowNonlinearity(bool on, int mode, double amount, double frequency)
{
    if (mode == 0)
    {
        setLegacyLowSaturation(on, amount);
        lfExciterOn = 0;
    }
    else
    {
        clearLegacyBits(*this, kLowBands);
        lfExciterOn = on ? 1 : 0;
        aimExciter(lfExciter, amount, frequency, true);
    }
    if (! deferUpdates)
        updateLowNonlinearity();
}

template <typename T> void TessalyMEngine<T>::setHighNonlinearity(bool on, int mode, double amount, double frequency)
{
    if (mode == 0)
    {
        setLegacyHighSaturation(on, amount);
        // In legacy mode the high exciter's fade jumps straight to fully off, even without
        // instantSwitching. In exciter mode, switching off fades.
        hfExciterFade.off = 1;
        hfExciterFade.position = 0;
    }
    else
    {
        clearLegacyBits(*this, kHighBands);
        hfExciterFade.off = on ? 0 : 1;
        if (instantSwitching)
            hfExciterFade.settle();
        aimExciter(hfExciter, amount, frequency, false);
    }
    if (! deferUpdates)
        updateHighNonlinearity();
}

template <typename T> void TessalyMEngine<T>::updateHighNonlinearity()
{
    // The high make-up gain applies only while the exciter is on and analogResponse is 0.
    // Otherwise it is 1.
    hfMakeupGain = (! hfExciterFade.off && analogResponse == 0)
                       ? highExciterMakeupGain(hfExciter, autoGainPoints, responsePoints)
                       : 1.0;
}

template <typename T> void TessalyMEngine<T>::updateLowNonlinearity()
{
    // Unlike the high side, this make-up gain has no analogResponse condition.
    lfMakeupGain = lfExciterOn ? lowExciterMakeupGain(lfExciter, autoGainPoints, responsePoints) : 1.0;
}

template void TessalyMEngine<double>::setLowNonlinearity(bool, int, double, double);
template void TessalyMEngine<S_Sample>::setLowNonlinearity(bool, int, double, double);
template void TessalyMEngine<double>::setHighNonlinearity(bool, int, double, double);
template void TessalyMEngine<S_Sample>::setHighNonlinearity(bool, int, double, double);
template void TessalyMEngine<double>::updateHighNonlinearity();
template void TessalyMEngine<S_Sample>::updateHighNonlinearity();
template void TessalyMEngine<double>::updateLowNonlinearity();
template void TessalyMEngine<S_Sample>::updateLowNonlinearity();
} // namespace orv
