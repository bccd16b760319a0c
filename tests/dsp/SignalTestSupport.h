#pragma once

// Signals and measurements the engine tests share: impulses, seeded noise, and the magnitude of
// a response at any frequency by a direct DFT, so filters are checked against analytic values
// rather than against the engine's own evaluation.

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace signaltest
{
constexpr double kPi = 3.14159265358979323846;

inline double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// DFT of a real sequence at `fraction` of its rate.
inline std::complex<double> dftAt(const std::vector<double>& x, double fraction)
{
    const double w = 2.0 * kPi * fraction;
    // Recurrence keeps this fast; the impulse responses are long. The phase is renewed every
    // 1024 steps so rounding cannot build up.
    std::complex<double> sum(0.0, 0.0);
    const std::complex<double> step(std::cos(w), -std::sin(w));
    std::complex<double> phase(1.0, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        sum += x[n] * phase;
        phase *= step;
        if ((n & 1023) == 1023)
            phase = std::polar(1.0, -w * double(n + 1));
    }
    return sum;
}

// The same at `hz` for `rate`.
inline std::complex<double> dftAt(const std::vector<double>& x, double hz, double rate) { return dftAt(x, hz / rate); }

inline double magnitudeDbAt(const std::vector<double>& x, double fraction)
{
    return toDb(std::abs(dftAt(x, fraction)));
}

inline double magnitudeDbAt(const std::vector<double>& x, double hz, double rate)
{
    return magnitudeDbAt(x, hz / rate);
}

inline std::vector<double> impulse(size_t length, size_t at = 0)
{
    std::vector<double> x(length, 0.0);
    x[at] = 1.0;
    return x;
}

// Uniform noise in [-amplitude, amplitude), the same for the same seed.
inline std::vector<double> uniformNoise(size_t n, unsigned seed, double amplitude = 1.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    std::vector<double> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}
} // namespace signaltest
