#pragma once

// One channel of an analyser unit: two frames half a frame apart, so a frame completes every
// N/2 samples.

#include <cstdint>

#include "dsp/analyser/AnalyserFrame.h"

namespace orv
{
struct AnalyserChannel
{
    AnalyserFrame frames[2];
    uint32_t startDelay = 0;
    uint32_t lastCompleted = 0;

    // True when a frame completed with this sample.
    bool pushSample(const float* window, float sample)
    {
        bool completed = false;
        if (frames[0].push(window, sample))
        {
            lastCompleted = 0;
            completed = true;
        }
        if (startDelay > 0)
        {
            --startDelay;
        }
        else if (frames[1].push(window, sample))
        {
            lastCompleted = 1;
            completed = true;
        }
        return completed;
    }

    void resetPositions()
    {
        frames[0].fillPosition = 0;
        frames[1].fillPosition = 0;
        startDelay = frames[0].size / 2;
    }

    const float* completedSpectrum() const { return frames[lastCompleted].output; }
    // The windowed samples of the frame that completed last, while its transform is deferred.
    const float* completedSamples() const { return frames[lastCompleted].work; }
};
} // namespace orv
