#pragma once

#include "dsp/RingDelay.h"

// One-lane ring delay of doubles.
class DelayLine : public RingDelay<double>
{
};
