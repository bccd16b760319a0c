#include "ui/controls/PresetComboBox.h"

namespace orv
{
PresetComboBox::PresetComboBox(const juce::String& name) : juce::ComboBox(name) {}

PresetComboBox::~PresetComboBox() = default;

juce::PopupMenu PresetComboBox::createManagementMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&contextMenuLookAndFeel);
    menu.addItem(resetToOriginal, "Reset to Original State", canReset);
    menu.addSeparator();
    // Saving, the default state and the clipboard are always on offer: a fresh install has no
    // user preset yet and must be able to save its first one. A full set of user slots is
    // answered by the dialog that item opens.
    menu.addItem(saveAsNewUserPreset, "Save As New Global User Preset...", true);
    menu.addItem(overwriteUserPreset, "Overwrite/Rename Selected User Preset...", userSlotSelected);
    menu.addItem(deleteUserPreset, "Delete Selected User Preset", canDeleteUserPreset);
    menu.addSeparator();
    menu.addItem(saveAsDefault, "Save As Default State", true);
    menu.addItem(revertDefault, "Revert Default State To Factory Setting", canRevertDefault);
    menu.addSeparator();
    menu.addItem(copyState, "Copy State (Cmd+C)", true);
    menu.addItem(pasteState, "Paste State (Cmd+V)", true);
    menu.addItem(shareState, "Share State...", true);
    return menu;
}

void PresetComboBox::mouseDown(const juce::MouseEvent& e)
{
    juce::ComboBox::mouseDown(e);
    // A popup-menu click as the platform defines it: the right button everywhere, and ctrl-click
    // on macOS only (ctrl is the command key elsewhere).
    if (! isEnabled() || ! e.mods.isPopupMenu())
        return;
    auto menu = createManagementMenu();
    auto options = juce::PopupMenu::Options().withTargetComponent(this);
    if (makeMenuCallback)
        menu.showMenuAsync(options, makeMenuCallback(getParentComponent()));
    else
        menu.showMenuAsync(options);
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    contextMenuLookAndFeel.scale = scale;
}

void PresetComboBox::setScale(float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    resized();
}
} // namespace orv
