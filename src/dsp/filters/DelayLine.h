#pragma once

#include "dsp/filters/RingDelay.h"

// One-lane ring delay of doubles.
class DelayLine : public RingDelay<double>
{
};
