#pragma once

#include "dsp/filters/FirstOrderSection.h"

using StereoFirstOrderSection = FirstOrderSectionOf<S_Sample>;
