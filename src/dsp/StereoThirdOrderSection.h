#pragma once

#include "dsp/ThirdOrderSection.h"

using StereoThirdOrderSection = ThirdOrderSectionOf<S_Sample>;
