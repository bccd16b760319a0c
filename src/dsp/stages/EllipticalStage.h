#pragma once

// Narrows the low end: below the corner the side falls at 6 dB/oct while the mid rises by 0.5 dB.
// Works on mid and side, each one signal, so its sections are one-lane in both engines.

#include <complex>

#include "dsp/filters/FirstOrderSection.h"
#include "dsp/SampleTypes.h"

namespace orv
{
struct EllipticalStage
{
    FirstOrderSection sideHighPass;
    FirstOrderSection midLowPass;
    double midBoost = 0.059253725177288885; // 10^(0.5/20) - 1
    FirstOrderSection sideHighPassEco;
    FirstOrderSection midLowPassEco;

    // Corner as a fraction of the engine rate; the Eco pair runs at the base rate.
    void design(double corner, double ecoFactor);
    // One block of stereo frames in place; `eco` picks the base-rate pair.
    void process(SampleBlock<S_Sample>& block, bool eco);
    void clearState();

    // Side and mid factors at one grid point (main pair).
    std::complex<double> sideResponseAt(std::complex<double> u) const;
    std::complex<double> midResponseAt(std::complex<double> u) const;
};
} // namespace orv
