/*
 * Gives the text-entry dialog the preset rules: a name is refused when a preset already has it,
 * and confirming stores the trimmed text and announces it with the action prefix plus "add".
 */
#include "ui/frame/overlays/AddUserPresetOverlay.h"

#include "params/ParamController.h"

namespace orv
{
AddUserPresetOverlay::AddUserPresetOverlay(const juce::String& titleText, ParamController* controller)
    : AddUserPresetOverlay(titleText, controller, "You are about to create a new global user preset.", "Create preset")
{
}

AddUserPresetOverlay::AddUserPresetOverlay(const juce::String& titleText, ParamController* controller,
                                           const juce::String& intro, const juce::String& confirmText)
    : TextEntryOverlay(titleText, { intro, "New preset name:", confirmText, "presetNameEditor" }),
      paramController(controller)
{
}

AddUserPresetOverlay::~AddUserPresetOverlay() = default;

bool AddUserPresetOverlay::acceptsName(const juce::String& trimmedName) const
{
    // With no controller, every name is accepted.
    return paramController == nullptr || ! paramController->presetNameExists(trimmedName, true);
}

void AddUserPresetOverlay::confirm()
{
    confirmed = true;
    // Stored before either message is sent, so any listener that reads presetName finds the
    // trimmed text.
    presetName = presetNameEditor.getText().trim();
    sendActionMessage(actionPrefix + "add");
    sendChangeMessage();
}
} // namespace orv
