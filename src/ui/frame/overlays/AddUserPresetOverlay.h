#pragma once

#include "ui/controls/BetterTextEditor.h"
#include "ui/frame/overlays/WindowOverlay.h"

namespace orv
{
class ParamController;

// Asks for the name of a new global user preset. Confirming only records the trimmed name and
// sends "<prefix>add": the editor does the saving while the dialog is still there to be read.
class AddUserPresetOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    AddUserPresetOverlay(const juce::String& title, ParamController* paramController);
    ~AddUserPresetOverlay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    BetterTextEditor presetNameEditor{ "presetNameEditor" };
    juce::TextButton createButton{ "Create preset" };
    juce::TextButton cancelButton{ "Cancel" };
    juce::String presetName;
    bool confirmed = false;
    juce::String actionPrefix{ "addUserPresetOverlay_" };
    ParamController* paramController = nullptr;

protected:
    // Records the name and asks the editor to act, then to close the dialog.
    void confirm();
    void applySize();
};
} // namespace orv
