#pragma once

#include "ui/frame/overlays/TextEntryOverlay.h"

namespace orv
{
class OrvanelAudioProcessor;

// Renames this plug-in instance. The name must differ from every live instance's name; the
// confirmed, trimmed name goes with "editInstanceNamerOverlay_rename" to the editor, which
// renames the processor.
class EditInstanceNameOverlay : public TextEntryOverlay
{
public:
    EditInstanceNameOverlay(const juce::String& title, OrvanelAudioProcessor* processor);
    ~EditInstanceNameOverlay() override;

    // Whether no live instance has this name (case matters).
    static bool isFreeInstanceName(const juce::String& name);

    BetterTextEditor& instanceNameEditor = nameEditor;
    juce::TextButton& renameButton = confirmButton;
    // The trimmed name confirmed by the user, read by the editor's action handler.
    juce::String instanceName;
    OrvanelAudioProcessor* processor = nullptr;

protected:
    bool acceptsName(const juce::String& trimmedName) const override;
    void confirm() override;
};
} // namespace orv
