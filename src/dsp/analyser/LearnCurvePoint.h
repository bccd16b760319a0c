#pragma once

// One point of a learned or reference curve, levels in dB.

#include <cstdint>

namespace orv
{
struct LearnCurvePoint
{
    double value = 0.0;  // both channels together
    double value1 = 0.0; // channel 1
    double value2 = 0.0; // channel 2
    double value3 = 0.0; // side signal
    uint8_t mono = 0;    // only value is meaningful: value1 = value2 = value, value3 = 0

    // The levels a curve can hold. The statistics floor at -200 dB for nothing at all, and the
    // loudest file the analysis takes (+24 dBFS samples) stays below about +60 dB; a level
    // outside these bounds, or no number, comes from damaged data and would throw off every fit.
    static constexpr double kLowestLevelDb = -300.0;
    static constexpr double kHighestLevelDb = 100.0;
    static bool isPlausibleLevel(double db) { return db >= kLowestLevelDb && db <= kHighestLevelDb; }
    bool hasPlausibleLevels() const
    {
        return isPlausibleLevel(value) && isPlausibleLevel(value1) && isPlausibleLevel(value2)
               && isPlausibleLevel(value3);
    }

    static LearnCurvePoint monoPoint(double level) { return { level, level, level, 0.0, 1 }; }

    bool operator==(const LearnCurvePoint& o) const
    {
        return value == o.value && value1 == o.value1 && value2 == o.value2 && value3 == o.value3 && mono == o.mono;
    }
    bool operator!=(const LearnCurvePoint& o) const { return ! (*this == o); }
};
} // namespace orv
