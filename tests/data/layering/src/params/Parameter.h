#pragma once
#include "dsp/analyser/Bank.h"
