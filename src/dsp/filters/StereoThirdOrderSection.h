#pragma once

#include "dsp/filters/ThirdOrderSection.h"

using StereoThirdOrderSection = ThirdOrderSectionOf<S_Sample>;
