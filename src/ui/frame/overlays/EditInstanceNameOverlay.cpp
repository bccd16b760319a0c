#include "ui/frame/overlays/EditInstanceNameOverlay.h"

#include "processor/OrvanelAudioProcessor.h"
#include "processor/ProcessorInstanceRegistry.h"

#include <mutex>

namespace orv
{
EditInstanceNameOverlay::EditInstanceNameOverlay(const juce::String& titleText, OrvanelAudioProcessor* p)
    : TextEntryOverlay(titleText, { "Rename this specific plugin instance.", "Instance name:", "Rename Instance", {} }),
      processor(p)
{
    // The check runs at once: a notifying setText would re-apply this text from a later message
    // and undo whatever was typed before that message arrived.
    if (processor != nullptr)
        instanceNameEditor.setText(processor->getInstanceName(), false);
    textEditorTextChanged(instanceNameEditor);
}

EditInstanceNameOverlay::~EditInstanceNameOverlay() = default;

bool EditInstanceNameOverlay::isFreeInstanceName(const juce::String& name)
{
    auto& registry = ProcessorInstanceRegistry::get();
    std::lock_guard<RecursivePiMutex> guard(registry.getLock());
    for (auto* instance : registry.getInstances())
        if (instance->getInstanceName() == name)
            return false;
    return true;
}

bool EditInstanceNameOverlay::acceptsName(const juce::String& trimmedName) const
{
    return isFreeInstanceName(trimmedName);
}

void EditInstanceNameOverlay::confirm()
{
    confirmed = true;
    instanceName = instanceNameEditor.getText().trim();
    sendActionMessage("editInstanceNamerOverlay_rename");
    sendChangeMessage();
}
} // namespace orv
