#pragma once
#include "dsp/analyser/Bank.h"
#include "analysis/juce/Controller.h"
