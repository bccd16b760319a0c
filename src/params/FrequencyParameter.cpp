/*
 * A frequency parameter that moves between min and max on a logarithmic axis, with the base
 * class's skew applied on top. setMinMax caches the logarithms of the range, and both normalised
 * conversions depend on them. Text shows whole Hz up to 2500 Hz and 100 Hz steps above that, in
 * kHz when a unit is wanted. Parsing accepts a "k" suffix or, with implicitKilo, a bare number
 * that fits the range only when read as kHz.
 */
#include "params/FrequencyParameter.h"

#include "params/NumberText.h"

#include <cmath>

namespace orv
{
namespace
{
// Only values strictly above this use the kHz form.
constexpr double kKiloThreshold = 2500.0;
}

FrequencyParameter::FrequencyParameter(const juce::String& name, const juce::String& displayName, int decimals,
                                       const juce::String& choiceText, uint32_t flags, double min, double max,
                                       double defaultValue)
    : Parameter(name, displayName, "Hz", decimals, choiceText, flags, min, max, defaultValue)
{
    typeName = "FrequencyParameter";
    // Sets lnMin and lnMax, then stores the normalised position on the log axis, since both
    // conversions read those cached logs.
    FrequencyParameter::setMinMax(min, max);
    normalised.store(FrequencyParameter::valueToNormalised(getValue()), std::memory_order_relaxed);
}

void FrequencyParameter::setMinMax(double newMin, double newMax)
{
    // min and max must be positive for the log to be finite.
    lnMin = std::log(newMin);
    lnMax = std::log(newMax);
    Parameter::setMinMax(newMin, newMax);
}

double FrequencyParameter::getProcessingValue() const
{
    const double v = getValue();
    // For example, 12345 Hz becomes 12.3 kHz and so 12300, while 2540 becomes 2500. Below the
    // threshold, values round to whole Hz, so 80.4 becomes 80.
    if (v > kKiloThreshold)
        return roundToDecimals(v / 1000.0, 1) * 1000.0;
    return roundToDecimals(v, 0);
}

double FrequencyParameter::normalisedToValue(float n) const
{
    n = applySkew(n);
    if (n <= 0.0f)
        return min;
    if (n >= 1.0f)
        return max;
    // For example, with min 10 and max 1000, n 0.5 gives exp((ln 10 + ln 1000) / 2) = 100 Hz.
    return std::exp(lnMin + (lnMax - lnMin) * (double) n);
}

float FrequencyParameter::valueToNormalised(double v) const
{
    v = juce::jlimit(min, max, v);
    const double span = lnMax - lnMin;
    // A range where min equals max has no span, so it maps to 0.
    const float x = span != 0.0 ? (float) ((std::log(v) - lnMin) / span) : 0.0f;
    return applyInverseSkew(x);
}

juce::String FrequencyParameter::formatFrequency(double v, bool kilo) const
{
    if (v <= min && minText.isNotEmpty())
        return minText;
    if (v >= max && maxText.isNotEmpty())
        return maxText;
    if (v > kKiloThreshold)
    {
        const double kHz = roundToDecimals(v / 1000.0, 1);
        // The kilo form gives "12.3"; otherwise the same rounding is shown in Hz, "12300".
        return kilo ? NumberText::formatFixed(kHz, 1) : NumberText::formatInt(std::floor(kHz * 1000.0 + 0.5));
    }
    return NumberText::formatInt(std::floor(v + 0.5));
}

juce::String FrequencyParameter::valueToText(double v) const { return formatFrequency(v, false); }

juce::String FrequencyParameter::valueToTextWithUnit(double v) const
{
    if (unit.isEmpty())
        return formatFrequency(v, true);
    if ((v <= min && minText.isNotEmpty()) || (v >= max && maxText.isNotEmpty()))
        return v <= min && minText.isNotEmpty() ? minText : maxText;
    // For example, 2600 reads "2.6 kHz" and 2500 reads "2500 Hz".
    return formatFrequency(v, true) + (v > kKiloThreshold ? " kHz" : " Hz");
}

bool FrequencyParameter::textToValue(const juce::String& text, double& out) const
{
    return parseFrequencyText(text, out, false);
}

bool FrequencyParameter::textWithUnitToValue(const juce::String& text, double& out) const
{
    return parseFrequencyText(text, out, true);
}

bool FrequencyParameter::parseFrequencyText(const juce::String& text, double& out, bool implicitKilo) const
{
    // When parsing fails, out keeps the current value.
    out = getValue();
    double number = 0.0;
    if (NumberText::readLeadingNumber(text, number, true))
    {
        double result = number;
        // A "k" anywhere in the text scales the number, so both "1.5k" and "1.5 kHz" give 1500.
        if (text.containsIgnoreCase("k"))
            result = number * 1000.0;
        else if (implicitKilo && number < min && number * 1000.0 >= min && number * 1000.0 <= max)
            result = number * 1000.0;
        // A result that overflows to a non-finite value is refused.
        if (! std::isfinite(result))
            return false;
        out = result;
        return true;
    }
    if (minText.isNotEmpty() && text.equalsIgnoreCase(minText))
    {
        out = min;
        return true;
    }
    if (maxText.isNotEmpty() && text.equalsIgnoreCase(maxText))
    {
        out = max;
        return true;
    }
    return false;
}
} // namespace orv
