#pragma once

// Noise of an exactly known spectrum for the learning tests: the processor's own learn cycle
// and the smart operations panel learn from the same signal.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/RealFft.h"

namespace noisetest
{
inline constexpr double kRate = 44100.0;
inline constexpr int kBlock = 512;
inline constexpr uint32_t kPeriod = 1u << 17; // about three seconds, long enough to learn from

// Noise whose power spectrum is exactly 1/f (pink) times a tilt in dB per octave around 1 kHz,
// made in the frequency domain with random phases, so the power in every band is known without
// any filter's ripple. Between 20 Hz and 20 kHz only. Pink noise at level 0 has an RMS level of
// -20 dBFS; levelDb moves the density at 1 kHz, where the tilt pivots.
inline std::vector<double> tiltedPinkNoise(double tiltDbPerOctave, double levelDb, unsigned seed)
{
    auto magnitudeAt = [](uint32_t k, double tilt, double level) {
        const double f = k * kRate / kPeriod;
        if (f < 20.0 || f > 20000.0)
            return 0.0;
        const double octaves = std::log2(f / 1000.0);
        return std::pow(10.0, (-3.0103 * octaves + tilt * octaves + level) / 20.0);
    };
    // The inverse transform is unscaled: by Parseval the mean square of the signal is twice the
    // sum of the squared magnitudes, whatever the phases.
    static const double kScale = [&] {
        double sum = 0.0;
        for (uint32_t k = 1; k < kPeriod / 2; ++k)
            sum += std::pow(magnitudeAt(k, 0.0, 0.0), 2.0);
        return 0.1 / std::sqrt(2.0 * sum);
    }();

    std::vector<double> spectrum(kPeriod, 0.0); // DC and the value at half the rate stay 0
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * juce::MathConstants<double>::pi);
    for (uint32_t k = 1; k < kPeriod / 2; ++k)
    {
        const double m = kScale * magnitudeAt(k, tiltDbPerOctave, levelDb);
        const double a = phase(rng);
        spectrum[2 * k] = m * std::cos(a);
        spectrum[2 * k + 1] = m * std::sin(a);
    }
    std::vector<double> x(kPeriod);
    orv::RealFft<double> fft(kPeriod);
    fft.inverse(spectrum.data(), x.data());
    return x;
}

} // namespace noisetest
