#pragma once

#include "dsp/filters/BandSection.h"
#include "dsp/filters/StereoBiquad.h"

namespace orv
{
using StereoBandSection = BandSectionOf<S_Sample>;

// Same formulas as designBandSection, on the two-lane record.
StereoBandSection designStereoBandSection(BandFilterKind kind, double frequency, double rate, double q, double G);
} // namespace orv
