#pragma once

// Analog second-order section H(s) = (b0·s² + b1·s + b2)/(a0·s² + a1·s + a2), s in rad/s.
// Kept beside the digital sections for the display and the correction design; never run.

#include <complex>

namespace orv
{
struct AnalogSection
{
    double b0 = 0.0, b1 = 0.0, b2 = 1.0, a0 = 0.0, a1 = 0.0, a2 = 1.0;

    // Response at s = jΩ.
    std::complex<double> responseAt(double omega) const
    {
        const std::complex<double> num(b2 - b0 * omega * omega, b1 * omega);
        const std::complex<double> den(a2 - a0 * omega * omega, a1 * omega);
        return num / den;
    }
};
} // namespace orv
