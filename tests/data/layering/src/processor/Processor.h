#pragma once
#include "analysis/juce/Controller.h"
#include "dsp/Engine.h"
#include "ui/editor/Editor.h"
