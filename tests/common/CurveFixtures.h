#pragma once

// Learned and reference curves for the tests, built on the learn curve's own frequency grid.

#include "dsp/analyser/LearnCurve.h"

namespace curvefixture
{
// Every channel at level(f) on the curve grid, the side sideBelow dB lower.
template <typename F> orv::LearnCurve curveOf(F level, double sideBelow = 10.0)
{
    orv::LearnCurve c;
    for (int k = 0; k < orv::LearnCurve::kPoints; ++k)
    {
        const double v = level(orv::LearnCurve::gridFrequencies()[size_t(k)]);
        c[k] = { v, v, v, v - sideBelow, 0 };
    }
    return c;
}

// The same level everywhere, the side sideBelow dB lower.
inline orv::LearnCurve flatCurve(double level, double sideBelow = 10.0)
{
    return curveOf([level](double) { return level; }, sideBelow);
}

// The same level everywhere, as a mono curve: no side, every channel at the level.
inline orv::LearnCurve flatMonoCurve(double level)
{
    orv::LearnCurve c;
    for (orv::LearnCurvePoint& p : c.points)
        p = orv::LearnCurvePoint::monoPoint(level);
    return c;
}
} // namespace curvefixture
