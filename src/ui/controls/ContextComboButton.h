#pragma once

#include "ui/controls/ListenerWalk.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A toggle button that also reports popup-menu clicks (the right button; on macOS also ctrl) to
// its listeners instead of toggling.
class ContextComboButton : public juce::ToggleButton
{
public:
    class RCListener
    {
    public:
        virtual ~RCListener() = default;
        virtual void contextButtonRightClicked(ContextComboButton* button) = 0;
    };

    ContextComboButton();
    explicit ContextComboButton(const juce::String& name);
    ~ContextComboButton() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    void addRCListener(RCListener* listener) { rcListeners.add(listener); }
    void removeRCListener(RCListener* listener) { rcListeners.remove(listener); }

private:
    ControlListenerList<RCListener> rcListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ContextComboButton)
};
} // namespace orv
