#pragma once

#include "params/Parameter.h"

namespace orv
{
// A frequency in Hz on a logarithmic normalised axis; texts above 2500 Hz go in 100 Hz steps and
// are shown in kHz.
class FrequencyParameter : public Parameter
{
public:
    FrequencyParameter(const juce::String& name, const juce::String& displayName, int decimals,
                       const juce::String& choiceText, uint32_t flags, double min, double max, double defaultValue);

    void setMinMax(double newMin, double newMax) override;
    double getProcessingValue() const override;
    double normalisedToValue(float normalised) const override;
    float valueToNormalised(double v) const override;
    juce::String valueToText(double v) const override;
    juce::String valueToTextWithUnit(double v) const override;
    bool textToValue(const juce::String& text, double& out) const override;
    bool textWithUnitToValue(const juce::String& text, double& out) const override;
    bool hasLinearSteps() const override { return false; }

    virtual juce::String formatFrequency(double v, bool kilo) const;

    // Reads a number, scaled by 1000 when the text holds "k" or, with implicitKilo, when only
    // the kHz reading lies in the range (typing 1.5 into a 20 Hz to 20 kHz box means 1.5 kHz).
    bool parseFrequencyText(const juce::String& text, double& out, bool implicitKilo) const;

private:
    double lnMin = 0.0;
    double lnMax = 0.0;
};
} // namespace orv
