#pragma once

// The band stage of the engine kernels: the stereo band block (boosts of A/B or the linked
// unit, widening path, cuts, alignment, side unit) and the mono block (unit D).

#include "dsp/SampleTypes.h"

namespace orv
{
struct TessalyMEngineBase;

void processStereoBandStage(TessalyMEngineBase& engine, SampleBlock<S_Sample>& block);
void processMonoBandStage(TessalyMEngineBase& engine, SampleBlock<double>& block);
} // namespace orv
