#pragma once

// Two-lane second-order section: left/right states, one coefficient set.

#include "dsp/filters/Biquad.h"

using StereoBiquad = SecondOrderSection<S_Sample>;
