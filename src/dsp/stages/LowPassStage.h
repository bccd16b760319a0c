#pragma once

// The low-pass: Bessel of order 1, 2 or 3 (6, 12, 18 dB/oct) or a pair of equal-frequency
// sections (24 dB/oct), each normalised to -3 dB at the corner, with its analog prototype in
// physical units.

#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/filters/AnalogSection.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/SampleTypes.h"
#include "dsp/filters/ThirdOrderSection.h"

namespace orv
{
struct FirstOrderAnalog
{
    double B1 = 0.0, B0 = 1.0, A1 = 0.0, A0 = 1.0;
};

template <typename T> struct LowPassStage
{
    uint32_t slope = 0;
    FirstOrderSectionOf<T> first;
    SecondOrderSection<T> second;
    ThirdOrderSectionOf<T> third;
    int32_t count24 = 2;
    std::vector<SecondOrderSection<T>> sections24;
    FirstOrderAnalog analog6;
    AnalogSection analog12;
    std::vector<AnalogSection> analog18;
    std::vector<AnalogSection> analog24;

    LowPassStage();

    // frequency: fraction of the engine rate; rate in hertz (for the analog prototype).
    void design(uint32_t newSlope, double frequency, double rate);
    void process(SampleBlock<T>& block);
    void clearState();

    std::complex<double> responseAt(std::complex<double> u, double omega, bool analog) const;
    void getResponse(const ResponseGrid& grid, Response& out, bool analog) const;
};

// The normalised third-order Bessel low-pass (-3 dB at 1 rad/s) as two analog sections.
void makeBessel3Prototype(std::vector<AnalogSection>& out);
} // namespace orv
