/*
 * Keeps the name limits in one place, so dialog fields and pasted names are held to the same
 * length and character set.
 */
#include "ui/frame/overlays/PresetNameRules.h"

#include "params/ParamController.h"

namespace orv
{
const char* const PresetNameRules::kAllowedCharacters =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";

void PresetNameRules::restrictInput(juce::TextEditor& editor)
{
    editor.setInputRestrictions(kMaxLength, kAllowedCharacters);
}

bool PresetNameRules::hasOnlyAllowedCharacters(const juce::String& name)
{
    return name.containsOnly(kAllowedCharacters);
}

bool PresetNameRules::isUsableNewPresetName(ParamController& controller, const juce::String& name)
{
    const auto trimmed = name.trim();
    // The length and character tests run on the untrimmed name, so surrounding spaces count toward
    // the 32-character limit.
    return trimmed.isNotEmpty() && name.length() <= kMaxLength && hasOnlyAllowedCharacters(name)
           && ! controller.presetNameExists(trimmed, true);
}
} // namespace orv
