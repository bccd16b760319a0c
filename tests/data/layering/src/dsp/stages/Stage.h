#pragma once
// A stage may use a section, but not a resampler beside it.
#include "dsp/filters/Section.h"
#include "dsp/resampling/Kernel.h"
