#pragma once

// One FFT frame of the analyser: N windowed samples in, the ordered real transform out.

#include <cstdint>

#include "dsp/RealFft.h"

namespace orv
{
struct AnalyserFrame
{
    uint32_t size = 0;
    uint32_t fillPosition = 0;
    float* input = nullptr;
    float* output = nullptr;
    float* work = nullptr;
    RealFft<float> fft;
    // The owner transforms completed frames itself, a slice at a time: at completion the
    // windowed samples move to `work` (the buffers trade places) instead of being transformed.
    bool deferTransform = false;

    AnalyserFrame() = default;
    ~AnalyserFrame() { release(); }
    AnalyserFrame(const AnalyserFrame&) = delete;
    AnalyserFrame& operator=(const AnalyserFrame&) = delete;

    // Frees and rebuilds everything for N; false when the transform or the buffers cannot be
    // made (the frame then takes no samples).
    bool setSize(uint32_t n);
    void release();
    bool ready() const { return input != nullptr && fft.valid(); }

    // Windowed sample into the frame; true when the frame completed and was transformed (or, when
    // deferred, handed to `work`).
    bool push(const float* window, float sample)
    {
        if (! ready())
            return false;
        input[fillPosition] = window[fillPosition] * sample;
        if (++fillPosition < size)
            return false;
        if (deferTransform)
        {
            float* completed = input;
            input = work;
            work = completed;
        }
        else
        {
            fft.forward(input, output);
        }
        fillPosition = 0;
        return true;
    }
};
} // namespace orv
