#include "processor/OrvanelAudioProcessor.h"

namespace orv
{
using Adapter = OrvanelAudioProcessor::OrvanelAudioProcessorParameter;

Adapter::OrvanelAudioProcessorParameter(OrvanelAudioProcessor& processor, int index)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(processor.getParamManager().getParameter(index).getId()),
                                          processor.getParamManager().getParameter(index).getDisplayName()),
      owner(processor),
      parameterIndex(index)
{
}

Parameter& Adapter::resolve() const { return owner.getParamManager().getParameter(parameterIndex); }

float Adapter::getValue() const { return resolve().getNormalisedValue(); }

void Adapter::setValue(float newValue)
{
    // Hosts write from the audio thread too: only the parameter's own atomics are touched, no
    // lock and no undo entry. The engine and the window pick the change up from their bits;
    // the host bit stays clear, as the host already knows the value. The window learns with its
    // bit that the host wrote it: a host's automation must not reshape the window at its pace.
    resolve().setNormalisedValue(juce::jlimit(0.0f, 1.0f, newValue), false,
                                 ChangeFlags::engineAndWindow | ChangeFlags::fromHost);
    owner.getWindowWake().wake();
}

float Adapter::getDefaultValue() const
{
    const Parameter& p = resolve();
    return p.valueToNormalised(p.getDefault());
}

juce::String Adapter::getName(int) const { return resolve().getDisplayName(); }

juce::String Adapter::getLabel() const { return resolve().getUnit(); }

int Adapter::getNumSteps() const
{
    return isDiscrete() ? resolve().getNumSteps() : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool Adapter::isDiscrete() const { return resolve().getNumSteps() != 0; }

bool Adapter::isBoolean() const { return resolve().getNumSteps() == 2; }

juce::String Adapter::getText(float normalisedValue, int) const
{
    return resolve().getTextForNormalised(normalisedValue);
}

float Adapter::getValueForText(const juce::String& text) const
{
    float normalised = 0.0f;
    return resolve().textToNormalised(text, normalised) ? normalised : -1.0f;
}

bool Adapter::isOrientationInverted() const { return (resolve().getFlags() & ParamFlags::inverted) != 0; }

bool Adapter::isAutomatable() const { return (resolve().getFlags() & ParamFlags::notAutomatable) == 0; }

bool Adapter::isMetaParameter() const { return (resolve().getFlags() & ParamFlags::meta) != 0; }

juce::String Adapter::getCurrentValueAsText() const { return resolve().getText(); }

juce::StringArray Adapter::getAllValueStrings() const
{
    const Parameter& p = resolve();
    juce::StringArray texts;
    if (p.getNumSteps() == 0)
        return texts;
    for (int v = p.getIntMin(); v <= p.getIntMax(); ++v)
        texts.add(p.valueToText((double) v));
    return texts;
}
} // namespace orv
