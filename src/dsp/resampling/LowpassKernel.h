#pragma once

#include <cstdint>
#include <vector>

namespace orv
{
// Windowed-sinc low-pass with its cut-off at rate / divisor and unit gain at DC, used by the
// oversampling filters. N = 0 gives an empty kernel.
std::vector<double> makeLowpassKernel(uint32_t n, double divisor);
} // namespace orv
