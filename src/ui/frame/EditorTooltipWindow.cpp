#include "ui/frame/EditorTooltipWindow.h"

namespace orv
{
juce::String EditorTooltipWindow::getTipFor(juce::Component& component)
{
    return isEnabled() ? juce::TooltipWindow::getTipFor(component) : juce::String();
}

void EditorTooltipWindow::enablementChanged()
{
    if (! isEnabled())
        hideTip();
}
} // namespace orv
