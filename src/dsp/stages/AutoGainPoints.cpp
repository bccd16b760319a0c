/*
 * Builds the frequency grid and weights of the automatic gain's loudness measure once, then turns
 * per-point responses into one normalised level. buildAutoGainPoints must fill a points set before
 * integrateWeightedPower reads it. The normaliser it stores is the integral for a response of 1,
 * so that response measures 1. measureCurveLoudness is a separate measure over the caller's own
 * frequency list, with its own K-weighting sections and no normalisation.
 */
#include "dsp/stages/AutoGainPoints.h"

#include <cmath>

#include "dsp/filters/FilterResponse.h"

namespace orv
{
namespace
{
// IEC 61672 C-weighting magnitude squared at f Hz.
double cWeightingPower(double f)
{
    // Evaluated on the imaginary axis, s = j·2πf. std::norm returns the squared magnitude, so no
    // square root is taken here.
    const std::complex<double> s(0.0, 2.0 * M_PI * f);
    const std::complex<double> num = 5917970000.0 * s * s;
    const std::complex<double> p1 = s + 129.4;
    const std::complex<double> p2 = s + 76655.0;
    return std::norm(num / (p1 * p1 * p2 * p2));
}
} // namespace

void buildAutoGainPoints(AutoGainPoints& points)
{
    const int n = AutoGainPoints::kCount;
    points.frequencies.resize(n);
    points.weights.resize(n);
    points.count = static_cast<uint32_t>(n);
    // The first 30 points grow geometrically with i, since the exponent is linear in i. The last
    // point is set directly to 20480 Hz.
    for (int i = 0; i < n - 1; ++i)
        points.frequencies[static_cast<size_t>(i)] = std::exp(i / 30.0 * 6.931471805599454 + 2.995732273553991);
    points.frequencies[static_cast<size_t>(n - 1)] = 20480.000000000004;
    for (int i = 0; i < n; ++i)
    {
        const double f = points.frequencies[static_cast<size_t>(i)];
        // Dividing the power by f makes trapezoids over linear frequency approximate an integral
        // over log frequency, since df/f = d(ln f), so each octave counts alike.
        points.weights[static_cast<size_t>(i)] = cWeightingPower(f) / f;
    }
    double integral = 0.0;
    for (int i = 0; i + 1 < n; ++i)
        integral += (points.frequencies[static_cast<size_t>(i + 1)] - points.frequencies[static_cast<size_t>(i)])
                    * (points.weights[static_cast<size_t>(i)] + points.weights[static_cast<size_t>(i + 1)]) / 2.0;
    points.normaliser = std::sqrt(integral);
}

double integrateWeightedPower(const AutoGainPoints& points, const std::complex<double>* responses)
{
    const int n = static_cast<int>(points.count);
    double integral = 0.0;
    double previous = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto& h = responses[i];
        // An infinite component maps straight to infinite power, so the level becomes infinite
        // whatever the other component holds.
        const double power = (std::isinf(h.real()) || std::isinf(h.imag()))
                                 ? INFINITY
                                 : std::norm(h) * points.weights[static_cast<size_t>(i)];
        // Uses the trapezoid rule over the same grid as buildAutoGainPoints, so dividing by
        // normaliser gives 1 when every |h| is 1.
        if (i > 0)
            integral += (points.frequencies[static_cast<size_t>(i)] - points.frequencies[static_cast<size_t>(i - 1)])
                        * (previous + power) / 2.0;
        previous = power;
    }
    return std::sqrt(integral) / points.normaliser;
}

double measureCurveLoudness(const std::vector<std::pair<double, double>>& curve)
{
    // The K-weighting pre-filter as two sections at 192 kHz: a +4 dB high shelf near 1.5 kHz and
    // a high-pass near 38 Hz.
    static const Biquad shelf = [] {
        // A is the square root of the linear amplitude of +4 dB.
        const double A = std::sqrt(std::pow(10.0, 4.0 / 20.0));
        const double cw = 0.9987891469499055;
        const double alpha = 0.034786778631256676;
        const double sa = 2.0 * std::sqrt(A) * alpha;
        const double a0 = (A + 1.0) - (A - 1.0) * cw + sa;
        Biquad s;
        s.setCoefficients(A * ((A + 1.0) + (A - 1.0) * cw + sa) / a0, -2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / a0,
                          A * ((A + 1.0) + (A - 1.0) * cw - sa) / a0, -2.0 * ((A - 1.0) - (A + 1.0) * cw) / a0,
                          -((A + 1.0) - (A - 1.0) * cw - sa) / a0);
        return s;
    }();
    static const Biquad highPass = [] {
        Biquad s;
        s.setCoefficients(0.9987565870569799, -1.9975131741139598, 0.9987565870569799, 1.99751240059511,
                          -0.9975139476328096);
        return s;
    }();
    if (curve.size() < 2)
        return 0.0;
    double integral = 0.0;
    double previous = 0.0;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double f = curve[i].first;
        // Frequencies are taken as fractions of 192 kHz, the rate both sections are designed for.
        // Both sections are static and built on the first call.
        const double fraction = f / 192000.0;
        const double k =
            std::abs(getBiquadResponseAtFrequency(shelf, fraction) * getBiquadResponseAtFrequency(highPass, fraction));
        const double m = curve[i].second * k;
        // As with the weights above, squared magnitude over f integrates in log frequency. The
        // widths are differences of successive frequencies, so the curve is read in the order
        // given.
        const double p = m * m / f;
        if (i > 0)
            integral += (f - curve[i - 1].first) * (previous + p) / 2.0;
        previous = p;
    }
    return std::sqrt(integral);
}
} // namespace orv
