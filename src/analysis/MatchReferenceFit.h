#pragma once

// The reference operations: the target curve (how much each frequency must rise or fall so
// the learned input takes the reference's shape), the band fit that makes the equaliser's own
// response follow it, loudness matching through the output gain, then the stereo fit and the
// filter placement. Candidates are measured on private scratch engines at 192 kHz through the
// engine's exact response evaluation.

#include <string>
#include <vector>

#include "analysis/BandLimitEstimate.h"
#include "analysis/ExitCheck.h"
#include "analysis/MatchParameterSet.h"
#include "analysis/MatchPoint.h"
#include "analysis/OperationTargetFlags.h"

namespace orv
{
struct LoudnessTriple
{
    double frequency = 0.0; // Hz
    double learned = 0.0;   // dB
    double reference = 0.0; // dB
};

// Writes a whole "ORVTessalyMWF" element into text, or leaves it empty when the range holds
// too few points or the exit check asked to stop. Returns false only when stopped.
bool fitEqBands(double amount, std::string& text, const std::vector<FrequencyLevel>& target, MatchParameterSet* result,
                const std::vector<LoudnessTriple>& triples, bool matchLoudness, const OperationTargetFlags& flags,
                bool noStereo, const ExitCheck& exit = {});

// The whole preset text of a reference operation, or empty when there is no result.
bool fitMatchReference(double lowestHz, double highestHz, double amount, std::string& text,
                       const std::vector<MatchPoint>& points, bool matchLoudness, bool pinkReference,
                       const OperationTargetFlags& flags, const ExitCheck& exit = {});
} // namespace orv
