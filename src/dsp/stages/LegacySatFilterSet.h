#pragma once

// Fixed filters and state of one band's legacy saturation. The one-lane form serves units A-D,
// the two-lane form the linked unit; the drive and bias smoothers are shared by both lanes.

#include <cstdint>

#include "dsp/filters/FirstOrderSection.h"

namespace orv
{
template <typename T> struct LegacySatFilterSetOf
{
    double rate = 44100.0;
    double bias = 0.0;
    double driveScale = 1.0;
    double amount = 1.0;
    double cornerFrequency = 10.0;
    FirstOrderSectionOf<T> shapeFilter1;
    FirstOrderSectionOf<T> shapeFilter2;
    FirstOrderSectionOf<T> shapeFilter3;
    uint32_t type = 1;
    FirstOrderSectionOf<T> cornerHighpass;
    T hysteresisInput{};
    T hysteresisMemory{};
    double hysteresisScale = 1.0;
    FirstOrderSection driveSmoother;
    FirstOrderSection biasSmoother;

    LegacySatFilterSetOf() { restartSmoothers(); }

    // Designs the shape filters for `type`, the corner high-pass and the 1 Hz smoothers from
    // `rate`. States are untouched.
    void design();
    // Zeroes the filter and hysteresis states and restarts the smoothers.
    void resetState();
    // driveSmoother at its steady output for an input of 0.1, biasSmoother at zero.
    void restartSmoothers();

    // Saturates the band signal s (n samples) into w: w = s + band-limited distortion residual.
    void saturate(const T* s, T* w, int n);

    // Settings (not states) from another set.
    void assignSettings(const LegacySatFilterSetOf& other);
};

using LegacySatFilterSet = LegacySatFilterSetOf<double>;
using StereoLegacySatFilterSet = LegacySatFilterSetOf<S_Sample>;

// min((1 - 10^(8.2/20))/(1 - 10^(8/20)), (1 - 10^(-8.2/20))/(1 - 10^(-8/20)))
double legacyGainConstant();
} // namespace orv
