#include "ui/frame/overlays/OverwriteUserPresetOverlay.h"

#include "params/ParamController.h"

#include <mutex>

namespace orv
{
OverwriteUserPresetOverlay::OverwriteUserPresetOverlay(ParamController* controller)
    : AddUserPresetOverlay("OVERWRITE USER PRESET", controller, "You are about to overwrite the user preset.",
                           "Overwrite preset")
{
    actionPrefix = "overwriteUserPresetOverlay_";

    const auto name = currentPresetName();
    presetName = name;
    confirmed = false;
    presetNameEditor.setText(name, false);
    createButton.setEnabled(true);
}

OverwriteUserPresetOverlay::~OverwriteUserPresetOverlay() = default;

juce::String OverwriteUserPresetOverlay::currentPresetName() const
{
    if (paramController == nullptr)
        return {};
    std::lock_guard<RecursivePiMutex> guard(paramController->lock);
    return paramController->getPresetName(paramController->getManager().currentPreset);
}

bool OverwriteUserPresetOverlay::acceptsName(const juce::String& trimmedName) const
{
    // Its own name, exactly as it is, may stay; any other taken name, or its own in another
    // letter case, may not.
    return paramController == nullptr || ! paramController->presetNameExists(trimmedName, true)
           || trimmedName == currentPresetName();
}
} // namespace orv
