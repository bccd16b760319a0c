#pragma once

// Quarter-octave band-pass filters of an exciter, ascending in frequency in both directions.

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/filters/Biquad.h"

namespace orv
{
template <typename T> struct ExciterBank
{
    uint32_t stepsPerOctave = 4;
    std::vector<double> frequencies;
    std::vector<SecondOrderSection<T>> sections;

    // Ascending: base·2^(k/4) upward. Descending: the bands end at base, going downward.
    void init(int count, bool descending, double baseFrequency)
    {
        stepsPerOctave = 4;
        frequencies.assign(static_cast<std::size_t>(count), 0.0);
        sections.assign(static_cast<std::size_t>(count), SecondOrderSection<T>());
        for (int k = 0; k < count; ++k)
        {
            if (descending)
                frequencies[static_cast<std::size_t>(count - 1 - k)] = baseFrequency * std::pow(2.0, -k / 4.0);
            else
                frequencies[static_cast<std::size_t>(k)] = baseFrequency * std::pow(2.0, k / 4.0);
        }
    }

    // Band-pass (s/Q)/(s² + s/Q + 1) at each frequency, bilinear; coefficients only.
    void design(double rate)
    {
        const double n = double(stepsPerOctave);
        const double q = std::pow(2.0, 1.0 / (2.0 * n)) / (std::pow(2.0, 1.0 / n) - 1.0);
        const double pi = 3.14159265358979323846;
        for (std::size_t k = 0; k < frequencies.size(); ++k)
        {
            const double fraction = frequencies[k] / rate;
            const double K = fraction < 0.5 ? 1.0 / std::tan(pi * fraction) : 0.0;
            const double d = K * K + K / q + 1.0;
            sections[k].setCoefficients((K / q) / d, 0.0, -(K / q) / d, 2.0 * (K * K - 1.0) / d,
                                        -(K * K - K / q + 1.0) / d);
        }
    }

    void clearState()
    {
        for (auto& s : sections)
            s.clearState();
    }
};
} // namespace orv
