#pragma once

// The reduced forms that run in "Eco": the mono bands at the oversampled rate, and the filters
// and gain that the oversampled Eco chain leaves to the base rate after down-sampling.

#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct TessalyMEngine;

// Center filter (unless off), unit D's boosts and cuts, then the low-pass when it is on.
void processEcoMonoBands(TessalyMEngine<double>& engine, SampleBlock<double>& block);

// Elliptical stage (stereo), the base-rate high-pass copy, the phase network with its fade and
// the automatic or center gain; no fades for the first two, no ramp for the gain.
void processEcoPostFilters(TessalyMEngine<S_Sample>& engine, SampleBlock<S_Sample>& block);
void processEcoPostFilters(TessalyMEngine<double>& engine, SampleBlock<double>& block);
} // namespace orv
