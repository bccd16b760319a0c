#pragma once
#include "analysis/juce/Controller.h"
#include "dsp/Engine.h"
#include "ui/controls/Editor.h"
