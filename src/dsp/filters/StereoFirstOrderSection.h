#pragma once

#include "dsp/filters/FirstOrderSection.h"

namespace orv
{
using StereoFirstOrderSection = FirstOrderSectionOf<S_Sample>;
} // namespace orv
