#include "analysis/juce/LearnCurveVar.h"

#include <cmath>

namespace orv
{
namespace
{
// Element i as a level: a missing element, or one that is no number, reads 0. False for a level
// no curve holds (not a number, infinite, absurd): the reply is damaged.
bool element(const juce::Array<juce::var>& a, int i, double& level)
{
    level = 0.0;
    if (i >= a.size())
        return true;
    const juce::var& v = a.getReference(i);
    if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
        return true;
    level = double(v);
    return LearnCurvePoint::isPlausibleLevel(level);
}
} // namespace

bool LearnCurveVar::fromVar(LearnCurvePoint& point, const juce::var& value)
{
    const juce::Array<juce::var>* a = value.getArray();
    if (a == nullptr)
        return true;
    LearnCurvePoint read;
    if (! element(*a, 0, read.value) || ! element(*a, 1, read.value1) || ! element(*a, 2, read.value2)
        || ! element(*a, 3, read.value3))
        return false;
    read.mono = a->size() > 4 && bool(a->getReference(4)) ? 1 : 0;
    point = read;
    return true;
}

juce::var LearnCurveVar::toVar(const LearnCurvePoint& point)
{
    juce::Array<juce::var> a;
    a.add(point.value, point.value1, point.value2, point.value3, point.mono != 0);
    return juce::var(a);
}

bool LearnCurveVar::curveFromVar(LearnCurve& curve, const juce::var& value)
{
    const juce::Array<juce::var>* a = value.getArray();
    if (a == nullptr)
        return false;
    // Read into a copy: a damaged point leaves none of the curve changed.
    LearnCurve read = curve;
    for (int k = 0; k < juce::jmin(a->size(), LearnCurve::kPoints); ++k)
        if (! fromVar(read[k], a->getReference(k)))
            return false;
    curve = read;
    return true;
}

juce::var LearnCurveVar::curveToVar(const LearnCurve& curve)
{
    juce::Array<juce::var> a;
    for (const LearnCurvePoint& p : curve.points)
        a.add(toVar(p));
    return juce::var(a);
}
} // namespace orv
