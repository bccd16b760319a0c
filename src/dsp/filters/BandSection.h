#pragma once

// A band's difference filter H (the band sounds as 1 + (G - 1)·H): the digital section the
// kernels run, followed by the analog prototype it was made from.

#include "dsp/filters/AnalogSection.h"
#include "dsp/filters/BandFilterKind.h"
#include "dsp/filters/Biquad.h"

namespace orv
{
template <typename T> struct BandSectionOf
{
    SecondOrderSection<T> section;
    AnalogSection analog;
};

using BandSection = BandSectionOf<double>;

// Designs the difference filter of `kind` for the linear gain G at `frequency` (a fraction of
// `rate`) with quality q. The returned section has a zero state.
BandSection designBandSection(BandFilterKind kind, double frequency, double rate, double q, double G);

// The band Q rule: shape factor times the Q table entry, bounded. Reads the plain gain only.
double smootherStep(double t);
double bandShapeFactor(int band, int shape, double frequencyHz, double gain);
double computeBandQ(int band, int shape, int qIndex, double frequencyHz, double gain);

// The warped corner of a band section is kept at or below this fraction of the rate: a shelf
// shifted up to half the rate would otherwise get a double pole at z = -1 and grow without bound.
constexpr double kMaxBandCorner = 0.49;
} // namespace orv
