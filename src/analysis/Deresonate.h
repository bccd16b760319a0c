#pragma once

// Cuts the strongest resonances of a learned curve with up to six narrow bell bands: peaks
// that stand out from their neighbouring dips, scored by height and narrowness.

#include <string>
#include <vector>

#include "analysis/BandLimitEstimate.h"
#include "analysis/OperationTargetFlags.h"

namespace orv
{
struct ResonanceCandidate
{
    int index = 0;          // into the learned curve
    double magnitude = 0.0; // dB above the mean of its neighbouring extrema
    double width = 0.0;     // centre frequency over its neighbours' spacing, Q-like
};

// Largest magnitude × min(width, 6) first.
void sortResonanceCandidates(std::vector<ResonanceCandidate>& candidates);

// The resonances of a curve, unsorted, magnitude > 0 only.
std::vector<ResonanceCandidate> findResonances(const std::vector<FrequencyLevel>& curve);

// The preset text; empty when the curve has fewer than two points.
std::string deresonate(const std::vector<FrequencyLevel>& curve, double lowestHz, double highestHz, double amount,
                       const OperationTargetFlags& flags);
} // namespace orv
