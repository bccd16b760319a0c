#include "ui/frame/overlays/AddUserPresetOverlay.h"

#include "params/ParamController.h"
#include "ui/frame/overlays/PresetNameRules.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
AddUserPresetOverlay::AddUserPresetOverlay(const juce::String& titleText, ParamController* controller)
    : WindowOverlay(titleText), paramController(controller)
{
    PresetNameRules::restrictInput(presetNameEditor);
    presetNameEditor.setWantsKeyboardFocus(true);
    presetNameEditor.addListener(this);
    presetNameEditor.setLookAndFeel(&overlayLookAndFeel);
    addAndMakeVisible(presetNameEditor);

    for (auto* button : { &createButton, &cancelButton })
    {
        button->addListener(this);
        button->setLookAndFeel(&overlayLookAndFeel);
        addAndMakeVisible(*button);
    }
    // An empty name field: nothing to create yet.
    createButton.setEnabled(false);
    applySize();
}

AddUserPresetOverlay::~AddUserPresetOverlay()
{
    presetNameEditor.removeListener(this);
    presetNameEditor.setLookAndFeel(nullptr);
    createButton.setLookAndFeel(nullptr);
    cancelButton.setLookAndFeel(nullptr);
}

void AddUserPresetOverlay::applySize() { setSize((int) (360.5f * scale), (int) (140.5f * scale)); }

void AddUserPresetOverlay::setScale(float newScale)
{
    WindowOverlay::setScale(newScale);
    applySize();
}

void AddUserPresetOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    presetNameEditor.setBounds(w - margin - (int) (232.5f * s), (int) (66.5f * s), (int) (230.5f * s),
                               (int) (20.5f * s));
    const int createWidth = (int) (120.5f * s);
    const int y = h - (int) (13.5f * s) - (int) (25.5f * s);
    createButton.setBounds(w - margin - createWidth, y, createWidth, (int) (26.5f * s));
    const int cancelWidth = (int) (80.5f * s);
    cancelButton.setBounds(createButton.getX() - (int) (2.5f * s) - cancelWidth, y, cancelWidth, (int) (26.5f * s));
    overlayLookAndFeel.scale = s;
    presetNameEditor.applyFontToAllText(EmbeddedFonts::getRegularFont(14.0f * s));
}

void AddUserPresetOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    drawTitle(g, "You are about to create a new global user preset.", margin, (int) (30.5f * scale),
              getWidth() - (int) (30.5f * scale), juce::Colour(0xff000000u));
    drawShadowedText(g, "New preset name:", margin, (int) (67.5f * scale), (int) (110.5f * scale),
                     (int) (21.5f * scale), false, juce::Justification::centredLeft, true, juce::Colour(0xff000000u),
                     14.0f * scale);
}

void AddUserPresetOverlay::confirm()
{
    confirmed = true;
    presetName = presetNameEditor.getText().trim();
    sendActionMessage(actionPrefix + "add");
    sendChangeMessage();
}

void AddUserPresetOverlay::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton)
        sendChangeMessage();
    else if (button == &createButton)
        confirm();
}

void AddUserPresetOverlay::textEditorTextChanged(juce::TextEditor& editor)
{
    const auto t = editor.getText().trim();
    if (t.isEmpty())
        createButton.setEnabled(false);
    else
        createButton.setEnabled(paramController == nullptr || ! paramController->presetNameExists(t, true));
}

void AddUserPresetOverlay::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Return is the confirm button's shortcut and obeys the same name rules: a name that is
    // empty, blank or taken never slips through by keyboard.
    if (editor.getText().trim().isEmpty() || ! createButton.isEnabled())
        return;
    confirm();
}
} // namespace orv
