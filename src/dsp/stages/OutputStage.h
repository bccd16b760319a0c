#pragma once

// The holder's output stage at the base rate: balance, width, gain and the bypass crossfade
// against the latency-aligned dry signal.

#include <cstdint>

#include "dsp/SampleTypes.h"
#include "dsp/stages/StageFade.h"

namespace orv
{
struct OutputStage
{
    uint8_t bypassRequest = 0;
    StageFade bypassFade;
    double outputGain = 1.0;
    double outputWidth = 1.0;
    double outputBalance = 1.0;
    double balanceLeftGain = 1.0;
    double balanceRightGain = 1.0;
    double outputWidthDb = 0.0;
    double balanceLeftDb = 0.0;
    double balanceRightDb = 0.0;

    void setOutputGain(double linear) { outputGain = linear; }
    // Linear width w; keeps its dB copy for the display.
    void setOutputWidth(double linear);
    // Linear balance b; equal-power gains √(2/(b⁴+1)) and √(2/(b⁻⁴+1)) and their dB copies.
    void setOutputBalance(double linear);

    // Balance, width (with its loudness compensation when automatic gain is on), gain and the
    // bypass crossfade, in place on `wet`.
    void process(SampleBlock<S_Sample>& wet, const SampleBlock<S_Sample>& dry, bool autoGainOn);
    // One channel: gain and the bypass crossfade only.
    void process(SampleBlock<double>& wet, const SampleBlock<double>& dry);

    void processBypass(SampleBlock<S_Sample>& wet, const SampleBlock<S_Sample>& dry);
    void processBypass(SampleBlock<double>& wet, const SampleBlock<double>& dry);
};
} // namespace orv
