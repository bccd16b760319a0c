#pragma once

#include "ui/controls/BetterTextEditor.h"
#include "ui/frame/overlays/WindowOverlay.h"

namespace orv
{
// A dialog that asks for one name: a line of introduction, a labelled name field, a confirm and a
// cancel button. The confirm button and the return key accept only a trimmed, non-empty name the
// dialog's own rule allows, so the keyboard never lets through what the button would refuse.
class TextEntryOverlay : public WindowOverlay, public juce::ChangeListener, public juce::TextEditor::Listener
{
public:
    struct Texts
    {
        juce::String intro;
        juce::String fieldLabel;
        juce::String confirmButton;
        juce::String fieldComponentName;
    };

    TextEntryOverlay(const juce::String& title, const Texts& texts);
    ~TextEntryOverlay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    juce::Component* getInitialFocus() override { return &nameEditor; }
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    BetterTextEditor nameEditor;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton{ "Cancel" };
    bool confirmed = false;

protected:
    // Whether this trimmed, non-empty name may be confirmed.
    virtual bool acceptsName(const juce::String& trimmedName) const = 0;
    // Records the confirmed name and sends the dialog's action, then asks to be closed.
    virtual void confirm() = 0;

    void applySize();

    juce::String introText;
    juce::String fieldLabel;
};
} // namespace orv
