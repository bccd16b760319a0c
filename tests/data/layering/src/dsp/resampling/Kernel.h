#pragma once
// The root of the layer lies under every room.
#include "dsp/Engine.h"
