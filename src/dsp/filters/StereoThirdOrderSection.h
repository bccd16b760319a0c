#pragma once

#include "dsp/filters/ThirdOrderSection.h"

namespace orv
{
using StereoThirdOrderSection = ThirdOrderSectionOf<S_Sample>;
} // namespace orv
