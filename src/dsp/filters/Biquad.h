#pragma once

// Second-order section in the engine's sign convention: y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2.
// a1 and a2 carry the sign that is added, so they are the negated textbook denominator terms.
// The same record serves one channel (double) and a stereo frame (S_Sample, shared coefficients).

#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct SecondOrderSection
{
    T x1{}, x2{}, y1{}, y2{};
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    T tick(T x)
    {
        const T y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void run(T* data, int count)
    {
        for (int i = 0; i < count; ++i)
            data[i] = tick(data[i]);
    }

    // Redesigns replace coefficients only; the running state carries on.
    template <typename U> void setCoefficients(const SecondOrderSection<U>& other)
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a0 = other.a0;
        a1 = other.a1;
        a2 = other.a2;
    }

    void setCoefficients(double nb0, double nb1, double nb2, double na1, double na2)
    {
        b0 = nb0;
        b1 = nb1;
        b2 = nb2;
        a0 = 1.0;
        a1 = na1;
        a2 = na2;
    }

    void setIdentity() { setCoefficients(1.0, 0.0, 0.0, 0.0, 0.0); }
    bool isIdentity() const { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }

    void clearState() { x1 = x2 = y1 = y2 = T{}; }
};

using Biquad = SecondOrderSection<double>;
} // namespace orv
