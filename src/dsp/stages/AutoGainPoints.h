#pragma once

// The loudness measure of the automatic gain: a C-weighted RMS over 31 third-octave points
// from 20 Hz to 20.48 kHz. A response of 1 everywhere measures exactly 1.

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

#include "dsp/filters/Biquad.h"

namespace orv
{
struct AutoGainPoints
{
    static constexpr int kCount = 31;

    std::vector<double> frequencies;
    uint32_t count = 0;
    std::vector<double> weights;
    double normaliser = 1.0;
};

void buildAutoGainPoints(AutoGainPoints& points);

// Weighted RMS magnitude of `count` responses (one per point, count = points.count).
double integrateWeightedPower(const AutoGainPoints& points, const std::complex<double>* responses);

// K-weighted level of a curve of (frequency in Hz, linear magnitude) pairs; not normalised, so
// callers compare two curves by the ratio of their results. 0 for fewer than two points.
double measureCurveLoudness(const std::vector<std::pair<double, double>>& curve);
} // namespace orv
