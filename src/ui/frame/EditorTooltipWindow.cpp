#include "ui/frame/EditorTooltipWindow.h"

namespace orv
{
juce::String EditorTooltipWindow::getTipFor(juce::Component& component)
{
    return isEnabled() ? juce::TooltipWindow::getTipFor(component) : juce::String();
}

void EditorTooltipWindow::enablementChanged()
{
    // The framework's window looks at the pointer again: a tip may be due where it rests.
    juce::TooltipWindow::enablementChanged();
    if (! isEnabled())
        hideTip();
}
} // namespace orv
