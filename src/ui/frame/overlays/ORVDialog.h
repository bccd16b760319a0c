#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/LookAndFeelOverlay.h"

namespace orv
{
class WindowOverlay;

// The window a dialog overlay floats in over the plug-in window: a title bar with only a close
// button, no resizing, no task-bar entry. It owns the overlay it shows.
class ORVDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dialogClosed(ORVDialog* dialog) = 0;
    };

    ORVDialog(const juce::String& title);
    ~ORVDialog() override;

    void addListener(Listener* listener) { listeners.addIfNotAlreadyThere(listener); }
    void removeListener(Listener* listener) { listeners.removeAllInstancesOf(listener); }

    // Title-bar height and the look's scale follow the UI scale; nothing happens when the
    // scale is already in place.
    void setScale(float newScale);
    float getScale() const { return lookAndFeel.scale; }

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    // Escape closes the dialog as its close button does, once the key is let go.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void activeWindowStatusChanged() override;
    // The window passes the focus it is given on to its overlay's first field.
    void focusGained(FocusChangeType cause) override;

    LookAndFeelOverlay lookAndFeel;

private:
    juce::Array<Listener*> listeners;
    bool closeOnEscapeRelease = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ORVDialog)
};
} // namespace orv
