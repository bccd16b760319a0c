#pragma once

#include "params/Parameter.h"

namespace orv
{
// A switch from 0 to 1 labelled by its two texts ("Off|On").
class BooleanParameter : public Parameter
{
public:
    BooleanParameter(const juce::String& name, const juce::String& displayName, const juce::String& labels,
                     uint32_t flags, double defaultValue);

    int getNumSteps() const override { return 2; }
    void setMinMax(double newMin, double newMax) override;
    juce::String valueToText(double v) const override;
};
} // namespace orv
