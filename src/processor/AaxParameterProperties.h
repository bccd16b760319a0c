#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orv
{
// What an AAX host is told about one host parameter of a processor.
struct AaxParameterProperties
{
    static constexpr int kMaxSteps = 2048;
    static constexpr int kOrientationReversed = 0x13;
    static constexpr int kDisplayDigits = 3;

    juce::String identifier;
    juce::String name;
    juce::String shortName;
    float defaultValue = 0.0f;
    bool automatable = true;
    int numSteps = kMaxSteps;
    bool discrete = false;
    int orientation = 0;
    bool linearTaper = true;
    int displayDigits = kDisplayDigits;

    // The processor's bypass parameter becomes the host's master bypass; every other one is
    // known by its position. steppedAsContinuous is the old behaviour some projects need.
    static AaxParameterProperties describe(const juce::AudioProcessor& processor, int position,
                                           bool steppedAsContinuous);
};
} // namespace orv
