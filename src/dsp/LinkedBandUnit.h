#pragma once

#include "dsp/BandUnit.h"
#include "dsp/StereoBandSection.h"

// The two-lane unit: both channels, one coefficient set, one gain per band.
using LinkedBandUnit = BandUnitOf<S_Sample>;
