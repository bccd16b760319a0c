#pragma once

#include "ui/lookandfeel/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orv
{
// The header's preset box: a plain click opens the preset list, a popup-menu click the preset
// management menu. The chosen item goes to the function the owner installs, with the box's parent.
class PresetComboBox : public juce::ComboBox
{
public:
    enum MenuItem
    {
        resetToOriginal = 1,
        saveAsNewUserPreset = 2,
        overwriteUserPreset = 3,
        deleteUserPreset = 4,
        copyState = 5,
        pasteState = 6,
        shareState = 7,
        saveAsDefault = 8,
        revertDefault = 9,
        noticeItem = 10 // never enabled: it only tells
    };

    explicit PresetComboBox(const juce::String& name = {});
    ~PresetComboBox() override;

    void mouseDown(const juce::MouseEvent&) override;
    void showPopup() override;
    void resized() override;
    virtual void setScale(float newScale);

    // The function that receives the chosen item id (0 when the menu was dismissed) and the box's
    // parent, typically a static member of the owner; the parent is null when it is not of that
    // type or has gone by the time the menu closes.
    template <typename ComponentType> void setMenuResultFunction(void (*function)(int, ComponentType*))
    {
        makeMenuCallback = [function](juce::Component* parent) {
            return juce::ModalCallbackFunction::forComponent(function, dynamic_cast<ComponentType*>(parent));
        };
    }
    // The management menu for the current flags.
    juce::PopupMenu createManagementMenu();
    // The box's text for a name with a mark after it (" (modified)"). The label squashes a long
    // text and then cuts its end, which would take the mark away first; a name too long to show
    // with the mark is cut here instead, with "...", and the whole mark follows it.
    juce::String textWithMark(const juce::String& name, const juce::String& mark);

    // Called before the preset list or the management menu opens: the owner brings the items up
    // to date with what other instances may have changed meanwhile.
    std::function<void()> onBeforeShowing;

    LookAndFeelContextMenu contextMenuLookAndFeel;
    bool canReset = false;
    bool userSlotSelected = false;
    bool canDeleteUserPreset = false;
    // The product has user slots at all (the owner's record; the menu offers saving regardless).
    bool hasUserSlots = false;
    bool canRevertDefault = false;
    // Plain words heading the management menu while what plays is no saved preset any more
    // (another instance deleted or changed it); empty otherwise.
    juce::String notice;
    float scale = 1.0f;

private:
    std::function<juce::ModalComponentManager::Callback*(juce::Component*)> makeMenuCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetComboBox)
};
} // namespace orv
