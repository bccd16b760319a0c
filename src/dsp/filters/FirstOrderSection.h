#pragma once

// First-order section: y = b0·x + b1·x1 + a1·y1 (a1 carries the added sign).

#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct FirstOrderSectionOf
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    T x1{}, y1{};

    T tick(T x)
    {
        const T y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // `data` must not overlap this section; the state runs in locals (see SecondOrderSection).
    void run(T* data, int count)
    {
        const double c0 = b0, c1 = b1, d1 = a1;
        T s1 = x1, r1 = y1;
        for (int i = 0; i < count; ++i)
        {
            const T x = data[i];
            const T y = c0 * x + c1 * s1 + d1 * r1;
            s1 = x;
            r1 = y;
            data[i] = y;
        }
        x1 = s1;
        y1 = r1;
    }

    template <typename U> void setCoefficients(const FirstOrderSectionOf<U>& other)
    {
        b0 = other.b0;
        b1 = other.b1;
        a1 = other.a1;
    }

    // Bilinear low-pass 1/(s + 1) prewarped at `fraction` of the rate. At or above half the rate
    // it passes the signal through.
    void setLowpass(double fraction);
    // Bilinear high-pass s/(s + 1), the complement of the low-pass above. At or above half the
    // rate it mutes.
    void setHighpass(double fraction);
    void setPassThrough()
    {
        b0 = 1.0;
        b1 = 0.0;
        a1 = 0.0;
    }

    void clearState() { x1 = y1 = T{}; }
};

using FirstOrderSection = FirstOrderSectionOf<double>;

// The same designs with the corner in hertz.
template <typename T> void designFirstOrderLowpass(FirstOrderSectionOf<T>& section, double hz, double rate)
{
    section.setLowpass(hz / rate);
}

template <typename T> void designComplementaryHighpass(FirstOrderSectionOf<T>& section, double hz, double rate)
{
    section.setHighpass(hz / rate);
}
} // namespace orv
