#pragma once

#include "dsp/filters/DelayLine.h"
#include "dsp/filters/StereoDelayLine.h"

namespace orv
{
// The delay line twin of a sample type.
template <typename T> struct DelayLineFor;
template <> struct DelayLineFor<double>
{
    using type = DelayLine;
};
template <> struct DelayLineFor<S_Sample>
{
    using type = StereoDelayLine;
};
template <typename T> using DelayLineOf = typename DelayLineFor<T>::type;
} // namespace orv
