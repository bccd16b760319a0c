/*
 * Evaluates a third-order recursion whose feedback terms are added, not subtracted, per sample
 * through tick or over an array through run. Both use the same operations in the same order and
 * shift the same three-deep input and output histories, so mixing the two calls on one section
 * gives the same output as either alone.
 */
#pragma once

// Third-order section: y = b0·x + b1·x1 + b2·x2 + b3·x3 + a1·y1 + a2·y2 + a3·y3.

#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct ThirdOrderSectionOf
{
    T x1{}, x2{}, x3{}, y1{}, y2{}, y3{};
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

    T tick(T x)
    {
        const T y = b0 * x + b1 * x1 + b2 * x2 + b3 * x3 + a1 * y1 + a2 * y2 + a3 * y3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    // `data` must not overlap this section; the state runs in locals (see SecondOrderSection).
    void run(T* data, int count)
    {
        // Locals let the compiler keep the state in registers; writing it back afterwards lets the
        // next call resume exactly.
        const double c0 = b0, c1 = b1, c2 = b2, c3 = b3, d1 = a1, d2 = a2, d3 = a3;
        T s1 = x1, s2 = x2, s3 = x3, r1 = y1, r2 = y2, r3 = y3;
        for (int i = 0; i < count; ++i)
        {
            const T x = data[i];
            const T y = c0 * x + c1 * s1 + c2 * s2 + c3 * s3 + d1 * r1 + d2 * r2 + d3 * r3;
            s3 = s2;
            s2 = s1;
            s1 = x;
            r3 = r2;
            r2 = r1;
            r1 = y;
            data[i] = y;
        }
        x1 = s1;
        x2 = s2;
        x3 = s3;
        y1 = r1;
        y2 = r2;
        y3 = r3;
    }

    void clearState() { x1 = x2 = x3 = y1 = y2 = y3 = T{}; }
};

using ThirdOrderSection = ThirdOrderSectionOf<double>;
} // namespace orv
