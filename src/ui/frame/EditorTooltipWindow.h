#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The window's tooltip window, which can be switched off. The framework's own keeps its timer
// running and shows tips whatever its enabled state: this one finds no tip for any control while
// it is disabled, and hides the tip on the screen as it is disabled. The help layer relies on it:
// its bubbles replace the tooltips while it is open.
class EditorTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;

    juce::String getTipFor(juce::Component& component) override;
    void enablementChanged() override;
};
} // namespace orv
