#pragma once

// The framework's own file chooser as the real services open it: found on the virtual display and
// driven with the display's keyboard, as a user drives it.
#include "ui/DesktopEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
// The chooser now on the screen, once its window has the keyboard; nullptr when none opened
// within the time (or the desktop's own dialog did).
inline juce::FileChooserDialogBox* waitForChooser()
{
    juce::FileChooserDialogBox* dialog = nullptr;
    const bool focused = pumpUntil(
        [&] {
            dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
            return dialog != nullptr && dialog->getPeer() != nullptr && dialog->getPeer()->isFocused();
        },
        3000);
    // The display's notice that the window has the focus follows a moment later; keys typed
    // before the window has taken it up would race it. On the virtual display (no window
    // manager) the first keys typed within a moment of the chooser taking the focus do not reach
    // it (after a second or more they do): a Shift press, which types nothing, goes first.
    if (focused)
    {
        pumpUntil([] { return false; }, 200);
        typeOnDesktop("Shift_L");
        pumpBriefly();
    }
    return dialog;
}

inline juce::FileBrowserComponent* chooserBrowser(juce::Component& parent)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*>(&parent))
        return browser;
    for (auto* child : parent.getChildren())
        if (auto* browser = chooserBrowser(*child))
            return browser;
    return nullptr;
}

// The chooser's name field.
inline juce::TextEditor* chooserNameField(juce::Component& dialog)
{
    if (auto* browser = chooserBrowser(dialog))
        for (auto* child : browser->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*>(child); field != nullptr && ! field->isReadOnly())
                return field;
    return nullptr;
}

// The button of a component (a dialog, a message box) with the given text.
inline juce::Button* buttonCalled(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* button = buttonCalled(*child, text))
            return button;
    }
    return nullptr;
}

// Text typed on the display's keyboard, key by key, to the window that has the input focus.
inline bool typeTextOnDesktop(const juce::String& text)
{
    juce::StringArray keys;
    for (const auto c : text)
    {
        if (c == '~')
            keys.add("asciitilde");
        else if (c == '/')
            keys.add("slash");
        else if (c == '.')
            keys.add("period");
        else if (c == ' ')
            keys.add("space");
        else
            keys.add(juce::String::charToString(c));
    }
    return typeOnDesktop(keys.joinIntoString(" "));
}
} // namespace orvtest
