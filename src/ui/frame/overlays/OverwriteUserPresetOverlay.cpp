#include "ui/frame/overlays/OverwriteUserPresetOverlay.h"

#include "params/ParamController.h"

#include <mutex>

namespace orv
{
OverwriteUserPresetOverlay::OverwriteUserPresetOverlay(ParamController* controller)
    : AddUserPresetOverlay("OVERWRITE USER PRESET", controller)
{
    actionPrefix = "overwriteUserPresetOverlay_";
    createButton.setButtonText("Overwrite preset");
    applySize();

    const auto name = currentPresetName();
    createButton.setEnabled(false);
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

void OverwriteUserPresetOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    drawTitle(g, "You are about to overwrite the user preset.", contentOrigin.x,
              contentOrigin.y + (int) (30.5f * scale), getWidth() - (int) (30.5f * scale), juce::Colour(0xff000000u));
    drawShadowedText(g, "New preset name:", contentOrigin.x, contentOrigin.y + (int) (67.5f * scale),
                     (int) (110.5f * scale), (int) (21.5f * scale), false, juce::Justification::centredLeft, true,
                     juce::Colour(0xff000000u), 14.0f * scale);
}

void OverwriteUserPresetOverlay::textEditorTextChanged(juce::TextEditor& editor)
{
    const auto t = editor.getText().trim();
    if (t.isEmpty())
    {
        createButton.setEnabled(false);
        return;
    }
    if (paramController == nullptr || ! paramController->presetNameExists(t, true))
    {
        createButton.setEnabled(true);
        return;
    }
    // Its own name, exactly as it is, may stay; any other taken name, or its own in another
    // letter case, may not.
    createButton.setEnabled(t == currentPresetName());
}
} // namespace orv
