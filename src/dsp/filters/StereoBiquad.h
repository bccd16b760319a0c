#pragma once

// Two-lane second-order section: left/right states, one coefficient set.

#include "dsp/filters/Biquad.h"

namespace orv
{
using StereoBiquad = SecondOrderSection<S_Sample>;
} // namespace orv
