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

    void run(T* data, int count)
    {
        for (int i = 0; i < count; ++i)
            data[i] = tick(data[i]);
    }

    void clearState() { x1 = x2 = x3 = y1 = y2 = y3 = T{}; }
};

using ThirdOrderSection = ThirdOrderSectionOf<double>;
} // namespace orv
