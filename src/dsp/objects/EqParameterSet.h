#pragma once

// The parameter block of an engine object: what the setters asked for (pending) and what the
// last refresh took (current). Frequencies are fractions of the engine rate unless noted.

#include <cstdint>

#include "dsp/engine/BandParams.h"

namespace orv
{
struct CenterFilterParams
{
    uint32_t on = 0;
    uint32_t type = 0; // "Brightness", "Hardness", "EL Curve"
    double amount = 0.0;

    bool operator==(const CenterFilterParams& o) const { return on == o.on && type == o.type && amount == o.amount; }
};

struct LowPassParams
{
    uint32_t on = 0;
    uint32_t slope = 0; // 6, 12, 18, 24 dB/oct
    double frequency = 0.0;

    bool operator==(const LowPassParams& o) const { return on == o.on && slope == o.slope && frequency == o.frequency; }
};

struct HighPassParams
{
    int32_t mode = 0; // "Off", "On (Phi)", "On"
    uint32_t slope = 0;
    double frequency = 0.0;
    uint8_t ellipticalOn = 0;
    double ellipticalFrequency = 0.0;

    bool operator==(const HighPassParams& o) const
    {
        return mode == o.mode && slope == o.slope && frequency == o.frequency && ellipticalOn == o.ellipticalOn
               && ellipticalFrequency == o.ellipticalFrequency;
    }
};

struct NonlinearityParams
{
    uint8_t on = 0;
    uint32_t mode = 0; // "EQ Sat (legacy)", "Exciters"
    double amount = 0.0;
    double frequency = 0.0; // hertz for the exciters

    bool operator==(const NonlinearityParams& o) const
    {
        return on == o.on && mode == o.mode && amount == o.amount && frequency == o.frequency;
    }
};

struct EqParameterSet
{
    static constexpr int kBands = 6;

    BandParams bands[kBands];
    CenterFilterParams center;
    LowPassParams lowPass;
    HighPassParams highPass;
    NonlinearityParams lowNonlinearity;
    NonlinearityParams highNonlinearity;
};
} // namespace orv
