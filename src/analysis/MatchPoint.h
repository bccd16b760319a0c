#pragma once

// One curve point as the fits see it: the grid frequency with the learned input's and the
// reference's levels there.

#include "dsp/analyser/LearnCurvePoint.h"

namespace orv
{
struct MatchPoint
{
    double frequency = 0.0; // Hz
    LearnCurvePoint learned;
    LearnCurvePoint reference;
};
} // namespace orv
