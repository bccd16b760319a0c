#pragma once

// A list of frequencies prepared for response evaluation: the inverse unit-circle point
// u = e^(-jω) at the grid's rate (limited to half the rate) and the analog Ω = 2π·f in rad/s.

#include <complex>
#include <vector>

namespace orv
{
using Response = std::vector<std::complex<double>>;

struct ResponseGrid
{
    std::vector<std::complex<double>> points;
    std::vector<double> omegas;

    int size() const { return static_cast<int>(points.size()); }
};

// Resizes the grid to `count` and fills it for `rate`. Allocates only when the grid grows, so
// call it from preparation or rate setting, not from the audio thread.
void computeResponsePoints(ResponseGrid& grid, const double* frequencies, int count, double rate);
} // namespace orv
