// LEARN and the learn-target menu: which instances learn, stopping them all, and the learned
// curve with the range it covers.

#include "ui/smartops/SmartActionComponent.h"

#include <mutex>

#include "analysis/juce/LearnController.h"
#include "analysis/juce/LearnControllerRegistry.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
// LEARN has three states: during file analysis it cancels the analysis, while learning it stops
// every registered instance and takes the new curve, otherwise it starts learning here and on the
// chosen instances. Alt passes thisInstanceOnly to startLearning.
void SmartActionComponent::learnClicked(const juce::ModifierKeys& modifiers)
{
    LearnController& controller = *learnController;
    // While an audio file is analysed, LEARN is the button that stops the analysis.
    const bool analysing = controller.getFileAnalysisProgress() != -1 && ! controller.hasFileAnalysisEnded();
    if (analysing)
    {
        controller.cancelFileAnalysis();
    }
    else if (controller.isLearning())
    {
        {
            // Every learning instance is stopped, not only the chosen targets. The registry lock
            // is held across the loop and released before the curve refresh below.
            LearnControllerRegistry& registry = LearnControllerRegistry::get();
            std::lock_guard<RecursivePiMutex> guard(registry.getLock());
            for (LearnController* other : registry.getControllers())
                if (other->isLearning())
                    other->stopLearning();
        }
        // A silent capture leaves the previous curve and range knobs as they were.
        if (controller.hasLearnedInput() && ! learnedInputIsSilent())
        {
            refreshLearnedCurve();
            if (selectedOperation != -1)
                saveStateAndRequestOperation();
        }
    }
    else
    {
        const bool thisInstanceOnly = modifiers.isAltDown();
        LearnControllerRegistry& registry = LearnControllerRegistry::get();
        if (learnAllInstances)
        {
            std::lock_guard<RecursivePiMutex> guard(registry.getLock());
            for (LearnController* other : registry.getControllers())
                other->startLearning(thisInstanceOnly);
        }
        else
        {
            controller.startLearning(thisInstanceOnly);
            if (! learnTargetInstances.isEmpty())
            {
                std::lock_guard<RecursivePiMutex> guard(registry.getLock());
                // This controller was started above, so it is skipped; targets match by exact,
                // case-sensitive name.
                for (LearnController* other : registry.getControllers())
                    if (other != learnController
                        && learnTargetInstances.contains(other->getOwner().getInstanceName(), false))
                        other->startLearning(thisInstanceOnly);
            }
        }
        plot.setVisible(true);
        for (juce::ToggleButton* toggle : targetToggles)
        {
            toggle->setEnabled(false);
            toggle->setVisible(false);
        }
    }
    repaint();
}

// Item ids are firstLearnTargetItem plus the index into others; chooseLearnTarget reads the list
// again to map them back.
juce::PopupMenu SmartActionComponent::buildLearnTargetMenu()
{
    const juce::StringArray others = learnController->getOtherInstanceNames();
    // A selection equal to the full list in the same order becomes all-mode; with no other
    // instances and no selection both are empty and equal, so all-mode is set too.
    if (others == learnTargetInstances)
        learnAllInstances = true;

    juce::PopupMenu menu;
    menu.setLookAndFeel(&panelLookAndFeel);
    menu.addSectionHeader("Trigger LEARN for plugin instances:");
    menu.addItem(learnThisInstanceItem, learnController->getOwner().getInstanceName() + " (this plugin)", false, true);
    for (int i = 0; i < others.size(); ++i)
        menu.addItem(firstLearnTargetItem + i, others[i], true,
                     learnAllInstances || learnTargetInstances.contains(others[i], false));
    menu.addSeparator();
    menu.addItem(learnAllItem, "Select All", true, learnAllInstances);
    return menu;
}

void SmartActionComponent::chooseLearnTarget(int result)
{
    if (result == learnAllItem)
    {
        learnAllInstances = true;
        return;
    }
    if (result < firstLearnTargetItem)
        return;
    // Picking one instance leaves all-mode and toggles that name in the explicit list, which still
    // holds its earlier contents.
    learnAllInstances = false;
    // The list may have changed while the menu was open.
    const juce::String name = learnController->getOtherInstanceNames()[result - firstLearnTargetItem];
    const int found = learnTargetInstances.indexOf(name, false);
    if (found >= 0)
        learnTargetInstances.remove(found);
    else
        learnTargetInstances.add(name);
}

// Shows the learned curve and moves the FROM and TO knobs to the estimated range. The knobs change
// without notification, so callers post any new request themselves, as learnClicked does.
void SmartActionComponent::refreshLearnedCurve()
{
    learnController->getLearnedInputCurve(inputCurve.data());
    inputLayer.setData(curveFrequencies.data(), inputCurve.data(), int(inputCurve.size()), 0, false);
    inputLayer.setVisible(true);

    // Start values, kept if the estimate does not change them; each end is then clamped to its own
    // parameter's range.
    double low = 10.0, high = 60000.0;
    learnController->estimateLearnedInputLimits(low, high);
    low = juce::jlimit(fromFreqParameter.getMin(), fromFreqParameter.getMax(), low);
    high = juce::jlimit(toFreqParameter.getMin(), toFreqParameter.getMax(), high);

    // The sliders run in normalised positions, so the Hz values are converted before snapping.
    const double lowPosition = double(fromFreqParameter.valueToNormalised(low));
    const double highPosition = double(toFreqParameter.valueToNormalised(high));
    fromSlider.setValue(fromSlider.snapValue(lowPosition, juce::Slider::notDragging), juce::dontSendNotification);
    toSlider.setValue(toSlider.snapValue(highPosition, juce::Slider::notDragging), juce::dontSendNotification);
    // Alt-double-click returns each knob to the learned position.
    fromSlider.setDoubleClickReturnValue(true, lowPosition, juce::ModifierKeys::altModifier);
    toSlider.setDoubleClickReturnValue(true, highPosition, juce::ModifierKeys::altModifier);
}
} // namespace orv
