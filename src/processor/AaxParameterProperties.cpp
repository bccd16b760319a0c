/*
 * Fills an AaxParameterProperties from one processor parameter chosen by position; an out-of-range
 * position returns the struct's defaults.
 */
#include "processor/AaxParameterProperties.h"

namespace orv
{
AaxParameterProperties AaxParameterProperties::describe(const juce::AudioProcessor& processor, int position,
                                                        bool steppedAsContinuous)
{
    AaxParameterProperties d;
    const auto& parameters = processor.getParameters();
    if (position < 0 || position >= parameters.size())
        return d;
    const juce::AudioProcessorParameter& p = *parameters[position];

    // Other identifiers are the position in decimal, so parameter 3 is "3"; names are cut to 31
    // and 4 characters, and steps are capped at kMaxSteps.
    d.identifier = &p == processor.getBypassParameter() ? juce::String("MasterBypassID") : juce::String(position);
    d.name = p.getName(31);
    d.shortName = p.getName(4);
    d.defaultValue = p.getDefaultValue();
    d.automatable = p.isAutomatable();
    d.numSteps = juce::jmin(p.getNumSteps(), kMaxSteps);
    d.discrete = p.isDiscrete() && ! steppedAsContinuous;
    d.orientation = p.isOrientationInverted() ? kOrientationReversed : 0;
    return d;
}
} // namespace orv
