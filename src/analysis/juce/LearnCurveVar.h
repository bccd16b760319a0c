#pragma once

// Curves as they travel in data replies: a point is an array [value, value1, value2, value3,
// mono], a curve an array of points.

#include <juce_core/juce_core.h>

#include "dsp/analyser/LearnCurve.h"

namespace orv
{
struct LearnCurveVar
{
    // An array fills the point (missing elements count as 0 or false); anything else leaves it.
    // False, leaving the point, when a level is no number, infinite or beyond what a curve
    // holds (LearnCurvePoint::isPlausibleLevel): such a reply is damaged.
    static bool fromVar(LearnCurvePoint& point, const juce::var& value);
    static juce::var toVar(const LearnCurvePoint& point);
    // Each element, at most 50, fills the point of its index; false, leaving the whole curve,
    // when the reply is no array or any point is damaged.
    static bool curveFromVar(LearnCurve& curve, const juce::var& value);
    static juce::var curveToVar(const LearnCurve& curve);
};
} // namespace orv
