/*
 * Turns a slope choice and a corner into filter coefficients, runs the chosen filters over a
 * block, and evaluates the same chain as a complex response. For the 6 and 12 dB/oct slopes, an
 * overshoot gain g is interpolated from the corner. Polynomial fits then map g to a depth d, a Q
 * and a divisor p. The high-pass and a parallel band-pass are designed at corner/p, and d·Q gives
 * the band-pass mix. The 18 and 24 dB/oct slopes are cascades at fixed scaled frequencies. process
 * and responseAt both switch on slope, which design sets, so design must run before either one
 * gives a meaningful result.
 */
#include "dsp/stages/HighPassStage.h"

#include <cmath>

#include "dsp/filters/FilterResponse.h"

namespace orv
{
namespace
{
// Bilinear mapping of (B2·s² + B1·s + B0)/(A2·s² + A1·s + A0), prewarped at fc. At or above half
// the rate the section mutes instead of taking the unstable c = 0 mapping.
template <typename T>
void mapSecondOrder(SecondOrderSection<T>& s, double B2, double B1, double B0, double A2, double A1, double A0,
                    double fc)
{
    if (! (fc < 0.5))
    {
        s.setCoefficients(0.0, 0.0, 0.0, 0.0, 0.0);
        return;
    }
    // c is the prewarped cot(π·fc). Example: (s + 1)² at fc = 0.25 gives c = 1 and d = 4, so b =
    // (0.25, -0.5, 0.25) and a1 = a2 = 0.
    const double c = 1.0 / std::tan(M_PI * fc);
    const double c2 = c * c;
    const double d = A2 * c2 + A1 * c + A0;
    s.setCoefficients((B2 * c2 + B1 * c + B0) / d, 2.0 * (B0 - B2 * c2) / d, (B2 * c2 - B1 * c + B0) / d,
                      2.0 * (A2 * c2 - A0) / d, -(A2 * c2 - A1 * c + A0) / d);
}

// Horner evaluation with c[0] as the constant term. For example, c = {1, 2} at x = 3 gives 7.
double poly(const double* c, int n, double x)
{
    double r = 0.0;
    for (int i = n - 1; i >= 0; --i)
        r = r * x + c[i];
    return r;
}

struct OvershootFit
{
    double depth[4];   // d from g
    double q[6];       // Q from d
    double divisor[4]; // p from d
};

constexpr OvershootFit kFit6 = { { -4.192201, 7.439019, -3.311805, 0.387813 },
                                 { 3.516095, -22.755389, 84.394951, -164.370258, 166.160123, -68.455813 },
                                 { 0.914291, -0.927122, 1.060381, -0.546748 } };
constexpr OvershootFit kFit12 = { { 0.786505, -6.208439, 9.356724, -3.257542 },
                                  { 7.784783, -30.130636, 54.268493, -50.325066, 23.812131, -4.55933 },
                                  { 0.7923, 0.47765, -0.686935, 0.23035 } };
} // namespace

template <typename T> double HighPassStage<T>::overshootGain(uint32_t forSlope, double corner) const
{
    // g0 ≈ 1.0116 (0.1 dB). g1 is 1.069045 for the 6 dB/oct slope, or ≈ 1.0351 (0.3 dB) otherwise.
    const double g0 = std::pow(10.0, 0.1 / 20.0);
    const double g1 = forSlope == 0 ? 1.069045 : std::pow(10.0, 0.3 / 20.0);
    // Interpolation runs from lowerBound up to half of upperBound. At setRate values that span is
    // 10 to 20 Hz, so a 15 Hz corner gets t = 0.5.
    const double top = upperBound / 2.0;
    if (corner < lowerBound)
        return g0;
    if (corner >= top)
        return g1;
    const double t = (corner - lowerBound) / (top - lowerBound);
    return g0 + t * (g1 - g0);
}

template <typename T> void HighPassStage<T>::design(uint32_t newSlope, double corner)
{
    switch (newSlope)
    {
        case 0:
        case 1:
        {
            const OvershootFit& fit = newSlope == 0 ? kFit6 : kFit12;
            const double g = overshootGain(newSlope, corner);
            const double d = poly(fit.depth, 4, g);
            const double q = poly(fit.q, 6, d);
            const double p = poly(fit.divisor, 4, d);
            // The filters are designed at corner/p, so the combined response lands its corner
            // where the fit places it.
            const double fc = corner / p;
            if (newSlope == 0)
            {
                slope6.hp.setHighpass(fc);
                mapSecondOrder(slope6.bp, 0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0, fc);
                slope6.mix = d * q;
            }
            else
            {
                mapSecondOrder(slope12.hp, 1.0, 0.0, 0.0, 1.0, 2.0, 1.0, fc);
                mapSecondOrder(slope12.bp, 0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0, fc);
                slope12.mix = d * q;
            }
            break;
        }
        case 2:
        {
            const double fc = corner / 0.952306;
            slope18.hp1.setHighpass(fc);
            mapSecondOrder(slope18.hp2, 1.0, 0.0, 0.0, 1.0, 0.9236032348279697, 1.0, fc);
            break;
        }
        case 3:
        {
            const double fc = corner / 0.981261;
            mapSecondOrder(slope24.bessel, 1.0, 0.0, 0.0, 1.0, 3.0, 3.0, fc / 2.203202661);
            mapSecondOrder(slope24.hp2, 1.0, 0.0, 0.0, 1.0, 1.0 / 1.033516, 1.0, fc);
            break;
        }
        // An unknown slope leaves every sub-record and the slope field unchanged.
        default: return;
    }
    slope = newSlope;
}

template <typename T> void HighPassStage<T>::process(SampleBlock<T>& block)
{
    const int n = block.count;
    // The band-pass runs on a copy of the high-passed block and is added back by mix. This is the
    // parallel form that responseAt evaluates as Hhp·(1 + mix·Hbp).
    auto addResonance = [&](SecondOrderSection<T>& bp, double mix) {
        SampleBlock<T> t;
        for (int i = 0; i < n; ++i)
            t.frames[i] = block.frames[i];
        bp.run(t.frames, n);
        for (int i = 0; i < n; ++i)
            block.frames[i] += mix * t.frames[i];
    };
    switch (slope)
    {
        case 0:
            slope6.hp.run(block.frames, n);
            addResonance(slope6.bp, slope6.mix);
            break;
        case 1:
            slope12.hp.run(block.frames, n);
            addResonance(slope12.bp, slope12.mix);
            break;
        case 2:
            slope18.hp1.run(block.frames, n);
            slope18.hp2.run(block.frames, n);
            break;
        case 3:
            slope24.bessel.run(block.frames, n);
            slope24.hp2.run(block.frames, n);
            break;
        default: break;
    }
}

template <typename T> void HighPassStage<T>::clearState()
{
    // Every sub-record is cleared, not only the active one, so a later slope switch starts from
    // rest.
    slope6.hp.clearState();
    slope6.bp.clearState();
    slope12.hp.clearState();
    slope12.bp.clearState();
    slope18.hp1.clearState();
    slope18.hp2.clearState();
    slope24.bessel.clearState();
    slope24.hp2.clearState();
}

template <typename T> std::complex<double> HighPassStage<T>::responseAt(std::complex<double> u) const
{
    switch (slope)
    {
        case 0: return firstOrderResponseAt(slope6.hp, u) * (1.0 + slope6.mix * biquadResponseAt(slope6.bp, u));
        case 1: return biquadResponseAt(slope12.hp, u) * (1.0 + slope12.mix * biquadResponseAt(slope12.bp, u));
        case 2: return firstOrderResponseAt(slope18.hp1, u) * biquadResponseAt(slope18.hp2, u);
        case 3: return biquadResponseAt(slope24.bessel, u) * biquadResponseAt(slope24.hp2, u);
        default: return { 1.0, 0.0 };
    }
}

template <typename T> void HighPassStage<T>::getResponse(const ResponseGrid& grid, Response& out) const
{
    // The output holds one complex value per grid point, in the grid's order.
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = responseAt(grid.points[i]);
}

// The explicit instantiations for the scalar and two-lane sample types.
template struct HighPassStage<double>;
template struct HighPassStage<S_Sample>;
} // namespace orv
