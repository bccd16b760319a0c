#pragma once

#include "ui/controls/BetterTextEditor.h"
#include "ui/frame/overlays/WindowOverlay.h"
#include "ui/lookandfeel/LfTextEditor.h"

namespace orv
{
// Shows the current state as a one-line code to copy or mail, optionally carrying a preset
// name the receiving plug-in creates a user preset from when the code is pasted.
class SharePresetOverlay : public WindowOverlay, public juce::TextEditor::Listener
{
public:
    // The code taken now; later changes of the state do not reach it.
    explicit SharePresetOverlay(const juce::String& stateText);
    ~SharePresetOverlay() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void setScale(float newScale) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { sendChangeMessage(); }
    juce::Component* getInitialFocus() override { return &nameEditor; }

    // The code with the typed name as its first attribute, or without one when the name field is
    // empty; applied to its own result it gives the same text.
    juce::String updateShareCode() const;
    // The mail draft that carries the code.
    juce::URL makeMailUrl() const;

    LfTextEditor codeLookAndFeel;
    juce::TextButton copyButton{ "Copy to Clipboard" };
    juce::TextButton emailButton{ "Share via e-mail" };
    juce::TextEditor codeBox;
    BetterTextEditor nameEditor;
    juce::String shareCode;

private:
    void applySize();
};
} // namespace orv
