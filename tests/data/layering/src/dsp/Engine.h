#pragma once
#include "analysis/Fit.h"
