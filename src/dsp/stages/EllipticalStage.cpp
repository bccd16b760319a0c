/*
 * Splits each stereo frame into mid and side, high-passes the side, adds a low-passed share of the
 * mid back to the mid, and rebuilds left and right. design sets the main pair and the Eco pair,
 * process picks one pair per call, and the response methods read the main pair only.
 */
#include "dsp/stages/EllipticalStage.h"

#include "dsp/filters/FilterResponse.h"

namespace orv
{
void EllipticalStage::design(double corner, double ecoFactor)
{
    sideHighPass.setHighpass(corner);
    midLowPass.setLowpass(corner);
    midBoost = 0.059253725177288885;
    // A factor of 1 takes the main pair's coefficients; otherwise the corner is scaled, so 0.5
    // moves 0.01 to 0.005.
    if (ecoFactor == 1.0)
    {
        sideHighPassEco.setCoefficients(sideHighPass);
        midLowPassEco.setCoefficients(midLowPass);
    }
    else
    {
        sideHighPassEco.setHighpass(ecoFactor * corner);
        midLowPassEco.setLowpass(ecoFactor * corner);
    }
}

void EllipticalStage::process(SampleBlock<S_Sample>& block, bool eco)
{
    FirstOrderSection& side = eco ? sideHighPassEco : sideHighPass;
    FirstOrderSection& mid = eco ? midLowPassEco : midLowPass;
    for (int i = 0; i < block.count; ++i)
    {
        const double l = block.frames[i].left();
        const double r = block.frames[i].right();
        double m = (l + r) * 0.5;
        const double s = side.tick((l - r) * 0.5);
        m = m + midBoost * mid.tick(m);
        // With the side passed unchanged and the mid low-pass at zero, m + s = l and m − s = r.
        block.frames[i] = S_Sample(m + s, m - s);
    }
}

void EllipticalStage::clearState()
{
    sideHighPass.clearState();
    midLowPass.clearState();
    sideHighPassEco.clearState();
    midLowPassEco.clearState();
}

std::complex<double> EllipticalStage::sideResponseAt(std::complex<double> u) const
{
    return firstOrderResponseAt(sideHighPass, u);
}

std::complex<double> EllipticalStage::midResponseAt(std::complex<double> u) const
{
    return 1.0 + midBoost * firstOrderResponseAt(midLowPass, u);
}
} // namespace orv
