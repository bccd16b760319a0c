#pragma once

#include "params/Parameter.h"

namespace orv
{
// An integer choice; with choice texts its value is the index of the label shown.
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter(const juce::String& name, const juce::String& displayName, const juce::String& unit, int min,
                      int max, int defaultValue, const juce::String& choiceText, uint32_t flags);

    int getNumSteps() const override;
    void setMinMax(double newMin, double newMax) override;
    double getProcessingValue() const override { return getValue(); }
    juce::String valueToText(double v) const override;
    bool textToValue(const juce::String& text, double& out) const override;
};
} // namespace orv
