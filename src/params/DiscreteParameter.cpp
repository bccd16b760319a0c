/*
 * An integer-valued parameter whose text is either a rounded whole number or one label from a
 * choice list indexed from min. Text is read back by taking a leading number and then matching the
 * labels, and a matching label overrides the number.
 */
#include "params/DiscreteParameter.h"

#include "params/NumberText.h"

#include <cmath>

namespace orv
{
DiscreteParameter::DiscreteParameter(const juce::String& name, const juce::String& displayName,
                                     const juce::String& unit, int min, int max, int defaultValue,
                                     const juce::String& choiceText, uint32_t flags)
    : Parameter(name, displayName, unit, 0, choiceText, flags, (double) min, (double) max, (double) defaultValue)
{
    typeName = "DiscreteParameter";
    // The choices list alone labels a discrete parameter.
    minText.clear();
    maxText.clear();
    centreText.clear();
}

// Counts every integer from min to max inclusive: min 0, max 4 gives 5 steps.
int DiscreteParameter::getNumSteps() const { return (int) std::floor(max - min + 1.0); }

void DiscreteParameter::setMinMax(double newMin, double newMax) { Parameter::setMinMax(newMin, newMax); }

juce::String DiscreteParameter::valueToText(double v) const
{
    if (choices.isEmpty())
    {
        if (v <= min && minText.isNotEmpty())
            return minText;
        if (v >= max && maxText.isNotEmpty())
            return maxText;
        // Without labels the value is rounded half up, so 2.5 shows as "3".
        return NumberText::formatInt(std::floor(v + 0.5));
    }
    // Rounds to the nearest index from min: with min 0, v 2.4 picks choices[2]; an index outside
    // the list yields an empty string.
    const double i = std::floor(v - min + 0.5);
    if (i >= 0.0 && i < (double) choices.size())
        return choices[(int) i];
    return {};
}

bool DiscreteParameter::textToValue(const juce::String& text, double& out) const
{
    // A failed read leaves the current value in out.
    out = getValue();
    bool ok = false;
    double number = 0.0;
    if (NumberText::readLeadingNumber(text, number, false))
    {
        out = number;
        ok = true;
    }
    else if (minText.isNotEmpty() && text.equalsIgnoreCase(minText))
    {
        out = min;
        ok = true;
    }
    else if (maxText.isNotEmpty() && text.equalsIgnoreCase(maxText))
    {
        out = max;
        ok = true;
    }
    // A label wins over a number: choices such as "1|2|4|8" are read as indices.
    for (int i = 0; i < choices.size(); ++i)
    {
        // Labels match case-insensitively, and when two labels are equal the later one wins
        // because the loop keeps going.
        if (text.equalsIgnoreCase(choices[i]))
        {
            out = min + i;
            ok = true;
        }
    }
    return ok;
}
} // namespace orv
