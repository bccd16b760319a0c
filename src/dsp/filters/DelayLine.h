#pragma once

#include "dsp/filters/RingDelay.h"

namespace orv
{
// One-lane ring delay of doubles.
class DelayLine : public RingDelay<double>
{
};
} // namespace orv
