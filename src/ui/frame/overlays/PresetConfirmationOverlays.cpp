/*
 * Defines four fixed dialogs on top of ConfirmationOverlay; each picks a title, button text,
 * action and Layout and supplies its message.
 */
#include "ui/frame/overlays/PresetConfirmationOverlays.h"

namespace orv
{
namespace
{
// Sets only the size, the button placement and the message width; scaledBaseline and
// buttonsFollowScale keep their default of true.
ConfirmationOverlay::Layout layoutOf(float width, float height, bool wideButtons, bool fullWidthMessage)
{
    ConfirmationOverlay::Layout layout;
    layout.widthFactor = width;
    layout.heightFactor = height;
    layout.wideButtons = wideButtons;
    layout.fullWidthMessage = fullWidthMessage;
    return layout;
}
} // namespace

OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay()
    : ConfirmationOverlay("OVERWRITE DEFAULT PRESET", "Yes, overwrite", "overwriteDefaultPresetOverlay_overwrite", true,
                          layoutOf(330.5f, 140.5f, true, false), 360.5f)
{
}

juce::String OverwriteDefaultPresetOverlay::getMessage() const
{
    return "You are about to overwrite the default preset. Are you sure?\n(the default present can be reset to "
           "factory any time).";
}

CannotCreatePresetOverlay::CannotCreatePresetOverlay()
    : ConfirmationOverlay("ALL USER PRESET SLOTS IN USE", "Ok", {}, false, layoutOf(320.5f, 110.5f, false, true),
                          320.5f)
{
}

juce::String CannotCreatePresetOverlay::getMessage() const
{
    return "All available preset slots are already in use. You'll have to delete at least one preset before "
           "creating a new one.";
}

DeleteUserPresetOverlay::DeleteUserPresetOverlay()
    : ConfirmationOverlay(
        "DELETE USER PRESET", "Yes, Delete", "deleteUserPresetOverlay_delete", true,
        [] {
            auto layout = layoutOf(320.5f, 110.5f, false, false);
            // Only this dialog keeps its message baseline at a fixed 30 pixels.
            layout.scaledBaseline = false;
            return layout;
        }(),
        320.5f)
{
}

juce::String DeleteUserPresetOverlay::getMessage() const
{
    // presetName has to be set before the dialog is painted, or the question shows empty quotes.
    return "You are about to delete \"" + presetName + "\", are you sure?";
}

RevertDefaultPresetOverlay::RevertDefaultPresetOverlay()
    : ConfirmationOverlay("REVERT DEFAULT PRESET", "Yes, Delete", "revertDefaultPresetOverlay_revert", true,
                          layoutOf(360.5f, 140.5f, false, true), 360.5f)
{
}

juce::String RevertDefaultPresetOverlay::getMessage() const
{
    return "You are about to revert your default preset back to the factory setting, are you sure?";
}
} // namespace orv
