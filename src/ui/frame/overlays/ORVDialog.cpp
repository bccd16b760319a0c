#include "ui/frame/overlays/ORVDialog.h"

#include "ui/frame/overlays/WindowOverlay.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
ORVDialog::ORVDialog(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colour(0xffeeeeeeu), juce::DocumentWindow::closeButton, true)
{
    setResizable(false, false);
    // The framework's own default scale would leave a first setScale(1) with nothing to do.
    lookAndFeel.scale = 0.0f;
}

ORVDialog::~ORVDialog()
{
    // Menus opened from the overlay may draw with its looks.
    juce::PopupMenu::dismissAllActiveMenus();
}

void ORVDialog::setScale(float newScale)
{
    if (lookAndFeel.scale == newScale)
        return;
    lookAndFeel.scale = newScale;
    setTitleBarHeight(truncatedPx(30.5f, newScale));
    resized();
    repaint(getTitleBarArea());
    resized();
}

int ORVDialog::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

bool ORVDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        // A window closed while the key is still down never hears it let go, and the framework
        // then takes Escape as held for good: every button with Escape as its shortcut (an alert's
        // Cancel) would swallow all typing in its window. Closed on the release, the key's state
        // is whole again. A key press that was never a key held down closes at once.
        if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::escapeKey))
            closeOnEscapeRelease = true;
        else
            closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed(key);
}

bool ORVDialog::keyStateChanged(bool isKeyDown)
{
    if (closeOnEscapeRelease && ! juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::escapeKey))
    {
        closeOnEscapeRelease = false;
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyStateChanged(isKeyDown);
}

void ORVDialog::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // The release goes elsewhere once the window has lost the keyboard: Escape still closes it.
    if (closeOnEscapeRelease && ! isActiveWindow())
    {
        closeOnEscapeRelease = false;
        // Not from within the framework's round of the windows' activity.
        juce::MessageManager::callAsync([self = juce::WeakReference<ORVDialog>(this)] {
            if (self != nullptr)
                self->closeButtonPressed();
        });
    }
}

void ORVDialog::focusGained(FocusChangeType)
{
    // A window manager may focus the window some time after it was shown; whenever the window
    // itself has the focus, typing belongs in the overlay's field.
    auto* overlay = dynamic_cast<WindowOverlay*>(getContentComponent());
    auto* first = overlay != nullptr ? overlay->getInitialFocus() : nullptr;
    if (first == nullptr || ! first->isShowing())
        return;
    first->grabKeyboardFocus();
    // A name already there (the preset being overwritten, the instance being renamed) is
    // selected, so typing replaces it and Return keeps it.
    if (auto* field = dynamic_cast<juce::TextEditor*>(first))
        field->selectAll();
}

void ORVDialog::closeButtonPressed()
{
    // A listener may delete this window: stop as soon as it is gone.
    juce::WeakReference<ORVDialog> self(this);
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin(i, listeners.size() - 1);
        if (i < 0)
            break;
        listeners.getUnchecked(i)->dialogClosed(this);
        if (self == nullptr)
            return;
    }
}
} // namespace orv
