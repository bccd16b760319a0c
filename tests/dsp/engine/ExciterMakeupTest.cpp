// The exciters' make-up gains against their definition, computed here from scratch: the
// quarter-octave band-pass bank, the C-weighted RMS over the 31 third-octave points, and the
// linearised exciter gain m summed over the bands the corner frequency selects.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/engine/TessalyMEngine.h"
#include "dsp/SignalTestSupport.h"

using namespace orv;

namespace
{
using cd = std::complex<double>;
using signaltest::kPi;

// Holds the 31 weighting frequencies, their weights, and the square root of the weight integral.
// Dividing by that root makes `weightedRms` return 1 for a flat unity response.
struct WeightedPoints
{
    std::vector<double> f, w;
    double normaliser = 0.0;
};

WeightedPoints cWeightedPoints()
{
    WeightedPoints p;
    // Gives 30 points spaced a third-octave apart, since 1024 = 2^10 is spread over 30 steps.
    // Point 0 is 20 Hz and point 15 is 640 Hz. The 31st point, 20 × 1024 Hz, is appended as a
    // literal.
    for (int i = 0; i < 30; ++i)
        p.f.push_back(std::exp(double(i) / 30.0 * std::log(1024.0) + std::log(20.0)));
    p.f.push_back(20480.000000000004);
    for (double f : p.f)
    {
        const cd s(0.0, 2.0 * kPi * f);
        // Evaluates the analog weighting transfer function at s = j2πf. Dividing |C|² by f turns
        // an integral over linear frequency into one over log-frequency.
        const cd c = 5917970000.0 * s * s / ((s + 129.4) * (s + 129.4) * (s + 76655.0) * (s + 76655.0));
        p.w.push_back(std::norm(c) / f);
    }
    double integral = 0.0;
    for (size_t i = 0; i + 1 < p.f.size(); ++i)
        integral += (p.f[i + 1] - p.f[i]) * (p.w[i] + p.w[i + 1]) / 2.0;
    p.normaliser = std::sqrt(integral);
    return p;
}

// Uses the same trapezoid integral with |h|² applied to each weight. The vector h must have one
// entry per entry of p.f.
double weightedRms(const WeightedPoints& p, const std::vector<cd>& h)
{
    double integral = 0.0;
    for (size_t i = 0; i + 1 < p.f.size(); ++i)
        integral += (p.f[i + 1] - p.f[i]) * (std::norm(h[i]) * p.w[i] + std::norm(h[i + 1]) * p.w[i + 1]) / 2.0;
    return std::sqrt(integral) / p.normaliser;
}

// The quarter-octave band-pass at `centre`, bilinear with the corner prewarped, at frequency f.
cd bandPass(double centre, double rate, double f)
{
    // Q for a quarter-octave bandwidth: 2^(1/8) / (2^(1/4) - 1) ≈ 1.0905 / 0.1892 ≈ 5.76.
    const double q = std::pow(2.0, 1.0 / 8.0) / (std::pow(2.0, 1.0 / 4.0) - 1.0);
    // At or above half the rate, k is 0. That makes b0 and b2 zero, so the band contributes
    // nothing.
    const double k = centre / rate >= 0.5 ? 0.0 : 1.0 / std::tan(kPi * centre / rate);
    const double d = k * k + k / q + 1.0;
    const double b0 = (k / q) / d, b2 = -(k / q) / d;
    const double a1 = 2.0 * (k * k - 1.0) / d, a2 = -(k * k - k / q + 1.0) / d;
    const cd z1 = std::exp(cd(0.0, -2.0 * kPi * f / rate));
    // The feedback coefficients carry the sign of y = b0·x + b2·x[n-2] + a1·y[n-1] + a2·y[n-2],
    // which is why they are subtracted in the denominator.
    return (b0 + b2 * z1 * z1) / (1.0 - a1 * z1 - a2 * z1 * z1);
}

// Index of the last bank frequency at or below f, and the weight of the band the corner splits.
void pick(const std::vector<double>& bank, double f, bool low, int& index, double& weight)
{
    // Index stays 0 when no bank frequency is at or below f. The weight stays 0 when the index is
    // the last band.
    index = 0;
    for (size_t k = 0; k < bank.size(); ++k)
        if (bank[k] <= f)
            index = int(k);
    weight = 0.0;
    if (index + 1 < int(bank.size()))
    {
        const double lo = std::log(bank[size_t(index)]), hi = std::log(bank[size_t(index) + 1]);
        // Example: in the high bank at 4400 Hz, index 8 is 4000 Hz and the next band is about 4757
        // Hz. With low false, weight = ln(4757/4400) / ln(4757/4000) ≈ 0.0780 / 0.1733 ≈ 0.45.
        weight = low ? (std::log(f) - lo) / (hi - lo) : (hi - std::log(f)) / (hi - lo);
    }
}

// The high bank is 17 quarter-octave bands from 1000 Hz up to 16 kHz. Every band above the
// corner's band gets the full gain m, and the corner's own band gets m scaled by the weight.
double expectedHighMakeup(double amount, double corner, double rate)
{
    std::vector<double> bank;
    for (int k = 0; k <= 16; ++k)
        bank.push_back(1000.0 * std::pow(2.0, k / 4.0));
    int index;
    double weight;
    pick(bank, corner, false, index, weight);
    // At amount 1: drive = 2.7, w = 0.27² = 0.0729, and m = 1.7 × 0.0729 × 2/π ≈ 0.0789. At amount
    // 0, m is 0, so the response is flat and the make-up is 1.
    const double drive = 2.7 * amount, w = (0.1 * drive) * (0.1 * drive);
    const double m = (drive - 1.0) * w * (2.0 / kPi);
    const WeightedPoints p = cWeightedPoints();
    std::vector<cd> h;
    for (double f : p.f)
    {
        cd sum = 1.0;
        for (int k = index + 1; k <= 16; ++k)
            sum += m * bandPass(bank[size_t(k)], rate, f);
        if (weight != 0.0)
            sum += weight * m * bandPass(bank[size_t(index)], rate, f);
        h.push_back(sum);
    }
    // The make-up is the reciprocal of the weighted RMS of the summed response, so a boost gives a
    // make-up below 1.
    return 1.0 / weightedRms(p, h);
}

double expectedLowMakeup(double amount, double corner, double rate)
{
    std::vector<double> bank(18);
    for (int k = 0; k <= 17; ++k)
        bank[size_t(17 - k)] = 440.0 * std::pow(2.0, -k / 4.0);
    int index;
    double weight;
    pick(bank, corner, true, index, weight);
    const double drive = 2.8 * amount, w = (0.1 * drive) * (0.1 * drive);
    // Unlike the high side, there is no 2/π factor here. At amount 1, m = 1.8 × 0.0784 ≈ 0.141.
    const double m = (drive - 1.0) * w;
    const WeightedPoints p = cWeightedPoints();
    std::vector<cd> h;
    for (double f : p.f)
    {
        cd sum = 1.0;
        // On the low side the bands up to and including the corner's band are full, and the band
        // just above the corner is weighted.
        for (int k = 0; k <= index; ++k)
            sum += m * bandPass(bank[size_t(k)], rate, f);
        if (weight != 0.0 && index + 1 < 18)
            sum += weight * m * bandPass(bank[size_t(index) + 1], rate, f);
        h.push_back(sum);
    }
    return 1.0 / weightedRms(p, h);
}
} // namespace

TEST(ExciterMakeup, GainsMatchTheirDefinitionInBothEngineForms)
{
    struct Case
    {
        double amount, frequency, rate;
    };
    const Case high[] = {
        { 1.0, 2000.0, 48000.0 }, { 0.5, 4400.0, 96000.0 }, { 0.2, 12000.0, 44100.0 }, { 0.8, 1000.0, 192000.0 }
    };
    const Case low[] = {
        { 1.0, 200.0, 48000.0 }, { 0.7, 30.0, 44100.0 }, { 0.5, 500.0, 96000.0 }, { 0.25, 100.0, 192000.0 }
    };
    for (const Case& c : high)
    {
        TessalyMEngine<double> mono;
        TessalyMEngine<S_Sample> stereo;
        mono.setSampleRate(c.rate, 1.0);
        stereo.setSampleRate(c.rate, 1.0);
        mono.setHighNonlinearity(true, 1, c.amount, c.frequency);
        stereo.setHighNonlinearity(true, 1, c.amount, c.frequency);
        const double expected = expectedHighMakeup(c.amount, c.frequency, c.rate);
        // Both sample forms must match the definition within a relative 1e-12. The `EXPECT_NE`
        // below ensures each case actually moves the gain away from 1.
        EXPECT_NEAR(mono.hfMakeupGain, expected, 1e-12 * expected) << c.frequency << " Hz at " << c.rate;
        EXPECT_NEAR(stereo.hfMakeupGain, expected, 1e-12 * expected) << c.frequency << " Hz at " << c.rate;
        EXPECT_NE(expected, 1.0);
    }
    for (const Case& c : low)
    {
        TessalyMEngine<double> mono;
        TessalyMEngine<S_Sample> stereo;
        mono.setSampleRate(c.rate, 1.0);
        stereo.setSampleRate(c.rate, 1.0);
        mono.setLowNonlinearity(true, 1, c.amount, c.frequency);
        stereo.setLowNonlinearity(true, 1, c.amount, c.frequency);
        const double expected = expectedLowMakeup(c.amount, c.frequency, c.rate);
        EXPECT_NEAR(mono.lfMakeupGain, expected, 1e-12 * expected) << c.frequency << " Hz at " << c.rate;
        EXPECT_NEAR(stereo.lfMakeupGain, expected, 1e-12 * expected) << c.frequency << " Hz at " << c.rate;
        EXPECT_NE(expected, 1.0);
    }
}
