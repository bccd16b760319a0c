#pragma once

// Places the high-pass and the low-pass one octave outside the band a curve occupies.

#include <string>
#include <vector>

#include "analysis/BandLimitEstimate.h"
#include "analysis/OperationTargetFlags.h"

namespace orv
{
// Writes a whole "ORVTessalyMWF" element into text.
void fitHighLowPass(std::string& text, const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags);

// The attributes of fitHighLowPass alone (no element name, no closing), for the reference fits.
std::string highLowPassAttributes(const std::vector<FrequencyLevel>& points, const OperationTargetFlags& flags);
} // namespace orv
