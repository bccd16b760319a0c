#pragma once
// A section that reaches up into a stage.
#include "dsp/stages/Stage.h"
