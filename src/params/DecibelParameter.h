#pragma once

#include "params/Parameter.h"

namespace orv
{
// A gain in dB; the engine receives it as a linear factor.
class DecibelParameter : public Parameter
{
public:
    DecibelParameter(const juce::String& name, const juce::String& displayName, int decimals, uint32_t flags,
                     double min, double max, double defaultValue);

    double getProcessingValue() const override;
    bool hasLinearSteps() const override { return false; }
};
} // namespace orv
