// The operation menu, the request the controls give, and APPLY and CANCEL.
//
// A result the learn thread computes for a choice the user has left behind must never land:
// APPLY, CANCEL and a change of operation move the learn controller's generation on before they
// touch the parameters, which drops a waiting job, ends a running fit, and makes a finished one
// that has not yet taken the parameter controller's lock give up.

#include "ui/smartops/SmartActionComponent.h"

#include <mutex>

#include "analysis/juce/LearnController.h"
#include "params/ParamController.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
juce::PopupMenu SmartActionComponent::buildOperationMenu()
{
    operationNames = learnController->getOperationNames();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&panelLookAndFeel);
    menu.addItem(noOperationItem, "None", true, false);
    menu.addSeparator();

    const bool hasReference = learnController->hasReference();
    auto addOperation = [&](juce::PopupMenu& into, int i, const juce::String& text) {
        const bool enabled = ! learnController->operationRequiresReference(i) || hasReference;
        into.addItem(firstOperationItem + i, enabled ? text : text + " (reference required)", enabled,
                     selectedOperation == i);
    };
    auto groupOf = [](const juce::String& name) {
        return name.contains(" > ") ? name.upToFirstOccurrenceOf(" > ", false, false) : juce::String();
    };

    for (int i = 0; i < operationNames.size();)
    {
        const juce::String name = operationNames[i];
        if (name.isEmpty())
        {
            menu.addSeparator();
            ++i;
            continue;
        }
        if (! name.contains(" > "))
        {
            addOperation(menu, i, name);
            ++i;
            continue;
        }
        const juce::String group = groupOf(name);
        juce::PopupMenu sub;
        sub.setLookAndFeel(&panelLookAndFeel);
        int last = i;
        for (; last < operationNames.size() && operationNames[last].isNotEmpty()
               && groupOf(operationNames[last]) == group;
             ++last)
            addOperation(sub, last, operationNames[last].fromFirstOccurrenceOf(" > ", false, false));
        const bool enabled = ! learnController->operationRequiresReference(last - 1) || hasReference;
        menu.addSubMenu(group, sub, enabled);
        i = last;
    }
    return menu;
}

void SmartActionComponent::chooseOperation(int result)
{
    // Whatever the learn thread is still doing for the previous choice is of no use now.
    learnController->advanceGeneration();
    if (result == noOperationItem)
    {
        selectedOperation = -1;
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &fromSlider, &toSlider, &amountSlider, &fromLabel, &toLabel, &rangeLabel, &matchLoudnessButton })
            c->setVisible(false);
        setButtonTextIfChanged(operationButton, "None");
        bandsLabel.setVisible(false);
        bandsMarker.setVisible(false);
        applyButton.setEnabled(false);
        for (juce::ToggleButton* toggle : targetToggles)
        {
            toggle->setEnabled(false);
            toggle->setVisible(false);
        }
    }
    else
    {
        selectedOperation = result - firstOperationItem;
        setButtonTextIfChanged(operationButton, operationNames[selectedOperation]);
    }
    // Back to the opening values, so parameters only the previous operation touched lose them.
    paramController->applyStateWithUndo(openingState);
    saveStateAndRequestOperation();
    statusLabel.setText({}, juce::dontSendNotification);
    detailLabel.setText({}, juce::dontSendNotification);
}

OperationRequest SmartActionComponent::buildRequest() const
{
    OperationRequest request;
    request[OperationRequest::lowestHz] = knobValue(fromSlider);
    request[OperationRequest::highestHz] = knobValue(toSlider);
    request[OperationRequest::amount] = knobValue(amountSlider) / 100.0;
    request[OperationRequest::matchLoudness] = matchLoudnessButton.getToggleState() ? 1.0 : 0.0;
    OperationControlMask mask;
    learnController->getOperationControlMask(selectedOperation, mask);
    for (int k = 0; k < targetToggles.size() && OperationRequest::firstBand + k < OperationRequest::kFields; ++k)
    {
        const int field = OperationRequest::firstBand + k;
        request[field] = mask[field] && targetToggles.getUnchecked(k)->getToggleState() ? 1.0 : 0.0;
    }
    return request;
}

void SmartActionComponent::saveStateAndRequestOperation()
{
    juce::StringPairArray& settings = learnController->getOperationSettings();
    settings.set("selectedOperation", juce::String(selectedOperation));
    settings.set("OP_PARAM_LOWEST_FREQ", SmartActionRules::formatStoredNumber(knobValue(fromSlider)));
    settings.set("OP_PARAM_HIGHEST_FREQ", SmartActionRules::formatStoredNumber(knobValue(toSlider)));
    settings.set("OP_PARAM_AMOUNT", SmartActionRules::formatStoredNumber(knobValue(amountSlider)));
    settings.set("OP_PARAM_MATCH_LOUDNESS", matchLoudnessButton.getToggleState() ? "1" : "0");
    for (int k = 0; k < targetToggles.size(); ++k)
        settings.set("OP_PARAM_TARGET_" + juce::String(k), targetToggles.getUnchecked(k)->getToggleState() ? "1" : "0");

    if (selectedOperation == -1)
        return;
    if (learnController->operationRequiresReference(selectedOperation) && ! learnController->hasReference())
        return;
    learnController->postOperation(selectedOperation, buildRequest());
}

void SmartActionComponent::applyOperation()
{
    // A result still on its way is not the preview the user saw: APPLY waits for it (the
    // refresh keeps the button disabled meanwhile).
    if (learnController->isBusy())
        return;
    learnController->advanceGeneration();
    {
        // One lock for the whole exchange, so nothing lands between the capture and the end.
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        PresetRecord preview(paramController->getManager().getNumParameters());
        paramController->captureState(preview);
        paramController->undoEnabled = false;
        paramController->applyStateWithUndo(openingState);
        paramController->undoEnabled = true;
        paramController->applyStateWithUndo(preview);
    }
    tellListenersClosed();
}

void SmartActionComponent::cancelOperation()
{
    // Cancelling always works, also while an operation runs: its result is dropped.
    learnController->advanceGeneration();
    {
        std::lock_guard<RecursivePiMutex> guard(paramController->lock);
        paramController->undoEnabled = false;
        paramController->applyStateWithUndo(openingState);
        paramController->undoEnabled = true;
    }
    tellListenersClosed();
}

void SmartActionComponent::tellListenersClosed()
{
    // Before the listeners run: one of them may delete the panel.
    ++sessionCount;
    juce::Component::SafePointer<SmartActionComponent> alive(this);
    for (int i = listeners.size() - 1; i >= 0;)
    {
        listeners.getUnchecked(i)->smartActionPanelClosed(this);
        if (alive == nullptr || i == 0 || listeners.isEmpty())
            return;
        i = juce::jmin(i - 1, listeners.size() - 1);
    }
}
} // namespace orv
