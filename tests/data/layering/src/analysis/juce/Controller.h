#pragma once
#include "analysis/Fit.h"
#include "params/Parameter.h"
#include "processor/Processor.h"
