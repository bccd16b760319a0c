/*
 * Designs a band's difference filter from an analog prototype and picks its Q. The prototype's
 * terms are set per filter kind. They are mapped to a digital section by the bilinear transform
 * with a prewarped, clamped corner, and also kept in rad/s for the analog path. computeBandQ
 * scales a Q-table entry by bandShapeFactor, which depends on the kind, the frequency and, for
 * bells, the gain.
 */
#include "dsp/filters/BandSection.h"

#include <algorithm>
#include <cmath>

#include "dsp/filters/StereoBandSection.h"

namespace orv
{
namespace
{
constexpr double kDbPerNeper = 8.685889638065035; // 20 / ln 10

constexpr double kShelfQTable[5] = { 2.0, 1.5, 1.0, 0.8, 0.6 };
constexpr double kBellQTable[5] = { 4.0, 2.0, 1.0, 0.73, 0.5 };

template <typename T>
BandSectionOf<T> designBandSectionOf(BandFilterKind kind, double frequency, double rate, double q, double G)
{
    // Difference prototype H = (B2·s² + B1·s + B0)/(s² + D1·s + 1) at the warped corner.
    double warped = frequency;
    double B2 = 0.0, B1 = 0.0, B0 = 0.0, D1 = 0.0;
    switch (kind)
    {
        case BandFilterKind::LowShelf:
        case BandFilterKind::HighShelf:
        {
            // k = (√G − 1)/(G − 1) = 1/(√G + 1). At G = 1 this is 0/0, so its limit 0.5 is used.
            // For G = 4, k = 1/3.
            const double k = G == 1.0 ? 0.5 : (std::sqrt(G) - 1.0) / (G - 1.0);
            // The corner moves by G^(1/4). With G = 16, a low shelf at 0.02 of the rate is
            // designed at 0.01 and a high shelf at 0.04.
            const double shift = std::pow(G, 0.25);
            if (kind == BandFilterKind::LowShelf)
            {
                warped = frequency / shift;
                B0 = 1.0;
            }
            else
            {
                warped = frequency * shift;
                B2 = 1.0;
            }
            B1 = k / q;
            D1 = 1.0 / q;
            break;
        }
        case BandFilterKind::Peak:
        {
            // The bell's prototype is B1·s/(s² + B1·s + 1), which is exactly 1 at the corner, so
            // the band sounds as G there.
            B1 = 1.0 / (std::sqrt(G) * q);
            D1 = B1;
            break;
        }
    }

    BandSectionOf<T> result;
    // A corner shifted up to half the rate would map to κ = 0, a double pole at z = -1.
    const double digitalCorner = std::min(warped, kMaxBandCorner);
    // κ = cot(π·f) is the bilinear prewarp: s = κ(1 − z⁻¹)/(1 + z⁻¹) puts the analog corner
    // exactly at f. For f = 0.25, κ = 1.
    const double kappa = 2.0 * M_PI * digitalCorner < M_PI ? 1.0 / std::tan(M_PI * digitalCorner) : 0.0;
    const double k2 = kappa * kappa;
    const double den = k2 + D1 * kappa + 1.0;
    // These come from multiplying through by (1 + z⁻¹)² and dividing by den, with the denominator
    // terms negated for the added-sign convention.
    result.section.setCoefficients((B2 * k2 + B1 * kappa + B0) / den, 2.0 * (B0 - B2 * k2) / den,
                                   (B2 * k2 - B1 * kappa + B0) / den, -2.0 * (1.0 - k2) / den,
                                   -(k2 - D1 * kappa + 1.0) / den);

    // The analog copy scales s by w = 2π·f·rate rad/s and uses the corner from before the clamp.
    const double w = 2.0 * M_PI * warped * rate;
    result.analog.b0 = B2 / (w * w);
    result.analog.b1 = B1 / w;
    result.analog.b2 = B0;
    result.analog.a0 = 1.0 / (w * w);
    result.analog.a1 = D1 / w;
    result.analog.a2 = 1.0;
    return result;
}
} // namespace

BandSection designBandSection(BandFilterKind kind, double frequency, double rate, double q, double G)
{
    return designBandSectionOf<double>(kind, frequency, rate, q, G);
}

StereoBandSection designStereoBandSection(BandFilterKind kind, double frequency, double rate, double q, double G)
{
    return designBandSectionOf<S_Sample>(kind, frequency, rate, q, G);
}

double smootherStep(double t)
{
    t = std::min(std::max(t, 0.0), 1.0);
    // This is 6t⁵ − 15t⁴ + 10t³, whose first and second derivatives are zero at both ends; 0.5
    // maps to 0.5.
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double bandShapeFactor(int band, int shape, double frequencyHz, double gain)
{
    switch (bandFilterKind(band, shape))
    {
        // For low shelves the factor is 0.65 at 0 Hz and falls to 0.4 at 1500 Hz and above.
        case BandFilterKind::LowShelf: return 0.4 + 0.5 * smootherStep(0.5 - frequencyHz / 3000.0);
        case BandFilterKind::HighShelf:
            // For high shelves the numerator rises from 0.65 at 6 kHz to 0.9 at 17 kHz. The
            // divisor is 1 up to 16 kHz and 2 from 28 kHz.
            return (0.4 + 0.5 * smootherStep((frequencyHz - 6000.0) / 22000.0 + 0.5))
                   / (1.0 + smootherStep((frequencyHz - 22000.0) / 12000.0 + 0.5));
        case BandFilterKind::Peak: break;
    }
    const double db = std::log(gain) * kDbPerNeper;
    // For bells, level runs from 0.5 at 0 dB to 1 at ±8 dB. At 0 dB and 1 kHz the factor is
    // 0.5·3/ln 400 ≈ 0.25.
    const double level = std::min(std::fabs(db) / 16.0 + 0.5, 1.0);
    return smootherStep(level) * 3.0 / std::log(0.4 * frequencyHz);
}

double computeBandQ(int band, int shape, int qIndex, double frequencyHz, double gain)
{
    const double m = bandShapeFactor(band, shape, frequencyHz, gain);
    // An index outside the five table entries returns the bare shape factor, without the bounds
    // below.
    if (qIndex < 0 || qIndex > 4)
        return m;
    const bool shelf = bandFilterKind(band, shape) != BandFilterKind::Peak;
    const double lower = shelf ? 0.34 : 0.22;
    const double upper = shelf ? 1.4 : 4.0;
    // Example: a shelf at 1 kHz with qIndex 4 has m ≈ 0.418, so q ≈ 0.251, which is raised to the
    // 0.34 floor.
    const double q = m * (shelf ? kShelfQTable[qIndex] : kBellQTable[qIndex]);
    if (q < lower)
        return lower;
    return std::min(q, upper);
}
} // namespace orv
