#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
class OrvanelAudioProcessor;
class ParamController;

// The whole state as one line of text (the clipboard and the share code) and back. Text that
// comes back is from outside the plug-in: it is read only through the controller's checked
// reader and applied only when it is a state of this product.
struct StateText
{
    static constexpr const char* kPresetNameAttribute = "_preset_name";

    // One empty element named after the product, its attributes the current state; no header,
    // no line break.
    static juce::String make(ParamController& controller);

    // Applies a state text: the values it names change (one undo step), the host hears of it,
    // and a preset name it carries becomes a new user preset when it keeps to the name rules
    // and a user slot is free. Anything else changes nothing. Returns whether it was applied.
    static bool apply(OrvanelAudioProcessor& processor, const juce::String& text);
};
} // namespace orv
