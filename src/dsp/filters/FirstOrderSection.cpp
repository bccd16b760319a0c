/*
 * Designs bilinear first-order low-pass and high-pass coefficients from a corner given as a
 * fraction of the rate. Both use k = cot(π·fraction), so fraction 0.25 gives k = 1, a1 = 0 and,
 * for the low-pass, b0 = b1 = 0.5.
 */
#include "dsp/filters/FirstOrderSection.h"

#include <cmath>

namespace orv
{
template <typename T> void FirstOrderSectionOf<T>::setLowpass(double fraction)
{
    if (fraction < 0.5)
    {
        const double k = 1.0 / std::tan(M_PI * fraction);
        b0 = b1 = 1.0 / (1.0 + k);
        a1 = (k - 1.0) / (k + 1.0);
    }
    else
    {
        setPassThrough();
    }
}

template <typename T> void FirstOrderSectionOf<T>::setHighpass(double fraction)
{
    if (fraction < 0.5)
    {
        const double k = 1.0 / std::tan(M_PI * fraction);
        b0 = k / (k + 1.0);
        b1 = -k / (k + 1.0);
        a1 = (k - 1.0) / (k + 1.0);
    }
    else
    {
        b0 = b1 = a1 = 0.0;
    }
}

template struct FirstOrderSectionOf<double>;
template struct FirstOrderSectionOf<S_Sample>;
} // namespace orv
