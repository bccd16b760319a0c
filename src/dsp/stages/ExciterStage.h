#pragma once

// The state of one exciter: its settings, its band-pass bank and the bank crossfade that moves
// between band indices. The high exciter also has a 5 Hz DC blocker.

#include <cstdint>

#include "dsp/stages/ExciterBank.h"
#include "dsp/filters/FirstOrderSection.h"

namespace orv
{
template <typename T> struct ExciterStage
{
    double amount = 0.0;
    double frequency = 0.0;
    int32_t requestedIndex = 0;
    double requestedWeight = 0.0;
    ExciterBank<T> bank;
    bool hasDcBlocker = false;
    FirstOrderSectionOf<T> dcBlocker;
    int32_t currentIndex = 0;
    int32_t targetIndex = 0;
    double targetWeight = 0.0;
    uint32_t crossfadePosition = 0;
    uint32_t crossfadeLength = 0;

    // 5 Hz high-pass, y = b0·x + b1·x1 + a1·y1; all zero where 5 Hz is not below half the rate.
    void designDcBlocker(double rate)
    {
        const double fraction = 5.0 / rate;
        if (! (fraction < 0.5))
        {
            dcBlocker.b0 = dcBlocker.b1 = dcBlocker.a1 = 0.0;
            return;
        }
        const double k = 1.0 / std::tan(3.14159265358979323846 * fraction);
        dcBlocker.b0 = k / (k + 1.0);
        dcBlocker.b1 = -k / (k + 1.0);
        dcBlocker.a1 = (k - 1.0) / (k + 1.0);
    }

    // Filter states cleared and the bank crossfade ended at the requested band.
    void resetState()
    {
        bank.clearState();
        dcBlocker.clearState();
        currentIndex = targetIndex = requestedIndex;
        targetWeight = requestedWeight;
        crossfadePosition = crossfadeLength;
    }
};
} // namespace orv
