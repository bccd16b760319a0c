#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// A text button whose right click goes to listeners of its own instead of clicking: the panel's
// LEARN and learn-target buttons must never start learning or open a menu on a right click.
class LearnButton : public juce::TextButton
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void learnButtonRightClicked(LearnButton* button) = 0;
    };

    LearnButton() = default;
    ~LearnButton() override;

    using juce::Button::addListener;
    using juce::Button::removeListener;
    // Appends the listener unless it is already there.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // Left clicks behave as usual, right clicks go to the right-click listeners (last added
    // first), and clicks without a mouse button (keyboard, programmatic) do nothing.
    void internalClickCallback(const juce::ModifierKeys& modifiers) override;

    juce::Array<Listener*> listeners;
    // The modifiers of the last click passed on, read by the click's listeners (Alt on LEARN).
    juce::ModifierKeys clickModifiers;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LearnButton)
};
} // namespace orv
