#pragma once

// The correction part of an engine owned by an engine object: the FIRs the phase-correction
// designs fill, the mid delay of the side stage, the FFT forms of the FIRs and the choice
// between direct and FFT convolution. Bare engines carry it unbuilt (all empty).

#include <cstdint>

#include "dsp/fir/CorrectionFir.h"
#include "dsp/filters/DelayLine.h"
#include "dsp/fir/FftConvolver.h"

namespace orv
{
template <typename T> struct EngineCorrection
{
    CorrectionFir<T> jointFir;
    CorrectionFir<double> leftFir;
    CorrectionFir<double> rightFir;
    uint8_t separateChannels = 0;
    CorrectionFir<double> sideFir;
    DelayLine midDelay;
    uint8_t sideStage = 0;
    FftConvolverOf<T> jointConvolver;
    FftConvolver leftConvolver;
    FftConvolver rightConvolver;
    FftConvolver sideConvolver;
    uint8_t useFft = 0;
    bool built = false;

    // Empty FIRs (no taps, no history), bypassed convolvers of size 0, direct convolution.
    void build();
    // Configuration of another correction part; running state stays where sizes agree.
    void assign(const EngineCorrection& from);
    // Running state (histories, mid delay, convolver buffers) of another part of equal sizes.
    void carryStateFrom(const EngineCorrection& from);
    // Zeroes the running state: FIR histories, mid delay and convolver buffers.
    void clearState();
    // Reserves room so that later assigns of up to `taps` coefficients allocate nothing.
    void reserveTaps(uint32_t taps);
};

extern template struct EngineCorrection<double>;
extern template struct EngineCorrection<S_Sample>;
} // namespace orv
