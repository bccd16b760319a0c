/*
 * Fills a response grid from a list of frequencies: each point is e^(-jω) with ω = 2π·f/rate and
 * the normalized frequency capped at 0.5, while each omega is 2π·f without that cap.
 */
#include "dsp/filters/ResponseGrid.h"

#include <cmath>
#include <limits>

namespace orv
{
void computeResponsePoints(ResponseGrid& grid, const double* frequencies, int count, double rate)
{
    // A negative count empties both vectors.
    const auto n = static_cast<size_t>(count > 0 ? count : 0);
    grid.points.resize(n);
    grid.omegas.resize(n);
    constexpr double twoPi = 6.283185307179586;
    for (size_t i = 0; i < n; ++i)
    {
        double x = frequencies[i] / rate;
        if (x > 0.5) // a NaN stays NaN
            x = 0.5;
        const double w = twoPi * x;
        if (std::isfinite(w))
            grid.points[i] = std::complex<double>(std::cos(w), -std::sin(w));
        else
            grid.points[i] = std::complex<double>(std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::quiet_NaN());
        grid.omegas[i] = twoPi * frequencies[i];
    }
}
} // namespace orv
