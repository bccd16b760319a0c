/*
 * A toggle button whose popup-menu releases call its RCListeners instead of toggling; all other
 * clicks go to the base button.
 */
#include "ui/controls/ContextComboButton.h"

namespace orv
{
ContextComboButton::ContextComboButton() = default;

ContextComboButton::ContextComboButton(const juce::String& name) : juce::ToggleButton(name) {}

ContextComboButton::~ContextComboButton() = default;

void ContextComboButton::mouseDown(const juce::MouseEvent& e)
{
    // Swallowing the popup press keeps the base button from entering its pressed state.
    if (e.mods.isPopupMenu())
        return;
    juce::ToggleButton::mouseDown(e);
}

void ContextComboButton::mouseUp(const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        juce::ToggleButton::mouseUp(e);
        return;
    }
    // The menu replaces the click: the toggle state stays.
    rcListeners.call(*this, [this](RCListener& l) { l.contextButtonRightClicked(this); });
}
} // namespace orv
