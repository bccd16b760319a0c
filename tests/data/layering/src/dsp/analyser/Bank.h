#pragma once
#include "params/Parameter.h"
#include "dsp/Engine.h"
