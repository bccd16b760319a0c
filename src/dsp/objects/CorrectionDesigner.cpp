/*
 * Designs the correction FIRs from two frequency responses sampled on a grid of M + 1 points from
 * DC to half the rate. prepare must run first: it sets M, plans the real transform and fills the
 * grid. Both design cores run under the same recursive mutex and share the input_ and output_
 * buffers. They use the transform's packed layout, with DC in element 0, the half-rate bin in
 * element 1 and bin k at 2k and 2k + 1.
 */
#include "dsp/objects/CorrectionDesigner.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// A −144 dB amplitude floor, worked out once on first use. It keeps magnitude ratios and
// logarithms finite where a response is zero.
double magnitudeFloor()
{
    static const double floor = std::pow(10.0, -144.0 / 20.0);
    return floor;
}

// A −100 dB level. Minimum-phase samples above it count as significant when the tail is cut.
double minimumPhaseThreshold()
{
    static const double threshold = std::pow(10.0, -100.0 / 20.0);
    return threshold;
}

// A −120 dB level. Windowed phase-difference samples above it mark where the kept span begins.
double phaseDifferenceThreshold()
{
    static const double threshold = std::pow(10.0, -120.0 / 20.0);
    return threshold;
}

// Gives 0 for an exact zero, so a missing or zero point adds no phase.
double argument(std::complex<double> z)
{
    return (z.real() == 0.0 && z.imag() == 0.0) ? 0.0 : std::atan2(z.imag(), z.real());
}

// Grid value k, or 1 where the caller handed a shorter response: a missing point neither
// boosts nor cuts.
std::complex<double> at(const Response& r, uint32_t k) { return k < r.size() ? r[k] : std::complex<double>(1.0, 0.0); }
} // namespace

void CorrectionDesigner::prepare(uint32_t fftSize, double rate)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Rounds down to even, with 2 as the least: 1025 gives 1024, and 0 or 1 gives 2, so M is
    // always at least 1.
    const uint32_t n = std::max<uint32_t>(2, fftSize & ~1u);
    half_ = n / 2;
    fft_.setSize(n);
    input_.assign(n, 0.0);
    output_.assign(n, 0.0);
    work_.assign(n, 0.0);
    // Grid point k lies at k/M of half the rate: with M = 4 at 48 kHz the points are 0, 6, 12, 18
    // and 24 kHz.
    std::vector<double> frequencies(half_ + 1);
    for (uint32_t k = 0; k <= half_; ++k)
        frequencies[k] = double(k) / double(half_) * 0.5 * rate;
    computeResponsePoints(grid_, frequencies.data(), int(frequencies.size()), rate);
}

CorrectionDesigner::MinimumPhaseResult CorrectionDesigner::designMinimumPhaseFir(const Response& a, const Response& b)
{
    MinimumPhaseResult result;
    designMinimumPhaseFir(a, b, result);
    return result;
}

void CorrectionDesigner::designMinimumPhaseFir(const Response& a, const Response& b, MinimumPhaseResult& result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    result.coefficients.clear();
    result.taps = 0;
    const uint32_t m = half_;
    const uint32_t n = 2 * m;
    // A workspace never prepared, or a transform that failed to plan, leaves the result empty with
    // zero taps.
    if (m == 0 || ! fft_.valid())
        return;
    const double eps = magnitudeFloor();

    // Log magnitude of the wanted ratio, as a real even spectrum.
    for (uint32_t k = 0; k <= m; ++k)
    {
        // Both magnitudes are floored before dividing, so a zero in A cannot divide by zero and a
        // zero in B gives a ratio near the floor rather than 0.
        const double r = std::max(std::abs(at(b, k)), eps) / std::max(std::abs(at(a, k)), eps);
        const double l = std::log(std::max(std::fabs(r), eps));
        if (k == 0)
            input_[0] = l;
        else if (k == m)
            input_[1] = l;
        else
        {
            input_[2 * k] = l;
            input_[2 * k + 1] = 0.0;
        }
    }
    // The spectrum is real and even, so the inverse is the real cepstrum, still to be scaled by
    // 1/N.
    fft_.inverse(input_.data(), output_.data());

    // Real cepstrum folded onto the causal half: the log spectrum of the minimum-phase filter
    // with the same magnitude.
    const double scale = 1.0 / double(n);
    const double cM = output_[m] * scale;
    // Index 0 keeps its value, indices 1 to M − 1 become 2c − c[M], and every index from M on
    // holds c[M].
    for (uint32_t i = 0; i < n; ++i)
    {
        const double c = output_[i] * scale;
        double f;
        if (i == 0)
            f = c;
        else if (i < m)
            f = 2.0 * c - cM;
        else
            f = cM;
        input_[i] = f;
    }
    fft_.forward(input_.data(), output_.data());

    for (uint32_t k = 0; k <= m; ++k)
    {
        std::complex<double> x;
        if (k == 0)
            x = output_[0];
        else if (k == m)
            x = output_[1];
        else
            x = std::complex<double>(output_[2 * k], output_[2 * k + 1]);
        // exp turns the folded log spectrum back into a spectrum. At DC and half the rate only the
        // magnitude is stored, as those packed slots are real.
        const std::complex<double> y = std::exp(x);
        if (k == 0)
            input_[0] = std::abs(y);
        else if (k == m)
            input_[1] = std::abs(y);
        else
        {
            input_[2 * k] = y.real();
            input_[2 * k + 1] = y.imag();
        }
    }
    fft_.inverse(input_.data(), output_.data());

    // Only the first M samples of the inverse are kept.
    result.coefficients.resize(m);
    for (uint32_t i = 0; i < m; ++i)
        result.coefficients[i] = output_[i] * scale;
    const std::vector<double>& h = result.coefficients;

    // End at the first zero crossing after the last significant sample.
    const double tau = minimumPhaseThreshold();
    // Finds the last sample above the threshold. If none is found, all M taps are kept.
    int64_t last = -1;
    for (int64_t i = int64_t(m) - 1; i >= 0; --i)
        if (std::fabs(h[size_t(i)]) > tau)
        {
            last = i;
            break;
        }
    if (last < 0)
    {
        result.taps = m;
        return;
    }
    const uint32_t s = uint32_t(last) + 1;
    uint32_t i = s;
    // Walks on while the sign matches the last significant sample. For example, with M = 8, h[3]
    // last significant and positive, h[4] > 0 and h[5] < 0, this stops at 5 and 5 taps are kept.
    // If no crossing comes before M, the cut falls right after the significant part.
    while (i < m && h[s - 1] * h[i] > 0.0)
        ++i;
    result.taps = i < m ? i : s;
}

CorrectionDesigner::PhaseDifferenceResult CorrectionDesigner::designPhaseDifferenceFir(const Response& a,
                                                                                       const Response& b)
{
    PhaseDifferenceResult result;
    designPhaseDifferenceFir(a, b, result);
    return result;
}

void CorrectionDesigner::designPhaseDifferenceFir(const Response& a, const Response& b, PhaseDifferenceResult& result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    result.coefficients.clear();
    result.start = 0;
    result.length = 0;
    const uint32_t m = half_;
    const uint32_t n = 2 * m;
    if (m == 0 || ! fft_.valid())
        return;

    // DC and half the rate get unit gain with zero phase. Every other bin has magnitude 1 and
    // phase arg B − arg A.
    input_[0] = 1.0;
    input_[1] = 1.0;
    for (uint32_t k = 1; k < m; ++k)
    {
        const double phase = argument(at(b, k)) - argument(at(a, k));
        input_[2 * k] = std::cos(phase);
        input_[2 * k + 1] = std::sin(phase);
    }
    fft_.inverse(input_.data(), output_.data());

    std::vector<double>& h = result.coefficients;
    h.assign(n, 0.0);
    const double scale = 1.0 / double(n);
    // A circular shift by M puts time zero of the response at index M.
    for (uint32_t i = 0; i < n; ++i)
        h[(m + i) % n] = output_[i] * scale;
    // A periodic Hann window: it is exactly 0 at index 0 and 1 at index M.
    for (uint32_t i = 0; i < n; ++i)
        h[i] *= 0.5 * (1.0 - std::cos(2.0 * kPi * double(i) / double(n)));

    // Keep the part that carries energy, symmetric about the centre, ending at zero crossings.
    const double tau = phaseDifferenceThreshold();
    uint32_t start = 0;
    // Scans from both ends inward, front sample i and back sample N − 1 − i, and stops at the
    // first one above the threshold. If none is found up to M, start stays 0 and all N values are
    // kept.
    for (uint32_t i = 0; i <= m; ++i)
    {
        if (std::fabs(h[i]) > tau)
        {
            start = i;
            // Walks toward the front to the nearest sign change or zero. Since the window zeroes
            // h[0], this stops by index 0 at the latest. For example, first above the threshold at
            // 3, with h[2] of the same sign and h[1] opposite, gives start 2.
            for (int64_t j = int64_t(i) - 1; j >= 0; --j)
                if (h[i] * h[size_t(j)] <= 0.0)
                {
                    start = uint32_t(j) + 1;
                    break;
                }
            break;
        }
        const uint32_t mirror = n - 1 - i;
        if (std::fabs(h[mirror]) > tau)
        {
            start = i;
            // The same walk toward the back end. A crossing at index j gives start N − j, so a
            // crossing at N − 1 gives start 1.
            for (uint32_t j = n - i; j < n; ++j)
                if (h[mirror] * h[j] <= 0.0)
                {
                    start = n - j;
                    break;
                }
            break;
        }
    }
    result.start = start;
    // The kept span is symmetric: start values are trimmed from each end, so N = 16 with start 2
    // keeps 12 values.
    result.length = n - 2 * start;
}
} // namespace orv
