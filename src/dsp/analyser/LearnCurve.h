#pragma once

// The 50-point learned, reference or analysed curve, point k on CurveGrid frequency k. A plain
// value type copied whole.

#include <array>
#include <vector>

#include "dsp/analyser/LearnCurvePoint.h"

namespace orv
{
struct LearnCurve
{
    static constexpr int kPoints = 50;

    std::array<LearnCurvePoint, kPoints> points{};

    LearnCurvePoint& operator[](int k) { return points[static_cast<std::size_t>(k)]; }
    const LearnCurvePoint& operator[](int k) const { return points[static_cast<std::size_t>(k)]; }

    bool operator==(const LearnCurve& o) const { return points == o.points; }
    bool operator!=(const LearnCurve& o) const { return ! (*this == o); }

    // The largest value field, from -200 dB up.
    double maxValue() const;

    // The built-in "Pink Noise" reference: -16.317 dB on every channel and -22.317 dB on the
    // side, whose level falls by 6 dB per octave below 300 Hz so a matched mix keeps its low end
    // centred. frequencies: the curve frequencies (missing ones leave the side level flat).
    static LearnCurve pinkNoise(const std::vector<double>& frequencies);

    // The CurveGrid frequencies in Hz.
    static const std::vector<double>& gridFrequencies();
};
} // namespace orv
