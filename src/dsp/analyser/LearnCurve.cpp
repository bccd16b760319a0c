/*
 * Level peak, pink-noise reference and the shared grid frequencies of a learned curve.
 */
#include "dsp/analyser/LearnCurve.h"

#include <algorithm>
#include <cmath>

#include "dsp/analyser/LogFrequencyGrid.h"

namespace orv
{
double LearnCurve::maxValue() const
{
    double level = -200.0;
    for (const LearnCurvePoint& p : points)
        level = std::max(level, p.value);
    return level;
}

LearnCurve LearnCurve::pinkNoise(const std::vector<double>& frequencies)
{
    LearnCurve curve;
    for (LearnCurvePoint& p : curve.points)
        p = { -16.317, -16.317, -16.317, -22.317, 0 };
    const std::size_t count = std::min<std::size_t>(frequencies.size(), kPoints);
    // Stops at the first point from 300 Hz up; at 75 Hz, two octaves below, the side falls 12 dB
    // to -34.317 dB.
    for (std::size_t k = 0; k < count && frequencies[k] < 300.0; ++k)
        if (frequencies[k] > 0.0)
            curve.points[k].value3 += -6.0 * std::log2(300.0 / frequencies[k]);
    return curve;
}

const std::vector<double>& LearnCurve::gridFrequencies()
{
    // Built once on first call; C++ makes this static's initialisation thread-safe.
    static const std::vector<double> frequencies = [] {
        LogFrequencyGrid grid;
        grid.build(kPoints);
        return grid.frequencies;
    }();
    return frequencies;
}
} // namespace orv
