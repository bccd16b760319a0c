#pragma once

#include "dsp/FirstOrderSection.h"

using StereoFirstOrderSection = FirstOrderSectionOf<S_Sample>;
