#pragma once

// The band stage of the engine kernels: the stereo band block (boosts of A/B or the linked
// unit, widening path, cuts, alignment, side unit) and the mono block (unit D).

#include "dsp/SampleTypes.h"
#include "dsp/stages/BandUnit.h"

namespace orv
{
struct TessalyMEngineBase;

void processStereoBandStage(TessalyMEngineBase& engine, SampleBlock<S_Sample>& block);
void processMonoBandStage(TessalyMEngineBase& engine, SampleBlock<double>& block);
// The boosts, then mix · extra where given, then the cuts of the left (a) and the right (b) unit
// in the two lanes of one pass, whatever each unit's pattern of boosts, cuts and bands at rest:
// each lane gets the bits (and leaves the states) of its unit's own processBoostsAndCuts. Not for
// legacy units.
void pairBoostsAndCuts(BandUnit& a, BandUnit& b, SampleBlock<S_Sample>& x, BoostCutExtra<S_Sample> between);
} // namespace orv
