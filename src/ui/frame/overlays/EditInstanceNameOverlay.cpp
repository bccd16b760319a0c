#include "ui/frame/overlays/EditInstanceNameOverlay.h"

#include "processor/OrvanelAudioProcessor.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "ui/frame/overlays/PresetNameRules.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <mutex>

namespace orv
{
EditInstanceNameOverlay::EditInstanceNameOverlay(const juce::String& titleText, OrvanelAudioProcessor* p)
    : WindowOverlay(titleText), processor(p)
{
    PresetNameRules::restrictInput(instanceNameEditor);
    instanceNameEditor.setWantsKeyboardFocus(true);
    instanceNameEditor.addListener(this);
    instanceNameEditor.setLookAndFeel(&overlayLookAndFeel);
    addAndMakeVisible(instanceNameEditor);
    for (auto* button : { &renameButton, &cancelButton })
    {
        button->addListener(this);
        button->setLookAndFeel(&overlayLookAndFeel);
        addAndMakeVisible(*button);
    }
    renameButton.setEnabled(false);
    setSize((int) (360.5f * scale), (int) (140.5f * scale));
    // The check runs at once: a notifying setText would re-apply this text from a later message
    // and undo whatever was typed before that message arrived.
    if (processor != nullptr)
        instanceNameEditor.setText(processor->getInstanceName(), false);
    textEditorTextChanged(instanceNameEditor);
}

EditInstanceNameOverlay::~EditInstanceNameOverlay()
{
    instanceNameEditor.removeListener(this);
    instanceNameEditor.setLookAndFeel(nullptr);
    renameButton.setLookAndFeel(nullptr);
    cancelButton.setLookAndFeel(nullptr);
}

void EditInstanceNameOverlay::setScale(float newScale)
{
    WindowOverlay::setScale(newScale);
    setSize((int) (360.5f * newScale), (int) (140.5f * newScale));
}

void EditInstanceNameOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    instanceNameEditor.setBounds(w - margin - (int) (232.5f * s), (int) (66.5f * s), (int) (230.5f * s),
                                 (int) (20.5f * s));
    const int renameWidth = (int) (120.5f * s);
    const int y = h - (int) (13.5f * s) - (int) (25.5f * s);
    renameButton.setBounds(w - margin - renameWidth, y, renameWidth, (int) (26.5f * s));
    const int cancelWidth = (int) (80.5f * s);
    cancelButton.setBounds(renameButton.getX() - (int) (2.5f * s) - cancelWidth, y, cancelWidth, (int) (26.5f * s));
    overlayLookAndFeel.scale = s;
    instanceNameEditor.applyFontToAllText(EmbeddedFonts::getRegularFont(14.0f * s));
}

void EditInstanceNameOverlay::paint(juce::Graphics& g)
{
    paintWindowBackground(g, title);
    drawTitle(g, "Rename this specific plugin instance.", margin, (int) (30.5f * scale),
              getWidth() - (int) (30.5f * scale), juce::Colour(0xff000000u));
    drawShadowedText(g, "Instance name:", margin, (int) (67.5f * scale), (int) (110.5f * scale), (int) (21.5f * scale),
                     false, juce::Justification::centredLeft, true, juce::Colour(0xff000000u), 14.0f * scale);
}

bool EditInstanceNameOverlay::isFreeInstanceName(const juce::String& name)
{
    auto& registry = ProcessorInstanceRegistry::get();
    std::lock_guard<RecursivePiMutex> guard(registry.getLock());
    for (auto* instance : registry.getInstances())
        if (instance->getInstanceName() == name)
            return false;
    return true;
}

void EditInstanceNameOverlay::textEditorTextChanged(juce::TextEditor& editor)
{
    // A name of blanks only is no name; the check uses the name as it will be applied.
    const auto t = editor.getText().trim();
    renameButton.setEnabled(t.isNotEmpty() && isFreeInstanceName(t));
}

void EditInstanceNameOverlay::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (editor.getText().trim().isEmpty() || ! renameButton.isEnabled())
        return;
    rename();
}

void EditInstanceNameOverlay::buttonClicked(juce::Button* button)
{
    if (button == &renameButton)
        rename();
    else if (button == &cancelButton)
        sendChangeMessage();
}

void EditInstanceNameOverlay::rename()
{
    confirmed = true;
    instanceName = instanceNameEditor.getText().trim();
    sendActionMessage("editInstanceNamerOverlay_rename");
    sendChangeMessage();
}
} // namespace orv
