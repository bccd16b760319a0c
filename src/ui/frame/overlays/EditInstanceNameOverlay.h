#pragma once

#include "ui/controls/BetterTextEditor.h"
#include "ui/frame/overlays/WindowOverlay.h"

namespace orv
{
class OrvanelAudioProcessor;

// Renames this plug-in instance. The name must differ from every live instance's name; the
// confirmed, trimmed name goes with "editInstanceNamerOverlay_rename" to the editor, which
// renames the processor.
class EditInstanceNameOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    EditInstanceNameOverlay(const juce::String& title, OrvanelAudioProcessor* processor);
    ~EditInstanceNameOverlay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    // Whether no live instance has this name (case matters).
    static bool isFreeInstanceName(const juce::String& name);

    BetterTextEditor instanceNameEditor;
    juce::TextButton renameButton{ "Rename Instance" };
    juce::TextButton cancelButton{ "Cancel" };
    bool confirmed = false;
    // The trimmed name confirmed by the user, read by the editor's action handler.
    juce::String instanceName;
    OrvanelAudioProcessor* processor = nullptr;

private:
    void rename();
};
} // namespace orv
