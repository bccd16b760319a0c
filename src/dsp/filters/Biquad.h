#pragma once

// Second-order section in the engine's sign convention: y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2.
// a1 and a2 carry the sign that is added, so they are the negated textbook denominator terms.
// The same record serves one channel (double) and a stereo frame (S_Sample), with coefficients
// shared by both lanes (C = double) or one per lane (C = S_Sample).

#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T, typename C = double> struct SecondOrderSection
{
    T x1{}, x2{}, y1{}, y2{};
    C b0 = C(1.0), b1 = C(0.0), b2 = C(0.0), a0 = C(1.0), a1 = C(0.0), a2 = C(0.0);

    T tick(T x)
    {
        const T y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // `data` must not overlap this section. The state runs in locals: with the output written
    // through a pointer of the state's own type the compiler could otherwise not keep it in
    // registers (nor the coefficients, for one channel). Same operations in the same order as
    // tick, so the same bits.
    void run(T* data, int count)
    {
        const C c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        T s1 = x1, s2 = x2, r1 = y1, r2 = y2;
        for (int i = 0; i < count; ++i)
        {
            const T x = data[i];
            const T y = c0 * x + c1 * s1 + c2 * s2 + d1 * r1 + d2 * r2;
            s2 = s1;
            s1 = x;
            r2 = r1;
            r1 = y;
            data[i] = y;
        }
        x1 = s1;
        x2 = s2;
        y1 = r1;
        y2 = r2;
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
