#pragma once

// One point of the Match Reference search: everything the fits may set, in the units the
// search steps in (dB, log10 Hz, choice indices).

#include <array>

namespace orv
{
struct MatchBand
{
    double x = 0.0;       // log10 Hz
    double gain = 0.0;    // dB
    int q = 2;            // 0 "Steep II" .. 4 "Shallow II"
    int shape = 0;        // 0 bell, 1 shelf (low for bands 1-3, high for 4-6)
    double width = 0.0;   // dB
    double balance = 0.0; // dB
};

struct MatchParameterSet
{
    double offset = 0.0;      // dB added to the response when compared, never written out
    double outputWidth = 0.0; // dB
    double outputBalance = 0.0;
    double ellipticalX = 0.0; // log10 Hz; at or below 1.0 the elliptical filter is off
    double centerAmount = 0.0;
    int centerType = 1;
    std::array<MatchBand, 6> bands{};

    static constexpr double kLowBandMin = 1.3010299956639813;  // 20 Hz
    static constexpr double kLowBandMax = 3.6989700043360187;  // 5 kHz
    static constexpr double kHighBandMin = 2.3010299956639813; // 200 Hz
    static constexpr double kHighBandMax = 4.6020599913279625; // 40 kHz
    static constexpr double kDesignRate = 192000.0;

    static double lowerBound(int band) { return band < 3 ? kLowBandMin : kHighBandMin; }
    static double upperBound(int band) { return band < 3 ? kLowBandMax : kHighBandMax; }
};
} // namespace orv
