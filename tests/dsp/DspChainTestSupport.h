#pragma once

// The whole processing chain as the processor sets it up, for the chain tests.

#include <memory>

#include "dsp/chain/TessalyMDsp.h"

namespace chaintest
{
using namespace orv;
// A neutral equaliser (every stage off) with the given settings on both chains, prepared and
// reset as the processor does it.
inline std::unique_ptr<TessalyMDsp> makeDsp(double rate, uint32_t quality, bool fixedLatency, uint32_t mixedPhase = 0,
                                            uint32_t mode = kModeStereo)
{
    auto dsp = std::make_unique<TessalyMDsp>();
    dsp->stereo.quality = dsp->mono.quality = quality;
    dsp->stereo.mixedPhaseMode = dsp->mono.mixedPhaseMode = mixedPhase;
    dsp->stereo.mixedPhase.setMixedMode(mixedPhase);
    dsp->mono.mixedPhase.setMixedMode(mixedPhase);
    dsp->fixedLatency = fixedLatency;
    dsp->channelMode = mode;
    dsp->prepare(rate);
    dsp->reset();
    return dsp;
}
} // namespace chaintest
