// The header's behaviour of the editor base: buttons, preset box, keys, the two menus, the
// dialogs they open, the actions that overlays send and the state clipboard.
#include "ui/frame/OrvanelEditor.h"

#include "ui/frame/StateText.h"
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/frame/overlays/AddUserPresetOverlay.h"
#include "ui/frame/overlays/EditInstanceNameOverlay.h"
#include "ui/frame/overlays/OverwriteUserPresetOverlay.h"
#include "ui/frame/overlays/PresetConfirmationOverlays.h"
#include "ui/frame/overlays/SharePresetOverlay.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/frame/settings/SettingsOverlay.h"

#include <mutex>

namespace orv
{
namespace
{
// These are the ids of the items buildContextMenu adds itself; menuItemChosen handles them in the
// same switch as the PresetComboBox ids, so their values must differ from all of those.
enum MenuId
{
    kScale100 = 20,
    kScale125 = 21,
    kScale150 = 22,
    kInstanceName = 99
};

// Takes a plain value, not a normalised one: it goes through the parameter's own valueToNormalised
// mapping first, so callers pass 1.0 or 0.0 for switches and the whole sensitivity number as it
// is.
void setPreference(Parameter& p, double value)
{
    // Forced, with every consumer's bit, so each open window re-applies it on its next tick.
    p.setNormalisedValue(p.valueToNormalised(value), true, 0xffff);
}

// Why a preset operation wrote nothing to the settings file, as the user reads it.
juce::String presetFileFailureReason(ParamController& controller)
{
    // The checks run in this order and the first that holds decides the text, so a damaged file is
    // reported even when it is also busy; when none holds, a plain write failure with the file's
    // path is assumed.
    if (controller.presetFileDamaged())
        return "The settings file is damaged, so nothing was written to it; it is left as it is:\n"
               + controller.getConfFile().getFullPathName();
    if (controller.presetFileBusy())
        return "The settings are busy: another program that shares them held them for too long, "
               "so nothing was written. Try again in a moment.";
    if (controller.presetChangedElsewhere())
        return "The preset was changed in another instance or program since this one listed it, "
               "so nothing was written. The preset list now shows the presets as they are saved.";
    return "The settings file could not be written:\n" + controller.getConfFile().getFullPathName()
           + "\n\nCheck that its folder exists and that you may write to it.";
}

// A preset operation that could not reach the settings file changed nothing; the user must hear
// so, or they would trust a preset that is not there.
void reportPresetFileFailure(juce::Component* window, ParamController& controller, const juce::String& title,
                             const juce::String& what)
{
    // The caller's sentence comes first, then a blank line, then the reason, e.g. "The default
    // state was not saved." followed by the busy text.
    PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                                what + "\n\n" + presetFileFailureReason(controller), window, nullptr);
}

juce::String quoted(const juce::String& name) { return "\"" + name + "\""; }
} // namespace

// The button is looked up in two tables of controller members first; the first matching entry
// handles the click and returns, and only buttons found in neither table reach the if chain for
// the product page, help and settings.
void OrvanelEditor::buttonClicked(juce::Button* button)
{
    auto& controller = *paramController;
    auto& p = orvanelProcessor;

    using Step = bool (ParamController::*)();
    const std::pair<juce::Button*, Step> steps[] = { { &undoButton, &ParamController::undo },
                                                     { &redoButton, &ParamController::redo },
                                                     { &presetUpButton, &ParamController::selectPreviousPreset },
                                                     { &presetDownButton, &ParamController::selectNextPreset } };
    for (const auto& step : steps)
    {
        if (button != step.first)
            continue;
        // Nothing to undo, no further preset: the host hears nothing.
        if ((controller.*(step.second))())
        {
            p.sendChangedParametersToHost();
            p.notifyHostOfStateChange();
        }
        return;
    }

    using Switch = void (ParamController::*)();
    // These members return nothing, so the changed parameters are sent after every click, with no
    // check of whether anything changed.
    const std::pair<juce::Button*, Switch> switches[] = { { &stateAButton, &ParamController::switchToB },
                                                          { &stateBButton, &ParamController::switchToA },
                                                          { &copyAToBButton, &ParamController::copyAToB },
                                                          { &copyBToAButton, &ParamController::copyBToA } };
    for (const auto& entry : switches)
    {
        if (button != entry.first)
            continue;
        // A and B are states inside one program: the values change, the host's program does not.
        (controller.*(entry.second))();
        p.sendChangedParametersToHost();
        return;
    }

    if (button == &productPageButton)
    {
        openProductPage();
    }
    else if (button == &helpButton)
    {
        // Off means the help overlay is to close: it is removed and nothing else happens.
        if (! helpButton.getToggleState())
        {
            removeHelpOverlay();
            return;
        }
        auto layer = createHelpLayer();
        if (layer == nullptr)
        {
            // No layer could be made, so the button is switched back off without a notification,
            // which keeps this handler from being entered again for the reset.
            helpButton.setToggleState(false, juce::dontSendNotification);
            return;
        }
        // The raw pointer is taken before the move, since layer is empty afterwards; it is used to
        // add the listener and raise the layer.
        auto* raw = layer.get();
        setHelpOverlay(std::move(layer));
        raw->addActionListener(this);
        raw->toFront(false);
    }
    else if (button == &settingsButton)
    {
        openSettingsPage();
    }
}

// The default help layer; buttonClicked also copes with a null result by switching the help button
// back off.
std::unique_ptr<AbstractOverlay> OrvanelEditor::createHelpLayer() { return std::make_unique<DynamicHelpOverlay>(); }

void OrvanelEditor::openSettingsPage()
{
    // Built anew each time, so it always opens on the current values.
    showOverlayDialog(SettingsOverlay::createFor(*this).release());
}

// Returns false when the open overlay is not the settings page, so actionListenerCallback ignores
// a changeSettings_ action from anything else; otherwise every control is copied, though each
// action reads just one field.
bool OrvanelEditor::readSettingsPage(WindowOverlay& overlay, SettingsPageValues& values)
{
    auto* page = dynamic_cast<SettingsOverlay*>(&overlay);
    if (page == nullptr)
        return false;
    values.scale125 = page->scale125Toggle.getToggleState();
    values.scale150 = page->scale150Toggle.getToggleState();
    values.frameRate = page->frameRateSlider.getValue();
    values.linearDrag = page->linearDragToggle.getToggleState();
    values.mouseButtonToggle = page->mouseButtonToggle.getToggleState();
    values.mouseSensitivity = page->dragSensitivitySlider.getValue();
    values.checkForUpdate = page->autoCheckToggle.getToggleState();
    values.highestQuality = page->highestQualityToggle.getToggleState();
    return true;
}

void OrvanelEditor::comboBoxChanged(juce::ComboBox* box)
{
    // Id 0 means no item is selected, so it is ignored; other ids are the preset index plus one,
    // e.g. id 3 selects preset 2.
    if (box != &presetBox || presetBox.getSelectedId() == 0)
        return;
    paramController->selectPreset(presetBox.getSelectedId() - 1);
    orvanelProcessor.sendChangedParametersToHost();
    orvanelProcessor.notifyHostOfStateChange();
}

bool OrvanelEditor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    wakeFrameClock();
    // Only Cmd (Ctrl outside macOS) with C or V is taken; returning false leaves any other key for
    // other listeners.
    if (! key.getModifiers().isCommandDown())
        return false;
    const int code = key.getKeyCode();
    if (code == 'C' || code == 'c')
    {
        copyStateToClipboard();
        return true;
    }
    if (code == 'V' || code == 'v')
    {
        pasteStateFromClipboard();
        return true;
    }
    return false;
}

//==============================================================================
juce::PopupMenu OrvanelEditor::buildContextMenu(const juce::PopupMenu& productItems)
{
    // Starts from a copy of the product's items and appends the scale, instance and state
    // sections; the editor's context-menu look and feel is set on it.
    juce::PopupMenu menu(productItems);
    menu.setLookAndFeel(&lookAndFeelContextMenu);
    menu.addSectionHeader("User Interface Scale");
    // Each tick compares guiScale exactly with the same float literal that menuItemChosen passes
    // to setGuiScale, so a scale set to any other value ticks no item.
    menu.addItem(kScale100, "100%", true, guiScale == 1.0f);
    menu.addItem(kScale125, "125%", true, guiScale == 1.25f);
    menu.addItem(kScale150, "150%", true, guiScale == 1.5f);
    menu.addSeparator();
    menu.addItem(kInstanceName, "Instance: " + orvanelProcessor.getInstanceName());
    menu.addSeparator();
    menu.addItem(PresetComboBox::copyState, "Copy State (Cmd+C)");
    menu.addItem(PresetComboBox::pasteState, "Paste State (Cmd+V)");
    menu.addItem(PresetComboBox::shareState, "Share State...");
    return menu;
}

void OrvanelEditor::showContextMenu(const juce::MouseEvent& event, juce::PopupMenu& productItems)
{
    auto menu = buildContextMenu(productItems);
    // The mouse-down point is taken in the editor's own coordinates and turned into a screen
    // point; a zero-sized target area opens the menu at that point.
    const auto at = event.getEventRelativeTo(this).getMouseDownPosition();
    const auto onScreen = localPointToGlobal(at);
    // The callback is bound to this editor as a component, so JUCE drops it if the editor is
    // deleted before the menu closes.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({ onScreen.x, onScreen.y, 0, 0 }),
                       juce::ModalCallbackFunction::forComponent(&OrvanelEditor::menuResultCallback,
                                                                 static_cast<juce::Component*>(this)));
}

void OrvanelEditor::menuItemChosen(int id)
{
    auto& controller = *paramController;
    // Reads the current preset index and its name under the controller's lock, so both belong to
    // the same preset even if another thread changes the selection.
    auto currentPreset = [&controller](juce::String& name) {
        std::lock_guard<RecursivePiMutex> guard(controller.lock);
        const int index = controller.getManager().currentPreset;
        name = controller.getPresetName(index);
        return index;
    };

    switch (id)
    {
        case PresetComboBox::resetToOriginal:
            controller.revertToOriginalState();
            orvanelProcessor.sendChangedParametersToHost();
            orvanelProcessor.notifyHostOfStateChange();
            break;
        case PresetComboBox::saveAsNewUserPreset:
            // With no free user slot the naming dialog is not offered at all; the add action
            // checks again, since slots can run out while the dialog is open.
            if (controller.getManager().findFreeUserSlot(OrvanelAudioProcessor::kSettingsFileName) == -1)
                showOverlayDialog(new CannotCreatePresetOverlay());
            else
                showOverlayDialog(new AddUserPresetOverlay("CREATE USER PRESET", paramController));
            break;
        case PresetComboBox::overwriteUserPreset:
            showOverlayDialog(new OverwriteUserPresetOverlay(paramController));
            break;
        case PresetComboBox::deleteUserPreset:
        {
            // The dialog is given the preset's index and name as they are now and starts
            // unconfirmed; the delete action itself later reads the current preset again.
            auto* overlay = new DeleteUserPresetOverlay();
            overlay->presetIndex = currentPreset(overlay->presetName);
            overlay->confirmed = false;
            showOverlayDialog(overlay);
            break;
        }
        case PresetComboBox::copyState: copyStateToClipboard(); break;
        case PresetComboBox::pasteState: pasteStateFromClipboard(); break;
        // The share text is made once, when the dialog opens, so it shows the state of that
        // moment.
        case PresetComboBox::shareState: showOverlayDialog(new SharePresetOverlay(StateText::make(controller))); break;
        case PresetComboBox::saveAsDefault: showOverlayDialog(new OverwriteDefaultPresetOverlay()); break;
        case PresetComboBox::revertDefault: showOverlayDialog(new RevertDefaultPresetOverlay()); break;
        case kScale100: setGuiScale(1.0f); break;
        case kScale125: setGuiScale(1.25f); break;
        case kScale150: setGuiScale(1.5f); break;
        case kInstanceName: showOverlayDialog(new EditInstanceNameOverlay("RENAME INSTANCE", &orvanelProcessor)); break;
        default: break;
    }
}

//==============================================================================
void OrvanelEditor::copyStateToClipboard()
{
    PlatformServices::get().copyTextToClipboard(StateText::make(*paramController));
}

// The result of the apply is dropped: clipboard text that is not a state of this product changes
// nothing and gives no message.
void OrvanelEditor::pasteStateFromClipboard() { applyStateText(PlatformServices::get().getTextFromClipboard()); }

void OrvanelEditor::applyStateText(const juce::String& text) { StateText::apply(orvanelProcessor, text); }

//==============================================================================
void OrvanelEditor::actionListenerCallback(const juce::String& action)
{
    // Dialogs and banners change settings the frames read (mouse settings, scale, presets).
    wakeFrameClock();
    auto& controller = *paramController;
    auto& p = orvanelProcessor;
    // A dialog overlay counts only while dialog is set; otherwise open stays null, the settings
    // actions return and each dynamic_cast below yields null.
    auto* open = dialog != nullptr ? dialogOverlay : nullptr;

    // The settings actions share a prefix: the page is read once, then the exact action name picks
    // the single value applied; an unknown name reads the page and changes nothing.
    if (action.startsWith("changeSettings_"))
    {
        SettingsPageValues page;
        if (open == nullptr || ! readSettingsPage(*open, page))
            return;
        auto& globals = p.getGlobalParams();

        // 125% wins when both toggles are on; with neither, the scale falls back to 100%.
        if (action == "changeSettings_scale")
            setGuiScale(page.scale125 ? 1.25f : (page.scale150 ? 1.5f : 1.0f));
        else if (action == "changeSettings_framerate")
        {
            // Truncated toward zero, negatives as 0, then kept to what the clock can do.
            const double rate = page.frameRate;
            // For example, 59.7 gives 59; -3 or NaN gives 0 and then 5; 250 gives 100. The cap of
            // one million keeps the double within range of the unsigned cast.
            const unsigned int whole = rate > 0.0 ? (unsigned int) juce::jmin(rate, 1.0e6) : 0u;
            frameRate = (int) juce::jlimit(5u, 100u, whole);
            // The timer thread is stopped before its owner and interval change and is started
            // again after, so it never runs with a half-set interval.
            timerThread.stopThread(TimerThread::kUntilItEnds);
            timerThread.owner = this;
            timerThread.intervalMs = 1000 / frameRate;
            timerThread.startThread();
        }
        else if (action == "changeSettings_sliderMode")
        {
            // Stored as 1 for linear drag and 0 otherwise, then the global parameters are written
            // out.
            setPreference(globals.getParameter(GlobalParamList::sliderMode), page.linearDrag ? 1.0 : 0.0);
            globals.save();
        }
        else if (action == "changeSettings_sliderIncrementMode")
        {
            // Kept in the controller's settings rather than the global parameters: "0" when the
            // mouse-button toggle is on, "1" when it is off.
            controller.setSetting("sliderIncrement", "mode", page.mouseButtonToggle ? "0" : "1");
            mouseSettingsChanged = true;
        }
        else if (action == "changeSettings_mouseSensitivity")
        {
            // The slider value is cut to a whole number first, e.g. 42.8 becomes 42.
            setPreference(globals.getParameter(GlobalParamList::mouseSensitivity),
                          (double) (int) page.mouseSensitivity);
            globals.save();
        }
        else if (action == "changeSettings_checkForUpdate")
        {
            const double on = page.checkForUpdate ? 1.0 : 0.0;
            setPreference(globals.getParameter(GlobalParamList::checkForUpdate), on);
            setPreference(globals.getParameter(GlobalParamList::showUpdateNotifications), on);
            globals.save();
        }
        else if (action == "changeSettings_useHighestQualityRendering")
        {
            // Applied to the processor at once and also stored as "yes" or "no" in the
            // controller's settings.
            p.setAlwaysHighestQuality(page.highestQuality);
            controller.setSetting("rendering", "always_highest_quality", page.highestQuality ? "yes" : "no");
        }
        return;
    }

    if (action == "addUserPresetOverlay_add")
    {
        auto* overlay = dynamic_cast<AddUserPresetOverlay*>(open);
        // An overwrite dialog has its own action; should it also pass the AddUserPresetOverlay
        // cast, this check keeps it from creating a new preset. An empty name does nothing.
        if (overlay == nullptr || dynamic_cast<OverwriteUserPresetOverlay*>(open) != nullptr
            || overlay->presetName.isEmpty())
            return;
        // A negative result means nothing was saved; the cause is then sought in order: no free
        // slot left, then the name now taken, else a settings file failure.
        if (controller.saveAsNewUserPreset(overlay->presetName) >= 0)
            p.notifyHostOfStateChange();
        else if (controller.getManager().findFreeUserSlot(OrvanelAudioProcessor::kSettingsFileName) == -1)
            // Other instances took the last free slots since the dialog opened.
            showOverlayDialog(new CannotCreatePresetOverlay());
        else if (controller.presetNameExists(overlay->presetName, true))
            // Another instance saved a preset of this name since the name was typed.
            PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Preset not saved",
                                                        "The name " + quoted(overlay->presetName)
                                                            + " was just taken by a preset saved in another instance."
                                                            + "\n\nChoose another name.",
                                                        this, nullptr);
        else
            reportPresetFileFailure(this, controller, "Preset not saved",
                                    "The new user preset " + quoted(overlay->presetName) + " was not saved.");
    }
    else if (action == "overwriteUserPresetOverlay_add")
    {
        auto* overlay = dynamic_cast<OverwriteUserPresetOverlay*>(open);
        if (overlay == nullptr || overlay->presetName.isEmpty())
            return;
        const juce::String newName = overlay->presetName;
        const auto outcome = controller.overwriteCurrentUserPreset(newName);
        // The texts below name the preset by outcome.previousName and compare it with the name
        // typed.
        const juce::String& current = outcome.previousName;
        switch (outcome.result)
        {
            case ParamController::OverwriteOutcome::notSaved:
            case ParamController::OverwriteOutcome::changedElsewhere:
                reportPresetFileFailure(this, controller, "Preset not saved",
                                        "The user preset " + quoted(current) + " was not overwritten"
                                            + (current != newName ? " and keeps its name." : "."));
                break;
            case ParamController::OverwriteOutcome::notRenamed:
                reportPresetFileFailure(this, controller, "Preset not renamed",
                                        "The values of the user preset " + quoted(current)
                                            + " were saved, but it keeps its name instead of " + quoted(newName) + ".");
                break;
            case ParamController::OverwriteOutcome::savedAndRenamed: p.notifyHostOfStateChange(); break;
            // A refusal and a plain save report nothing; only a save under a new name tells the
            // host of a state change.
            case ParamController::OverwriteOutcome::refused:
            case ParamController::OverwriteOutcome::saved: break;
        }
    }
    else if (action == "editInstanceNamerOverlay_rename")
    {
        auto* overlay = dynamic_cast<EditInstanceNameOverlay*>(open);
        if (overlay != nullptr && overlay->instanceName.isNotEmpty())
            p.setInstanceName(overlay->instanceName, false);
    }
    else if (action == "deleteUserPresetOverlay_delete")
    {
        int index;
        juce::String name;
        {
            // The index and name are read under the lock before deleting, since the deletion
            // changes which preset is current; they name the preset in any failure message.
            std::lock_guard<RecursivePiMutex> guard(controller.lock);
            index = controller.getManager().currentPreset;
            name = controller.getPresetName(index);
        }
        if (controller.deleteCurrentUserPreset())
        {
            p.sendChangedParametersToHost();
            p.notifyHostOfStateChange();
        }
        else if (index >= controller.getManager().factoryPresetCount)
            reportPresetFileFailure(this, controller, "Preset not deleted",
                                    "The user preset " + quoted(name) + " was not deleted.");
    }
    else if (action == "revertDefaultPresetOverlay_revert")
    {
        // On success the new values are sent to the host, with no state-change notice, unlike a
        // preset delete.
        if (controller.revertDefaultPreset())
            p.sendChangedParametersToHost();
        else
            reportPresetFileFailure(this, controller, "Default state not reverted",
                                    "The default state was not reverted to the factory setting.");
    }
    else if (action == "overwriteDefaultPresetOverlay_overwrite")
    {
        if (! controller.saveAsDefaultPreset())
            reportPresetFileFailure(this, controller, "Default state not saved", "The default state was not saved.");
    }
    else if (action == "infoOverlay_checkForUpdate")
    {
        startUpdateCheck();
    }
    else if (action == "updateNotificationBanner_download")
    {
        openProductPage();
    }
}
void OrvanelEditor::openProductPage() { PlatformServices::get().openUrl(juce::URL(kProductPageUrl)); }
} // namespace orv
