#pragma once

// The high-pass slope (6, 12, 18 or 24 dB/oct) with its corner at -3 dB. The 6 and 12 dB/oct
// designs add a band-pass for a slight resonant overshoot that grows with the corner.

#include <complex>
#include <cstdint>

#include "dsp/filters/Biquad.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct HighPassStage
{
    struct Slope6
    {
        FirstOrderSectionOf<T> hp;
        SecondOrderSection<T> bp;
        double mix = 0.0;
    };
    struct Slope12
    {
        SecondOrderSection<T> hp;
        SecondOrderSection<T> bp;
        double mix = 0.0;
    };
    struct Slope18
    {
        FirstOrderSectionOf<T> hp1;
        SecondOrderSection<T> hp2;
    };
    struct Slope24
    {
        SecondOrderSection<T> bessel;
        SecondOrderSection<T> hp2;
    };

    uint32_t slope = 0;
    double upperBound = 40.0 / 44100.0;
    double lowerBound = 10.0 / 44100.0;
    Slope6 slope6;
    Slope12 slope12;
    Slope18 slope18;
    Slope24 slope24;

    // Bounds of the overshoot interpolation: 40 Hz and 10 Hz at the rate this record runs at.
    void setRate(double rate)
    {
        upperBound = 40.0 / rate;
        lowerBound = 10.0 / rate;
    }

    // Writes only the sub-record of `newSlope`; corner is a fraction of this record's rate.
    void design(uint32_t newSlope, double corner);
    void process(SampleBlock<T>& block);
    void clearState();

    std::complex<double> responseAt(std::complex<double> u) const;
    void getResponse(const ResponseGrid& grid, Response& out) const;

    // Overshoot height g of the 6 and 12 dB/oct designs at a corner (fraction of the rate).
    double overshootGain(uint32_t forSlope, double corner) const;
};
} // namespace orv
