#pragma once

// The stereo part of the reference operations: each target band's width and balance, the
// output width and balance and the elliptical filter's frequency, searched so the equaliser
// moves the learned input's stereo picture towards the reference's. Without the pan and the
// width flag it writes neutral stereo values.

#include <string>
#include <vector>

#include "analysis/ExitCheck.h"
#include "analysis/MatchParameterSet.h"
#include "analysis/MatchPoint.h"
#include "analysis/OperationTargetFlags.h"

namespace orv
{
// Appends attributes (no element) to text; bands keep what the band fit chose. Returns false
// only when stopped by the exit check.
bool fitStereo(double amount, const std::vector<MatchPoint>& points, const MatchParameterSet& bandFit,
               const OperationTargetFlags& flags, std::string& text, const ExitCheck& exit = {});
} // namespace orv
