#include "params/DecibelParameter.h"

#include <cmath>

namespace orv
{
DecibelParameter::DecibelParameter(const juce::String& name, const juce::String& displayName, int decimals,
                                   uint32_t flags, double min, double max, double defaultValue)
    : Parameter(name, displayName, "dB", decimals, "", flags, min, max, defaultValue)
{
    typeName = "DecibelParameter";
}

double DecibelParameter::getProcessingValue() const
{
    static const double dbToNeper = std::log(10.0) / 20.0;
    // Rounded to the shown decimals first, so the engine hears exactly what the text says.
    return std::exp(roundToPrecision(getValue()) * dbToNeper);
}
} // namespace orv
