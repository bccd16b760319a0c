#include "params/BooleanParameter.h"

namespace orv
{
BooleanParameter::BooleanParameter(const juce::String& name, const juce::String& displayName,
                                   const juce::String& labels, uint32_t flags, double defaultValue)
    : Parameter(name, displayName, "", 0, labels, flags, 0.0, 1.0, defaultValue)
{
    // The label predates this class; it is only shown, nothing branches on it.
    typeName = "TimeParameter";
}

void BooleanParameter::setMinMax(double, double) { Parameter::setMinMax(0.0, 1.0); }

juce::String BooleanParameter::valueToText(double v) const { return v >= 0.5 ? maxText : minText; }
} // namespace orv
