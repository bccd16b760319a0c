#include "analysis/juce/LearnCurveVar.h"

#include <cmath>

namespace orv
{
namespace
{
double element(const juce::Array<juce::var>& a, int i)
{
    if (i >= a.size())
        return 0.0;
    const juce::var& v = a.getReference(i);
    if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
        return 0.0;
    const double d = double(v);
    return std::isfinite(d) ? d : 0.0;
}
} // namespace

void LearnCurveVar::fromVar(LearnCurvePoint& point, const juce::var& value)
{
    const juce::Array<juce::var>* a = value.getArray();
    if (a == nullptr)
        return;
    point.value = element(*a, 0);
    point.value1 = element(*a, 1);
    point.value2 = element(*a, 2);
    point.value3 = element(*a, 3);
    point.mono = a->size() > 4 && bool(a->getReference(4)) ? 1 : 0;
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
    for (int k = 0; k < juce::jmin(a->size(), LearnCurve::kPoints); ++k)
        fromVar(curve[k], a->getReference(k));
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
