/*
 * Sets up and copies the correction part of an engine. build empties all four FIRs, the mid delay
 * and the four convolvers and selects direct convolution. assign copies another part's
 * configuration, and carryStateFrom copies only the running memories. clearState zeroes those
 * memories, and reserveTaps reserves room in the four FIRs ahead of later assigns.
 */
#include "dsp/engine/EngineCorrection.h"

namespace orv
{
template <typename T> void EngineCorrection<T>::build()
{
    jointFir.init(nullptr, 0, 0);
    leftFir.init(nullptr, 0, 0);
    rightFir.init(nullptr, 0, 0);
    sideFir.init(nullptr, 0, 0);
    separateChannels = 0;
    sideStage = 0;
    midDelay.setLength(0);
    jointConvolver.setSize(0, false);
    leftConvolver.setSize(0, false);
    rightConvolver.setSize(0, false);
    sideConvolver.setSize(0, false);
    useFft = 0;
    built = true;
}

template <typename T> void EngineCorrection<T>::assign(const EngineCorrection& from)
{
    jointFir.assign(from.jointFir);
    leftFir.assign(from.leftFir);
    rightFir.assign(from.rightFir);
    sideFir.assign(from.sideFir);
    // Only the delay length is copied here. Its contents are moved by carryStateFrom.
    midDelay.setLength(from.midDelay.length());
    separateChannels = from.separateChannels;
    sideStage = from.sideStage;
    useFft = from.useFft;
    jointConvolver.assign(from.jointConvolver);
    leftConvolver.assign(from.leftConvolver);
    rightConvolver.assign(from.rightConvolver);
    sideConvolver.assign(from.sideConvolver);
    // built follows the source, so assigning from an unbuilt part leaves this part unbuilt.
    built = from.built;
}

template <typename T> void EngineCorrection<T>::carryStateFrom(const EngineCorrection& from)
{
    jointFir.history().copyStateFrom(from.jointFir.history());
    leftFir.history().copyStateFrom(from.leftFir.history());
    rightFir.history().copyStateFrom(from.rightFir.history());
    sideFir.history().copyStateFrom(from.sideFir.history());
    midDelay.copyStateFrom(from.midDelay);
    jointConvolver.carryStateFrom(from.jointConvolver);
    leftConvolver.carryStateFrom(from.leftConvolver);
    rightConvolver.carryStateFrom(from.rightConvolver);
    sideConvolver.carryStateFrom(from.sideConvolver);
}

template <typename T> void EngineCorrection<T>::clearState()
{
    jointFir.reset();
    leftFir.reset();
    rightFir.reset();
    sideFir.reset();
    midDelay.clear();
    // The FFT forms hold as much of the past as the FIRs: a size change clears them, so a
    // preparation at the same rate has to.
    jointConvolver.clearState();
    leftConvolver.clearState();
    rightConvolver.clearState();
    sideConvolver.clearState();
}

template <typename T> void EngineCorrection<T>::reserveTaps(uint32_t taps)
{
    jointFir.reserve(taps);
    leftFir.reserve(taps);
    rightFir.reserve(taps);
    sideFir.reserve(taps);
}

template struct EngineCorrection<double>;
template struct EngineCorrection<S_Sample>;
} // namespace orv
