/*
 * Keeps a list of right-click listeners of its own and splits clicks three ways: left clicks
 * record their modifiers and then go through the normal TextButton path, right clicks walk the
 * list from its end, and clicks with neither button pressed are dropped.
 */
#include "ui/smartops/LearnButton.h"

namespace orv
{
LearnButton::~LearnButton() { listeners.clear(); }

void LearnButton::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void LearnButton::removeListener(Listener* listener) { listeners.removeFirstMatchingValue(listener); }

void LearnButton::internalClickCallback(const juce::ModifierKeys& modifiers)
{
    if (modifiers.isLeftButtonDown())
    {
        clickModifiers = modifiers;
        juce::TextButton::internalClickCallback(modifiers);
        return;
    }
    if (! modifiers.isRightButtonDown())
        return;

    // A listener may delete the button or change the list while it is being told.
    juce::Component::SafePointer<LearnButton> alive(this);
    for (int i = listeners.size() - 1; i >= 0;)
    {
        listeners.getUnchecked(i)->learnButtonRightClicked(this);
        if (alive == nullptr || i == 0 || listeners.isEmpty())
            return;
        // Clamps the index to the list's current size, because a listener may have removed entries
        // during its call.
        i = juce::jmin(i - 1, listeners.size() - 1);
    }
}
} // namespace orv
