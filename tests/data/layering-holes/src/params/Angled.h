#pragma once
#include <vector>
#include <juce_core/juce_core.h>
// Our own header in angle brackets, one layer up.
#include <ui/frame/Frame.h>
// Out of src/ altogether.
#include "../../tests/Helper.h"
