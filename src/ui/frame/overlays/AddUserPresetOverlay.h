#pragma once

#include "ui/frame/overlays/TextEntryOverlay.h"

namespace orv
{
class ParamController;

// Asks for the name of a new global user preset. Confirming only records the trimmed name and
// sends "<prefix>add": the editor does the saving while the dialog is still there to be read.
class AddUserPresetOverlay : public TextEntryOverlay
{
public:
    AddUserPresetOverlay(const juce::String& title, ParamController* paramController);
    ~AddUserPresetOverlay() override;

    BetterTextEditor& presetNameEditor = nameEditor;
    juce::TextButton& createButton = confirmButton;
    juce::String presetName;
    juce::String actionPrefix{ "addUserPresetOverlay_" };
    ParamController* paramController = nullptr;

protected:
    AddUserPresetOverlay(const juce::String& title, ParamController* paramController, const juce::String& intro,
                         const juce::String& confirmText);

    bool acceptsName(const juce::String& trimmedName) const override;
    void confirm() override;
};
} // namespace orv
