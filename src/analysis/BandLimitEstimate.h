#pragma once

// Where a long-term spectrum stops: a two-corner model (plateau between the corners, a skirt of
// 6 to 24 dB per octave outside them) fitted to (frequency, level) points by a bounded pattern
// search.

#include <vector>

namespace orv
{
struct FrequencyLevel
{
    double frequency = 0.0; // Hz
    double level = 0.0;     // dB
};

// All positions are log10 of the frequency.
struct BandLimitModel
{
    static constexpr double kSlopes[4] = { 6.0, 12.0, 18.0, 24.0 }; // dB per octave
    static constexpr double kLowMin = 0.6989700043360189;           // log10 5
    static constexpr double kLowMax = 2.3979400086720375;           // log10 250
    static constexpr double kHighMin = 3.9030899869919438;          // log10 8000
    static constexpr double kHighMax = 4.778151250383644;           // log10 60000

    double xl = 0.0, xh = 0.0; // corners
    double ll = 0.0, lh = 0.0; // plateau levels at the corners
    int sl = 1, sh = 1;        // slope indices

    double levelAt(double x) const;
    // Sum of squared differences to the points (x = log10 f).
    double error(const std::vector<FrequencyLevel>& points) const;
};

// points in ascending frequency. Trailing points at -60 dB or lower are ignored; with nothing
// left the answer is 10 Hz, 0, 60000 Hz, 0. widen moves each corner out by 3 dB of its slope.
void estimateBandLimits(const std::vector<FrequencyLevel>& points, double& lowHz, int& lowSlope, double& highHz,
                        int& highSlope, bool widen);
} // namespace orv
