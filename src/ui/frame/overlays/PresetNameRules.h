#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
class ParamController;

// The rules every preset or instance name typed in a dialog, or carried in by a pasted state
// text, has to follow: at most 32 characters from a small set that keeps quotes, angle brackets
// and ampersands (and with them any XML trouble) out of the settings file and the share code.
struct PresetNameRules
{
    static constexpr int kMaxLength = 32;
    static const char* const kAllowedCharacters;

    // Gives a name field the length limit and the character set.
    static void restrictInput(juce::TextEditor& editor);

    static bool hasOnlyAllowedCharacters(const juce::String& name);

    // Whether a name from outside the dialogs (a pasted text) may become a new user preset:
    // trimmed it is not empty, it keeps to the limits, and no preset has it in any letter case.
    static bool isUsableNewPresetName(ParamController& controller, const juce::String& name);
};
} // namespace orv
