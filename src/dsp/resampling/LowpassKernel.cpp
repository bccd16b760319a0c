#include "dsp/resampling/LowpassKernel.h"

#include <cmath>

namespace orv
{
std::vector<double> makeLowpassKernel(uint32_t n, double divisor)
{
    std::vector<double> h(n, 0.0);
    if (n == 0)
        return h;
    if (n == 1)
    {
        h[0] = 1.0;
        return h;
    }
    // Seven-term cosine window: 1 at the centre, about 6.3e-8 at the ends, so the stop band
    // reaches below -190 dB.
    static constexpr double a[7] = { 0.2712203605850388,    -0.4334446123274422, 0.2180041228929303,
                                     -0.06578534329560609,  0.01076186730534183, -0.0007700127105808265,
                                     0.00001368088305992921 };
    const double pi = 3.14159265358979323846;
    const double m = (double(n) - 1.0) / 2.0;
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double x = (double(i) - m) / (divisor / 2.0);
        double s;
        if (x == 0.0)
            s = 1.0;
        else if (x == std::floor(x))
            s = 0.0; // the sinc's own zeros stay exact, so polyphase and half-band taps vanish
        else
            s = std::sin(pi * x) / (pi * x);
        const double t = double(i) / (double(n) - 1.0);
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += a[k] * std::cos(2.0 * pi * k * t);
        h[i] = s * w;
        sum += h[i];
    }
    for (double& v : h)
        v /= sum;
    return h;
}
} // namespace orv
