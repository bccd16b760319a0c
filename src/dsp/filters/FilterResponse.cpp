/*
 * Evaluates the transfer functions of digital and analog sections at given points. The point
 * functions form numerator over denominator, subtracting the a terms because they carry the added
 * sign. Cascades multiply their sections' values. The grid functions loop the point functions over
 * a ResponseGrid: the digital ones over its points, the analog ones over its omegas.
 */
#include "dsp/filters/FilterResponse.h"

#include <cmath>

namespace orv
{
template <typename T> Complex biquadResponseAt(const SecondOrderSection<T>& s, Complex u)
{
    // The shortcut returns exactly 1, with no rounding from the complex arithmetic.
    if (s.isIdentity())
        return Complex(1.0, 0.0);
    const Complex u2 = u * u;
    Complex num = s.b0 + s.b1 * u + s.b2 * u2;
    // a1 and a2 are subtracted because the section adds them to its output.
    Complex den = 1.0 - s.a1 * u - s.a2 * u2;
    const double mag = std::hypot(den.real(), den.imag());
    // The threshold is absolute. When mag is NaN the comparison fails, so NaN also takes the
    // derivative branch.
    if (! (mag > 1e-9))
    {
        // A pole on the evaluated point: the ratio of the derivatives is the limit.
        num = s.b1 + 2.0 * s.b2 * u;
        den = -s.a1 - 2.0 * s.a2 * u;
    }
    return num / den;
}

template <typename T> Complex firstOrderResponseAt(const FirstOrderSectionOf<T>& s, Complex u)
{
    // H(u) = (b0 + b1·u)/(1 − a1·u), with u = e^(−jω) and a1 in the added-sign convention.
    return (s.b0 + s.b1 * u) / (1.0 - s.a1 * u);
}

template <typename T> Complex thirdOrderResponseAt(const ThirdOrderSectionOf<T>& s, Complex u)
{
    const Complex u2 = u * u;
    const Complex u3 = u2 * u;
    // The same rule extended to third order: the three a terms are subtracted from 1.
    return (s.b0 + s.b1 * u + s.b2 * u2 + s.b3 * u3) / (1.0 - s.a1 * u - s.a2 * u2 - s.a3 * u3);
}

template <typename T> Complex cascadeResponseAt(const SecondOrderSection<T>* sections, int count, Complex u)
{
    // The product starts at 1, so count 0 gives a flat response. Only the first count sections
    // take part.
    Complex h(1.0, 0.0);
    for (int i = 0; i < count; ++i)
        h *= biquadResponseAt(sections[i], u);
    return h;
}

Complex analogCascadeResponseAt(const AnalogSection* sections, int count, double omega)
{
    // An empty list gives 1.
    Complex h(1.0, 0.0);
    for (int i = 0; i < count; ++i)
        h *= sections[i].responseAt(omega);
    return h;
}

template <typename T>
void getBiquadResponse(const SecondOrderSection<T>& section, const ResponseGrid& grid, Response& out)
{
    // out is sized to the grid's digital points, so every entry is overwritten.
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = biquadResponseAt(section, grid.points[i]);
}

template <typename T>
void getFirstOrderResponse(const FirstOrderSectionOf<T>& section, const ResponseGrid& grid, Response& out)
{
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = firstOrderResponseAt(section, grid.points[i]);
}

template <typename T>
void getBiquadCascadeResponse(const BiquadCascade<T>& cascade, const ResponseGrid& grid, Response& out)
{
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = cascadeResponseAt(cascade.sections.data(), cascade.count, grid.points[i]);
}

void getAnalogSectionResponse(const AnalogSection& section, const ResponseGrid& grid, Response& out)
{
    // The loop stops at the shorter of out and the grid's omegas; any entries past the grid keep
    // their old values.
    for (size_t i = 0; i < out.size() && i < grid.omegas.size(); ++i)
        out[i] = section.responseAt(grid.omegas[i]);
}

void getAnalogCascadeResponse(const std::vector<AnalogSection>& sections, const ResponseGrid& grid, Response& out)
{
    for (size_t i = 0; i < out.size() && i < grid.omegas.size(); ++i)
        out[i] = analogCascadeResponseAt(sections.data(), static_cast<int>(sections.size()), grid.omegas[i]);
}

Complex getBiquadResponseAtFrequency(const Biquad& section, double fraction)
{
    // w = 2π·fraction and u = cos w − j·sin w = e^(−jw). For fraction 0.25, u = −j.
    const double w = 6.283185307179586 * fraction;
    return biquadResponseAt(section, Complex(std::cos(w), -std::sin(w)));
}

#define ORV_INSTANTIATE_RESPONSES(T)                                                                                   \
    template Complex biquadResponseAt<T>(const SecondOrderSection<T>&, Complex);                                       \
    template Complex firstOrderResponseAt<T>(const FirstOrderSectionOf<T>&, Complex);                                  \
    template Complex thirdOrderResponseAt<T>(const ThirdOrderSectionOf<T>&, Complex);                                  \
    template Complex cascadeResponseAt<T>(const SecondOrderSection<T>*, int, Complex);                                 \
    template void getBiquadResponse<T>(const SecondOrderSection<T>&, const ResponseGrid&, Response&);                  \
    template void getFirstOrderResponse<T>(const FirstOrderSectionOf<T>&, const ResponseGrid&, Response&);             \
    template void getBiquadCascadeResponse<T>(const BiquadCascade<T>&, const ResponseGrid&, Response&);

// Both the one-channel and the stereo forms are instantiated here because the templates are
// defined in this file, not in the header.
ORV_INSTANTIATE_RESPONSES(double)
ORV_INSTANTIATE_RESPONSES(S_Sample)
} // namespace orv
