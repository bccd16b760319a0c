#pragma once

// Exact complex responses of sections and cascades, computed from their coefficients.
// Point functions take u = e^(-jω) (digital) or Ω in rad/s (analog); the array functions fill one
// value per grid point. Evaluations allocate only when `out` has less capacity than the grid.

#include <complex>
#include <vector>

#include "dsp/filters/AnalogSection.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/filters/ThirdOrderSection.h"

namespace orv
{
using Complex = std::complex<double>;

// Second-order section; exactly 1 for an identity section, and the ratio of the derivatives
// where the denominator vanishes (a pole on the evaluated point).
template <typename T> Complex biquadResponseAt(const SecondOrderSection<T>& s, Complex u);
template <typename T> Complex firstOrderResponseAt(const FirstOrderSectionOf<T>& s, Complex u);
template <typename T> Complex thirdOrderResponseAt(const ThirdOrderSectionOf<T>& s, Complex u);
template <typename T> Complex cascadeResponseAt(const SecondOrderSection<T>* sections, int count, Complex u);
Complex analogCascadeResponseAt(const AnalogSection* sections, int count, double omega);

template <typename T>
void getBiquadResponse(const SecondOrderSection<T>& section, const ResponseGrid& grid, Response& out);
template <typename T>
void getFirstOrderResponse(const FirstOrderSectionOf<T>& section, const ResponseGrid& grid, Response& out);
template <typename T>
void getBiquadCascadeResponse(const BiquadCascade<T>& cascade, const ResponseGrid& grid, Response& out);
// Sized by the caller: overwrite the values `out` already holds.
void getAnalogSectionResponse(const AnalogSection& section, const ResponseGrid& grid, Response& out);
void getAnalogCascadeResponse(const std::vector<AnalogSection>& sections, const ResponseGrid& grid, Response& out);

// Response of one section at a frequency given as a fraction of its rate.
Complex getBiquadResponseAtFrequency(const Biquad& section, double fraction);
} // namespace orv
