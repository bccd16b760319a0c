#pragma once

// The center filter: a short fixed-shape cascade ("Brightness", "Hardness", "EL Curve") scaled
// by one amount, with the analog prototype of each section.

#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/filters/AnalogSection.h"
#include "dsp/filters/Biquad.h"
#include "dsp/SampleTypes.h"

namespace orv
{
template <typename T> struct CenterFilterStage
{
    static constexpr int kMaxSections = 5;

    int32_t count = 1;
    std::vector<SecondOrderSection<T>> sections;
    std::vector<AnalogSection> analog;
    double rate = 44100.0;

    // Room for the longest cascade is taken here, so a design never allocates.
    CenterFilterStage();

    // type 0 "Brightness", 1 "Hardness", 2 "EL Curve"; amount is linear. Other types change
    // nothing. Sections that remain keep their states.
    void design(int type, double amount);

    void process(SampleBlock<T>& block);
    void clearState();

    std::complex<double> digitalResponseAt(std::complex<double> u) const;
    std::complex<double> analogResponseAt(double omega) const;
};
} // namespace orv
