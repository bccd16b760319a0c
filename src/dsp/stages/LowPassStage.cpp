/*
 * Designs and runs the low-pass stage for one sample type. design stores the slope and computes
 * that slope's digital coefficients from the corner, given as a fraction of the rate. It also
 * builds that slope's analog prototype, scaled to the corner in rad/s. process runs only the
 * sections of the stored slope over a block in place. responseAt and getResponse read the same
 * slope's digital sections at points u, or its analog sections at omega, so drawing and processing
 * always follow the last accepted design call.
 */
#include "dsp/stages/LowPassStage.h"

#include <cmath>

#include "dsp/filters/FilterResponse.h"

namespace orv
{
namespace
{
constexpr double kBessel3Scale = 1.7556723686812092;

// Bilinear mapping of 1/(A2·s² + A1·s + 1) prewarped at fc. At or above half the rate (only a
// Live engine, whose kernel skips the stage, gets there) the section passes the signal through.
template <typename T> void mapLowpass2(SecondOrderSection<T>& s, double A2, double A1, double fc)
{
    // Written as a negated less-than so that a NaN corner, for which every comparison is false,
    // also falls to the pass-through.
    if (! (fc < 0.5))
    {
        s.setIdentity();
        return;
    }
    // c is the prewarp cot(π·fc); at fc = 0.25 it is 1, so d becomes A2 + A1 + 1.
    const double c = 1.0 / std::tan(M_PI * fc);
    const double c2 = c * c;
    const double d = A2 * c2 + A1 * c + 1.0;
    // The numerator 1, 2, 1 over d is the bilinear image of an all-pole low-pass: a double zero at
    // half the rate.
    s.setCoefficients(1.0 / d, 2.0 / d, 1.0 / d, 2.0 * (A2 * c2 - 1.0) / d, -(A2 * c2 - A1 * c + 1.0) / d);
}

constexpr double kBessel2A2 = 0.6180339891312989;
constexpr double kBessel2A1 = 1.3616541291362856;
constexpr double kPairA2 = 0.4075555303685776;
constexpr double kPairA1[2] = { 0.8445248238773156, 1.2362577558430792 };
} // namespace

// Clears before pushing, so repeated design calls rebuild exactly two sections instead of growing
// the vector.
void makeBessel3Prototype(std::vector<AnalogSection>& out)
{
    out.clear();
    out.push_back(AnalogSection{ 0.0, 0.0, 1.0, 0.0, 1.0, 2.32218535462609 });
    out.push_back(AnalogSection{ 0.0, 0.0, 15.0, 1.0, 3.67781464537391, 6.45943269348337 });
    for (auto& s : out)
    {
        s.b0 /= 0.32442405759485027;
        s.a0 /= 0.32442405759485027;
        s.b1 /= 0.5695823536547198;
        s.a1 /= 0.5695823536547198;
    }
}

// The reserves let design's resize(2) and its two push_backs stay within capacity, so redesigning
// does not reallocate.
template <typename T> LowPassStage<T>::LowPassStage() : sections24(1)
{
    sections24.reserve(2);
    analog18.reserve(2);
    analog24.reserve(2);
    count24 = 1;
}

template <typename T> void LowPassStage<T>::design(uint32_t newSlope, double f, double rate)
{
    // A slope above 3 is ignored as a whole: neither slope nor any coefficients change.
    if (newSlope > 3)
        return;
    slope = newSlope;
    // wc is the corner in rad/s; for example f = 0.01 at 48000 Hz gives 480 Hz and wc ≈ 3015.9.
    const double wc = 2.0 * M_PI * f * rate;
    switch (newSlope)
    {
        case 0:
            first.setLowpass(f);
            // With B1 = 0, B0 = 1, A1 = 1/wc and A0 = 1 the analog response is 1/(1 + jω/wc),
            // whose magnitude at ω = wc is 1/√2, or -3 dB.
            analog6 = FirstOrderAnalog{ 0.0, 1.0, 1.0 / wc, 1.0 };
            break;
        case 1:
            mapLowpass2(second, kBessel2A2, kBessel2A1, f);
            analog12 = AnalogSection{ 0.0, 0.0, 1.0, kBessel2A2 / (wc * wc), kBessel2A1 / wc, 1.0 };
            break;
        case 2:
        {
            // Same rule as mapLowpass2: at or above half the rate the third-order section becomes
            // a plain pass-through.
            if (f < 0.5)
            {
                const double k = kBessel3Scale / std::tan(M_PI * f);
                const double k2 = k * k;
                const double k3 = k2 * k;
                const double d = k3 + 6.0 * k2 + 15.0 * k + 15.0;
                // The numerator 15, 45, 45, 15 is 15·(1 + z⁻¹)³ over d: a triple zero at half the
                // rate.
                third.b0 = 15.0 / d;
                third.b1 = 45.0 / d;
                third.b2 = 45.0 / d;
                third.b3 = 15.0 / d;
                third.a0 = 1.0;
                third.a1 = (3.0 * k3 + 6.0 * k2 - 15.0 * k - 45.0) / d;
                third.a2 = (-3.0 * k3 + 6.0 * k2 + 15.0 * k - 45.0) / d;
                third.a3 = (k3 - 6.0 * k2 + 15.0 * k - 15.0) / d;
            }
            else
            {
                third.b0 = 1.0;
                third.b1 = third.b2 = third.b3 = 0.0;
                third.a0 = 1.0;
                third.a1 = third.a2 = third.a3 = 0.0;
            }
            makeBessel3Prototype(analog18);
            for (auto& s : analog18)
            {
                // Divides b0 and a0 by wc² and b1 and a1 by wc, the same pattern
                // makeBessel3Prototype uses with its own factors, so the analog cascade is
                // evaluated directly at a physical omega.
                s.b0 /= wc * wc;
                s.a0 /= wc * wc;
                s.b1 /= wc;
                s.a1 /= wc;
            }
            break;
        }
        case 3:
            // count24 and the vector size are set together here; process and responseAt walk
            // count24 sections.
            sections24.resize(2);
            count24 = 2;
            analog24.clear();
            for (int i = 0; i < 2; ++i)
            {
                mapLowpass2(sections24[static_cast<size_t>(i)], kPairA2, kPairA1[i], f);
                analog24.push_back(AnalogSection{ 0.0, 0.0, 1.0, kPairA2 / (wc * wc), kPairA1[i] / wc, 1.0 });
            }
            break;
        default: break;
    }
}

template <typename T> void LowPassStage<T>::process(SampleBlock<T>& block)
{
    const int n = block.count;
    // Only the sections of the current slope advance; the others keep their old state until
    // clearState.
    switch (slope)
    {
        case 0: first.run(block.frames, n); break;
        case 1: second.run(block.frames, n); break;
        case 2: third.run(block.frames, n); break;
        case 3:
            for (int s = 0; s < count24; ++s)
                sections24[static_cast<size_t>(s)].run(block.frames, n);
            break;
        default: break;
    }
}

template <typename T> void LowPassStage<T>::clearState()
{
    first.clearState();
    second.clearState();
    third.clearState();
    for (auto& s : sections24)
        s.clearState();
}

template <typename T>
std::complex<double> LowPassStage<T>::responseAt(std::complex<double> u, double omega, bool analog) const
{
    switch (slope)
    {
        case 0:
            if (analog)
                return std::complex<double>(analog6.B0, analog6.B1 * omega)
                       / std::complex<double>(analog6.A0, analog6.A1 * omega);
            return firstOrderResponseAt(first, u);
        case 1: return analog ? analog12.responseAt(omega) : biquadResponseAt(second, u);
        case 2:
            return analog ? analogCascadeResponseAt(analog18.data(), static_cast<int>(analog18.size()), omega)
                          : thirdOrderResponseAt(third, u);
        case 3:
            return analog ? analogCascadeResponseAt(analog24.data(), static_cast<int>(analog24.size()), omega)
                          : cascadeResponseAt(sections24.data(), count24, u);
        // A slope outside 0..3, possible only by writing the public field, reads as a flat unity
        // response.
        default: return { 1.0, 0.0 };
    }
}

template <typename T> void LowPassStage<T>::getResponse(const ResponseGrid& grid, Response& out, bool analog) const
{
    // Each point i is paired with grid.omegas[i], so omegas must hold at least as many entries as
    // points.
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = responseAt(grid.points[i], grid.omegas[i], analog);
}

// The member bodies live in this source, so only these two sample types can be used.
template struct LowPassStage<double>;
template struct LowPassStage<S_Sample>;
} // namespace orv
