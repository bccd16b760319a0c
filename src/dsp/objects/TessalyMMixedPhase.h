#pragma once

// The Mixed Phase engine object: the Live object's machinery with phase-only corrections. In
// Pan each channel takes the phase of the plain (equal-gain) response; in Width the side loses
// its own phase and the mid is delayed to match. Its engines evaluate digital responses and
// always convolve by FFT. The one-channel form installs a pure delay.

#include "dsp/objects/TessalyMLive.h"

namespace orv
{
template <typename T> class TessalyMMixedPhase : public TessalyMLive<T>
{
public:
    TessalyMMixedPhase();

    void designCorrection(TessalyMEngine<T>& engine) override;
    // The base's re-rating, then the edit engine's FFT convolvers at the new size; gives up
    // between its steps as the base's does.
    bool setSampleRate(double rate, const std::atomic<bool>* stopRequest = nullptr);
    // Preparation, under the refresh thread's lock: 0 Off, 1 Pan, 2 Width, 3 Pan+Width.
    void setMixedMode(uint32_t mode);

    std::atomic<uint32_t> mixedMode{ 0 };
    uint8_t useFftConvolution = 1;
};

extern template class TessalyMMixedPhase<double>;
extern template class TessalyMMixedPhase<S_Sample>;
} // namespace orv
