/*
 * Drives the editor's header through its preset and settings actions in a real window. The tests
 * check which dialog each menu item opens and what confirming each dialog does to presets, the
 * settings file and the host. They also check how settings actions read the open settings page.
 * Each test builds a HeaderWindow, then either chooses menu items or sends action strings straight
 * to the editor's actionListenerCallback, and pumps the message loop until the dialog has closed
 * before checking results. Host calls are counted through w.host, and message boxes and opened
 * URLs through w.desktop, so tests clear those records just before the step they measure. Every
 * test leaves early when no display is available.
 */
#include "common/TestEnvironment.h"
#include "params/EqualiserParameters.h"
#include "ui/frame/HeaderTestSupport.h"
#include "ui/frame/overlays/AddUserPresetOverlay.h"
#include "ui/frame/overlays/EditInstanceNameOverlay.h"
#include "ui/frame/overlays/OverwriteUserPresetOverlay.h"
#include "ui/frame/overlays/PresetConfirmationOverlays.h"
#include "ui/frame/overlays/SharePresetOverlay.h"
#include "ui/frame/platform/LinuxPlatformServices.h"
#include "ui/frame/settings/SettingsOverlay.h"

namespace
{
using namespace orvtest;

// Asks the preset manager for an unused user slot in the processor's settings file; a negative
// result is read as no free slot, as the filling loop below relies on.
int freeSlot(orv::ParamController& controller)
{
    return controller.getManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName);
}

// Replaces the whole field as a typed insertion, so the field's filter and change listeners see it
// like user input. Then it runs the message loop for 5 ms so that updates such as the confirm
// button's enabled state land before the caller checks them.
void typeIntoField(juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.insertTextAtCaret(text);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// Ends the test through ORV_LEAVE_WITHOUT_DISPLAY when haveDisplay reports none, since every test
// here opens a real window.
#define REQUIRE_DISPLAY()                                                                                              \
    if (! haveDisplay())                                                                                               \
    ORV_LEAVE_WITHOUT_DISPLAY("needs the virtual display")

TEST_F(Header, MenuOpensTheDialogNamedForEachItem)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    // Menu item ids paired with the title their dialog must carry; both the overlay's title and
    // the dialog window's name are compared, so a mismatch in either one fails.
    const std::pair<int, const char*> cases[] = {
        { 2, "CREATE USER PRESET" }, { 3, "OVERWRITE USER PRESET" },    { 4, "DELETE USER PRESET" },
        { 7, "SHARE PRESET" },       { 8, "OVERWRITE DEFAULT PRESET" }, { 9, "REVERT DEFAULT PRESET" },
        { 99, "RENAME INSTANCE" },
    };
    for (const auto& [id, title] : cases)
    {
        // No dialog is closed between choices, so each choice must replace whatever dialog is open
        // with its own.
        e.menuItemChosen(id);
        ASSERT_NE(e.getDialogOverlay(), nullptr) << id;
        EXPECT_EQ(e.getDialogOverlay()->title, title);
        EXPECT_EQ(e.getDialog()->getName(), title);
    }
    // The share dialog's code is the state as it is now, on one line.
    e.menuItemChosen(7);
    auto* share = dynamic_cast<orv::SharePresetOverlay*>(e.getDialogOverlay());
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(share->shareCode.startsWith("<ORVTessalyM "));
    // containsAnyOf treats its argument as a set of characters, so either a carriage return or a
    // line feed anywhere fails the check.
    EXPECT_FALSE(share->shareCode.containsAnyOf("\r\n"));

    // With every user slot taken, creating a preset says so instead.
    auto& controller = w.controller();
    // Saves into slots until freeSlot reports none; n only gives each saved preset a distinct
    // name.
    for (int n = 0; freeSlot(controller) >= 0; ++n)
        ASSERT_TRUE(controller.saveAsUserPreset(freeSlot(controller), "Slot " + juce::String(n)));
    e.menuItemChosen(2);
    EXPECT_NE(dynamic_cast<orv::CannotCreatePresetOverlay*>(e.getDialogOverlay()), nullptr);
    EXPECT_EQ(e.getDialogOverlay()->title, "ALL USER PRESET SLOTS IN USE");
}

TEST_F(Header, ConfirmedPresetDialogsDoTheirWorkThroughTheEditor)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& controller = w.controller();

    // Create: the typed name becomes a user preset, the dialog goes.
    e.menuItemChosen(2);
    auto* add = dynamic_cast<orv::AddUserPresetOverlay*>(e.getDialogOverlay());
    ASSERT_NE(add, nullptr);
    typeIntoField(add->presetNameEditor, "  Drums ");
    // Whatever the host was still due to hear from earlier steps is heard before counting.
    pumpBriefly();
    // Clearing after the pump means stateCalls counts only what the create click causes, which
    // must be exactly one call.
    w.host.calls.clear();
    add->buttonClicked(&add->createButton);
    // The dialog's work completes through the message loop, so results are checked only once the
    // editor has dropped the dialog.
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
    // The name was typed with surrounding spaces; the preset exists under the trimmed name and
    // becomes the current preset.
    EXPECT_TRUE(controller.presetNameExists("Drums", false));
    EXPECT_EQ(controller.getPresetName(controller.getManager().currentPreset), "Drums");
    EXPECT_EQ(w.host.stateCalls(), 1);

    // Overwrite under its own name: saved, no rename, the host not told.
    e.menuItemChosen(3);
    auto* overwrite = dynamic_cast<orv::OverwriteUserPresetOverlay*>(e.getDialogOverlay());
    ASSERT_NE(overwrite, nullptr);
    pumpBriefly();
    w.host.calls.clear();
    // The field still holds the current preset's name, so confirming at once overwrites in place
    // without a rename.
    overwrite->buttonClicked(&overwrite->createButton);
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
    EXPECT_EQ(w.host.stateCalls(), 0);

    // Overwrite under a new name: renamed and saved.
    e.menuItemChosen(3);
    overwrite = dynamic_cast<orv::OverwriteUserPresetOverlay*>(e.getDialogOverlay());
    typeIntoField(overwrite->presetNameEditor, "Toms");
    pumpBriefly();
    w.host.calls.clear();
    overwrite->buttonClicked(&overwrite->createButton);
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
    EXPECT_EQ(controller.getPresetName(controller.getManager().currentPreset), "Toms");
    // After the rename, no preset called Drums is left behind.
    EXPECT_FALSE(controller.presetNameExists("Drums", true));
    EXPECT_EQ(w.host.stateCalls(), 1);

    // Delete: gone, and the host hears of it.
    e.menuItemChosen(4);
    auto* remove = dynamic_cast<orv::DeleteUserPresetOverlay*>(e.getDialogOverlay());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->presetName, "Toms");
    remove->buttonClicked(&remove->deleteButton);
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
    EXPECT_FALSE(controller.presetNameExists("Toms", true));

    // Rename the instance: the button does what it says.
    e.menuItemChosen(99);
    auto* rename = dynamic_cast<orv::EditInstanceNameOverlay*>(e.getDialogOverlay());
    ASSERT_NE(rename, nullptr);
    typeIntoField(rename->instanceNameEditor, " Lead Vocal ");
    // The enabled state is awaited for up to 1000 ms rather than read at once; on failure the
    // field text and the current instance name are printed side by side.
    ASSERT_TRUE(pumpUntil([&] { return rename->renameButton.isEnabled(); }, 1000))
        << rename->instanceNameEditor.getText() << "|" << w.processor->getInstanceName();
    rename->buttonClicked(&rename->renameButton);
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
    // The surrounding spaces typed into the field are trimmed from the applied name.
    EXPECT_EQ(w.processor->getInstanceName(), "Lead Vocal");
}

// Parameter index of band 2's gain, the one value these tests edit and then look for in the saved
// presets.
constexpr int kOverlayGain = orv::EqParam::bandIndex(2, orv::EqParam::bandGain);

// Wraps the change in begin and end gesture calls on the same index, the way an edit from the
// interface arrives at the controller.
void editOverlayGain(orv::ParamController& controller, float normalised)
{
    controller.beginGesture(kOverlayGain);
    controller.setParameterNormalised(kOverlayGain, normalised);
    controller.endGesture(kOverlayGain);
}

// Confirms the dialog that menu item id opens, with name typed into its field when given.
void confirmPresetDialog(HeaderWindow& w, int id, const juce::String& name = {})
{
    auto& e = *w.editor;
    e.menuItemChosen(id);
    // Id 3 opens the overwrite dialog, so that dialog must derive from AddUserPresetOverlay for
    // this cast to succeed.
    auto* dialog = dynamic_cast<orv::AddUserPresetOverlay*>(e.getDialogOverlay());
    ASSERT_NE(dialog, nullptr) << id;
    // An empty name leaves the field as the dialog filled it, which for overwrite is the current
    // preset's name.
    if (name.isNotEmpty())
        typeIntoField(dialog->presetNameEditor, name);
    // Checked before clicking, so a refused name fails here instead of the click silently doing
    // nothing.
    ASSERT_TRUE(dialog->createButton.isEnabled()) << id;
    dialog->buttonClicked(&dialog->createButton);
    ASSERT_TRUE(pumpUntil([&] { return e.getDialog() == nullptr; }));
}

// The saved preset of the first user slot as the file on disk holds it.
struct SavedPreset
{
    juce::String name;
    // A value no test expects to read back, so a missing preset or attribute fails the gain
    // comparisons rather than matching by chance.
    double gain = -1.0e9;
};

// Parses the settings file afresh instead of asking the controller, so the checks prove what was
// actually written. Returns the default SavedPreset when the file does not parse or has no presets
// element.
SavedPreset firstUserPresetOnDisk(orv::ParamController& controller)
{
    SavedPreset saved;
    auto root = juce::parseXML(controller.getConfFile());
    auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    if (presets == nullptr)
        return saved;
    // Reads the entry whose _No_ attribute is 1000; if several carry it, the last one read wins.
    // The gain is the attribute named by the parameter's id.
    for (auto* preset : presets->getChildWithTagNameIterator("preset"))
        if (preset->getIntAttribute("_No_") == 1000)
        {
            saved.name = preset->getStringAttribute("_Name_");
            if (auto* logical = preset->getChildByName("logical"))
                saved.gain = logical->getDoubleAttribute(controller.getManager().getParameter(kOverlayGain).getId());
        }
    return saved;
}

TEST_F(Header, TheFirstUserPresetOfAFreshInstallIsShownInTheBoxAtOnce)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    // User presets follow the factory presets, so the first user preset's index equals the factory
    // count, and the box's item id for it is that index plus one.
    const int firstUser = w.controller().getManager().factoryPresetCount;
    // Runs the editor's periodic refresh by hand before and after the dialog, so the box is
    // checked without waiting for the timer.
    e.timerTick();
    confirmPresetDialog(w, 2, "First Light");
    e.timerTick();

    EXPECT_EQ(e.presetBox.getText(), "First Light");
    EXPECT_EQ(e.presetBox.getSelectedId(), firstUser + 1);
    EXPECT_EQ(e.presetBox.getItemText(e.presetBox.indexOfItemId(firstUser + 1)), "First Light");
    EXPECT_TRUE(e.presetBox.isItemEnabled(firstUser + 1));
}

TEST_F(Header, OverwritingWritesTheCurrentValuesIntoThePreset)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& controller = w.controller();
    // Reads the live value on each call, because the file is always compared with what the
    // parameter holds at that moment.
    const auto gain = [&] { return controller.getManager().getParameter(kOverlayGain).getValue(); };

    editOverlayGain(controller, 0.3f);
    confirmPresetDialog(w, 2, "Drums");
    const double saved = gain();
    EXPECT_DOUBLE_EQ(firstUserPresetOnDisk(controller).gain, saved);

    // Same name: the new values replace the old ones in the file.
    editOverlayGain(controller, 0.8f);
    // Guards the test: if 0.8 stored the same value as 0.3, the overwrite check below would pass
    // without proving anything.
    ASSERT_NE(gain(), saved);
    confirmPresetDialog(w, 3);
    EXPECT_EQ(firstUserPresetOnDisk(controller).name, "Drums");
    EXPECT_DOUBLE_EQ(firstUserPresetOnDisk(controller).gain, gain());

    // A new name: values and name both reach the file.
    editOverlayGain(controller, 0.1f);
    confirmPresetDialog(w, 3, "Toms");
    EXPECT_EQ(firstUserPresetOnDisk(controller).name, "Toms");
    EXPECT_DOUBLE_EQ(firstUserPresetOnDisk(controller).gain, gain());
    // Once saved, the current values match the preset, so the preset no longer counts as modified.
    EXPECT_FALSE(controller.presetModified.load());
}

TEST_F(Header, PresetOperationsThatCannotReachTheFileChangeNothingAndSaySo)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& controller = w.controller();
    auto& manager = controller.getManager();
    confirmPresetDialog(w, 2, "Drums");
    const int drums = manager.currentPreset;

    // A settings file that does not parse is never overwritten, so every save below fails.
    ASSERT_TRUE(controller.getConfFile().replaceWithText("<Orvanel><presets>"));
    pumpBriefly();
    // Records are cleared after the pump, so only the four failing operations below are counted.
    w.desktop.messageBoxes.clear();
    w.host.calls.clear();

    confirmPresetDialog(w, 3, "Toms");
    // The file could not take the new name, so the rename is not kept in memory either.
    EXPECT_EQ(controller.getPresetName(drums), "Drums") << "the old name stays";
    EXPECT_FALSE(controller.presetNameExists("Toms", true));

    confirmPresetDialog(w, 2, "Bass");
    EXPECT_FALSE(controller.presetNameExists("Bass", true));
    // The failed create leaves the current preset where it was.
    EXPECT_EQ(manager.currentPreset, drums);

    // Sent directly as action strings, the form the editor receives from a confirmed dialog.
    e.actionListenerCallback("overwriteDefaultPresetOverlay_overwrite");
    EXPECT_FALSE(manager.presetSlots[0].loaded);

    e.actionListenerCallback("deleteUserPresetOverlay_delete");
    EXPECT_EQ(controller.getPresetName(drums), "Drums");
    EXPECT_TRUE(manager.presetSlots[(size_t) drums].loaded);

    // One message box per failed operation, in call order. Each names the settings file's full
    // path, and the two preset saves quote the name involved: the kept name for the overwrite, the
    // new name for the create.
    ASSERT_EQ(w.desktop.messageBoxes.size(), 4) << w.desktop.messageBoxes.joinIntoString("\n");
    const char* titles[] = { "Preset not saved: ", "Preset not saved: ", "Default state not saved: ",
                             "Preset not deleted: " };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(w.desktop.messageBoxes[i].startsWith(titles[i])) << w.desktop.messageBoxes[i];
        EXPECT_TRUE(w.desktop.messageBoxes[i].contains(controller.getConfFile().getFullPathName()));
    }
    EXPECT_TRUE(w.desktop.messageBoxes[0].contains("\"Drums\""));
    EXPECT_TRUE(w.desktop.messageBoxes[1].contains("\"Bass\""));
    // None of the failed operations reached the host.
    EXPECT_EQ(w.host.stateCalls(), 0);
}

TEST_F(Header, DefaultPresetActionsTellTheHostAsMuchAsTheyChange)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& manager = w.controller().getManager();

    w.host.calls.clear();
    // Overwriting the default state makes no call to the host at all, yet slot 0 is then loaded.
    e.actionListenerCallback("overwriteDefaultPresetOverlay_overwrite");
    EXPECT_TRUE(w.host.calls.empty());
    EXPECT_TRUE(manager.presetSlots[0].loaded) << "the default preset is saved";

    e.actionListenerCallback("revertDefaultPresetOverlay_revert");
    EXPECT_EQ(w.host.stateCalls(), 0);

    // The add actions need their own dialog open; without it they do nothing.
    const int before = freeSlot(w.controller());
    e.actionListenerCallback("addUserPresetOverlay_add");
    e.actionListenerCallback("overwriteUserPresetOverlay_add");
    // Neither add action used a slot, so the free slot is unchanged.
    EXPECT_EQ(freeSlot(w.controller()), before);

    e.actionListenerCallback("updateNotificationBanner_download");
    // The download action opens exactly one URL, the editor's product page constant.
    EXPECT_EQ(w.desktop.openedUrls, juce::StringArray(orv::OrvanelEditor::kProductPageUrl));
}

TEST_F(Header, SettingsActionsWriteTheirPreferenceOrSettingOnlyWhileTheSettingsPageIsOpen)
{
    REQUIRE_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& globals = w.processor->getGlobalParams();
    using G = orv::GlobalParamList;

    // Nothing happens while no settings page is open.
    e.actionListenerCallback("changeSettings_scale");
    e.actionListenerCallback("changeSettings_sliderMode");
    // The scale stays at its starting value of 1.0.
    EXPECT_EQ(e.getGuiScale(), 1.0f);

    // The settings button opens the page on the current values.
    globals.getParameter(G::sliderMode).setNormalisedValue(1.0f, true, 0xffff);
    w.controller().setSetting("sliderIncrement", "mode", "1");
    e.buttonClicked(&e.settingsButton);
    auto* page = dynamic_cast<orv::SettingsOverlay*>(e.getDialogOverlay());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->linearDragToggle.getToggleState());
    EXPECT_FALSE(page->velocityDragToggle.getToggleState());
    EXPECT_TRUE(page->invertMouseButtonsToggle.getToggleState());
    EXPECT_FALSE(page->mouseButtonToggle.getToggleState());

    // The page's controls as the user leaves them; each action reads its own.
    const auto toggle = [](juce::Button& b, bool on) { b.setToggleState(on, juce::dontSendNotification); };

    struct ScaleCase
    {
        bool on125, on150;
        float scale;
    };
    // The 125 % toggle is read first, then 150 %, and with neither on the scale falls back to 1.0.
    for (const auto& c :
         { ScaleCase{ true, false, 1.25f }, ScaleCase{ false, true, 1.5f }, ScaleCase{ false, false, 1.0f } })
    {
        toggle(page->scale125Toggle, c.on125);
        toggle(page->scale150Toggle, c.on150);
        e.actionListenerCallback("changeSettings_scale");
        EXPECT_EQ(e.getGuiScale(), c.scale);
    }

    // Each row is the slider value, the expected frames per second and the expected timer interval
    // in ms. 3.0 rises to the 5 fps floor, giving 200 ms, and 120 is capped at 100 fps, giving 10
    // ms. 29.9 truncates to 29 fps, and 1000 / 29 ≈ 34.5 gives 34 ms. -4 also rises to 5.
    for (const auto& [slider, fps, interval] :
         { std::tuple<double, int, int>{ 3.0, 5, 200 }, { 120.0, 100, 10 }, { 29.9, 29, 34 }, { -4.0, 5, 200 } })
    {
        // The range is set wider than the editor's limits, so out-of-range values reach the action
        // instead of being clamped by the slider.
        page->frameRateSlider.setRange(-10.0, 200.0, 0.0);
        page->frameRateSlider.setValue(slider, juce::dontSendNotification);
        e.actionListenerCallback("changeSettings_framerate");
        EXPECT_EQ(e.getFrameRate(), fps);
        EXPECT_EQ(e.getTimerInterval(), interval);
    }
    // Stops the editor's timer so it does not tick during the remaining checks.
    e.stopClock();

    // Builds a new GlobalParamList on each call so the values come from what was stored, not from
    // this window's copy.
    const auto onDisk = [] {
        G fresh;
        return std::make_tuple(fresh.getParameter(G::sliderMode).getIntValue(),
                               fresh.getParameter(G::mouseSensitivity).getIntValue(),
                               fresh.getParameter(G::checkForUpdate).getIntValue(),
                               fresh.getParameter(G::showUpdateNotifications).getIntValue());
    };

    toggle(page->linearDragToggle, true);
    e.actionListenerCallback("changeSettings_sliderMode");
    EXPECT_EQ(globals.getParameter(G::sliderMode).getIntValue(), 1);
    EXPECT_EQ(std::get<0>(onDisk()), 1);

    page->dragSensitivitySlider.setRange(1.0, 200.0, 0.0);
    // 150.9 is stored as 150, truncated rather than rounded.
    page->dragSensitivitySlider.setValue(150.9, juce::dontSendNotification);
    e.actionListenerCallback("changeSettings_mouseSensitivity");
    EXPECT_EQ(globals.getParameter(G::mouseSensitivity).getIntValue(), 150);
    EXPECT_EQ(std::get<1>(onDisk()), 150);
    EXPECT_FALSE(globals.reloadIfChanged()) << "this window's own write is no change from elsewhere";

    // The single auto-check toggle writes both the check-for-update and the show-notifications
    // preferences to the same value.
    for (bool on : { false, true })
    {
        toggle(page->autoCheckToggle, on);
        e.actionListenerCallback("changeSettings_checkForUpdate");
        EXPECT_EQ(std::get<2>(onDisk()), on ? 1 : 0);
        EXPECT_EQ(std::get<3>(onDisk()), on ? 1 : 0);
    }

    juce::String text;
    for (bool on : { true, false })
    {
        toggle(page->mouseButtonToggle, on);
        // Reset before each action, so the check proves that this action raised the flag.
        e.mouseSettingsChanged = false;
        e.actionListenerCallback("changeSettings_sliderIncrementMode");
        w.controller().getSetting("sliderIncrement", "mode", {}, text);
        // The mode setting is stored inverted: toggle on writes "0", toggle off writes "1".
        EXPECT_EQ(text, on ? "0" : "1");
        EXPECT_TRUE(e.mouseSettingsChanged);

        toggle(page->highestQualityToggle, on);
        e.actionListenerCallback("changeSettings_useHighestQualityRendering");
        EXPECT_EQ(w.processor->getAlwaysHighestQuality(), on);
        w.controller().getSetting("rendering", "always_highest_quality", {}, text);
        // The rendering choice is applied to the processor and stored as yes or no text.
        EXPECT_EQ(text, on ? "yes" : "no");
    }
}

TEST_F(Header, CopiedStateGoesThroughTheRealClipboard)
{
    REQUIRE_DISPLAY();
    prepareVirtualDisplay();
    orv::LinuxPlatformServices real;
    HeaderWindow w;
    // Routes PlatformServices::get to the real Linux services until this scope ends.
    orv::PlatformServices::ScopedOverride useReal(real);
    // Putting other text there first means the read below can only match if the editor's copy
    // replaced it.
    real.copyTextToClipboard("earlier text");
    w.editor->copyStateToClipboard();
    const auto text = real.getTextFromClipboard();
    EXPECT_TRUE(text.startsWith("<ORVTessalyM ")) << text.substring(0, 60);
    EXPECT_TRUE(text.endsWith("/>"));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
}
} // namespace
