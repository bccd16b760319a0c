#pragma once

#include "dsp/stages/BandUnit.h"
#include "dsp/filters/StereoBandSection.h"

namespace orv
{
// The two-lane unit: both channels, one coefficient set, one gain per band.
using LinkedBandUnit = BandUnitOf<S_Sample>;
} // namespace orv
