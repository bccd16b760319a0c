/*
 * Drives the editor window through a test editor and a test processor. Each test opens a window on
 * a fresh settings file, usually stops its clock and calls timerTick by hand. It then checks what
 * the ticks did to layout, settings on disk, banners, dialogs, presets and parameters. Settings
 * are read back from the file itself, because the process keeps a cached copy, which
 * forgetSettings releases between tests. Update checks go either to RecordingPlatformServices,
 * which records requested URLs and returns set replies, or to a local HTTP server. Tests that need
 * a display leave early without one. The last tests close windows from inside ticks, or one of two
 * windows, and check that nothing reaches a closed window.
 */
#include "params/ProductSettingsCache.h"
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/LiveEditorSet.h"
#include "ui/frame/platform/LocalHttpServer.h"
#include "ui/frame/platform/RecordingPlatformServices.h"
#include "ui/frame/settings/UpdateVersion.h"
#include "ui/frame/TestEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

namespace
{
using orvtest::EditorTestProcessor;
using orvtest::TestEditor;

juce::File settingsFile()
{
    return orvtest::settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName);
}

// Reads a setting from the file on disk, not from the process's cached copy.
juce::String settingOnDisk(const juce::String& element, const juce::String& attribute)
{
    // The file is parsed anew on each call. The two markers returned on failure never equal a real
    // setting, so a missing file or attribute fails the comparison instead of passing by accident.
    auto xml = juce::parseXML(settingsFile());
    if (xml == nullptr)
        return "<no file>";
    auto* child = xml->getChildByName(element);
    return child != nullptr && child->hasAttribute(attribute) ? child->getStringAttribute(attribute) : "<missing>";
}

void forgetSettings()
{
    // Both the file and the process-wide cache are dropped, so the next processor starts from
    // neither.
    settingsFile().deleteFile();
    orv::ProductSettingsCache::get().release();
}

using orvtest::haveDisplay;

// A processor with its window, the clock stopped so each test drives the ticks itself.
struct Window
{
    // settleEngine runs before the window opens. With stopClock true the timer is stopped right
    // away, so the tick count moves only through ticks().
    explicit Window(bool stopClock = true)
    {
        processor = std::make_unique<EditorTestProcessor>();
        processor->settleEngine();
        editor.reset(processor->openEditor());
        if (stopClock)
            editor->stopClock();
    }

    // The editor goes before the processor that opened it.
    ~Window()
    {
        editor.reset();
        processor.reset();
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            editor->timerTick();
    }

    // Writes through the processor's controller; tests read the result back with settingOnDisk or
    // see it in the window after a tick.
    void setSetting(const juce::String& element, const juce::String& attribute, const juce::String& value)
    {
        processor->getParamController().setSetting(element, attribute, value);
    }

    std::unique_ptr<EditorTestProcessor> processor;
    std::unique_ptr<TestEditor> editor;
};

class EditorFrame : public ::testing::Test
{
protected:
    // Each test starts and ends without a settings file or cache, so no test sees another's scale,
    // rate or version.
    void SetUp() override { forgetSettings(); }
    void TearDown() override { forgetSettings(); }
};

//==============================================================================
TEST_F(EditorFrame, StartsFromEmptySettingsWithTheDefaults)
{
    // Window(false) keeps the clock running, which the last check needs to see ticks arrive on
    // their own.
    Window w(false);
    // On a first start, both version entries receive the installed version, 2.0.6.
    EXPECT_EQ(settingOnDisk("current_version", "version"), "2.0.6");
    EXPECT_EQ(settingOnDisk("last_update_check", "version"), "2.0.6");
    EXPECT_EQ(settingOnDisk("refreshRate", "fps"), "25");
    // The product editor applies the scale, which writes it back in its own form.
    EXPECT_EQ(settingOnDisk("ui_scale", "scale"), "1.00");
    EXPECT_EQ(w.editor->getGuiScale(), 1.0f);
    EXPECT_EQ(w.editor->getHeaderHeight(), 28);
    EXPECT_EQ(w.editor->getFrameRate(), 25);
    // 25 frames per second give a 40 ms interval (1000 / 25).
    EXPECT_EQ(w.editor->getTimerInterval(), 40);
    EXPECT_EQ(w.editor->getLatestVersion(), "2.0.6");
    EXPECT_FALSE(w.editor->isUpdateAvailable());
    // At scale 1.0 the window is 900 x 578, with a 28-pixel header.
    EXPECT_EQ(w.editor->getBounds().getWidth(), 900);
    EXPECT_EQ(w.editor->getBounds().getHeight(), 578);
    // The open editor is registered in LiveEditorSet. The curtain is a visible child of it until
    // the first ticks lift it.
    EXPECT_TRUE(orv::LiveEditorSet::get().contains(w.editor.get()));
    EXPECT_TRUE(w.editor->getCurtain().isVisible());
    EXPECT_EQ(w.editor->getCurtain().getParentComponent(), w.editor.get());

    // The clock runs on its own: ticks arrive through the message loop.
    ASSERT_TRUE(orvtest::pumpUntil([&] { return w.editor->ticks >= 3; }, 3000));
}

TEST_F(EditorFrame, ScaleAndFrameRateTextsAreLimitedNeverRejected)
{
    // Scale texts accept a comma as the decimal point. Numbers below the table become 1.0 and
    // numbers above it become 1.5. Text that is no number, NaN in any spelling included, becomes
    // 1.0, and infinity becomes 1.5.
    const std::pair<const char*, float> scales[] = {
        { "1,25", 1.25f }, { "1.5", 1.5f }, { "0.5", 1.0f }, { "3", 1.5f },    { "2", 1.5f },
        { "abc", 1.0f },   { "nan", 1.0f }, { "NaN", 1.0f }, { "-nan", 1.0f }, { "inf", 1.5f },
    };
    for (const auto& [text, scale] : scales)
        EXPECT_EQ(orv::OrvanelEditor::parseUiScale(text), scale) << text;

    // Frame rates are held to 5..100: 0 and text without a number give 5, and 250 gives 100.
    // Leading digits are read, so 42fps gives 42.
    const std::pair<const char*, int> rates[] = {
        { "0", 5 }, { "abc", 5 }, { "250", 100 }, { "30", 30 }, { "99", 99 }, { "6", 6 }, { "42fps", 42 },
    };
    for (const auto& [text, rate] : rates)
        EXPECT_EQ(orv::OrvanelEditor::parseFrameRate(text), rate) << text;

    struct Case
    {
        const char* scale;
        const char* fps;
        float guiScale;
        int interval;
        juce::Rectangle<int> bounds;
    };
    // Each case writes both settings with a processor of its own, closed again before the Window
    // opens, so the window reads them from disk at opening. For 1,25 and 30: 1000 / 30 = 33 ms,
    // and 900 x 578 times 1.25 = 1125 x 722.5, shown as 723. For 3 and 250 the limits give 1.5 and
    // 10 ms; an empty scale with rate 0 gives 1.0 and 200 ms.
    for (const auto& c :
         { Case{ "1,25", "30", 1.25f, 33, { 0, 0, 1125, 723 } }, Case{ "3", "250", 1.5f, 10, { 0, 0, 1350, 867 } },
           Case{ "", "0", 1.0f, 200, { 0, 0, 900, 578 } } })
    {
        forgetSettings();
        {
            EditorTestProcessor writer;
            writer.getParamController().setSetting("ui_scale", "scale", c.scale);
            writer.getParamController().setSetting("refreshRate", "fps", c.fps);
        }
        Window w;
        EXPECT_EQ(w.editor->getGuiScale(), c.guiScale) << c.scale;
        EXPECT_EQ(w.editor->getTimerInterval(), c.interval) << c.fps;
        EXPECT_EQ(w.editor->getBounds(), c.bounds) << c.scale;
    }
}

TEST_F(EditorFrame, VersionBookkeepingOnOpening)
{
    {
        // A stored installed version of 2.0.5 differs from 2.0.6, so opening rewrites both entries
        // to 2.0.6 and drops the newer 2.1.0.
        EditorTestProcessor writer;
        writer.getParamController().setSetting("current_version", "version", "2.0.5");
        writer.getParamController().setSetting("last_update_check", "version", "2.1.0");
    }
    {
        Window w;
        EXPECT_EQ(w.editor->getLatestVersion(), "2.0.6");
        EXPECT_EQ(settingOnDisk("last_update_check", "version"), "2.0.6");
        EXPECT_EQ(settingOnDisk("current_version", "version"), "2.0.6");
        // Written again before this window closes, to see whether the next opening keeps it.
        w.setSetting("last_update_check", "version", "2.1.0");
    }
    // Same installed version: the known newer version is kept.
    Window w;
    EXPECT_EQ(w.editor->getLatestVersion(), "2.1.0");
    EXPECT_FALSE(w.editor->isUpdateAvailable());
    // isUpdateAvailable stays false until checkLatestVersion compares 2.1.0 with the installed
    // 2.0.6.
    w.editor->checkLatestVersion();
    EXPECT_TRUE(w.editor->isUpdateAvailable());
}

//==============================================================================
TEST_F(EditorFrame, HeaderLayoutAtTheThreeScales)
{
    Window w;
    auto& e = *w.editor;
    struct Case
    {
        float scale;
        juce::Rectangle<int> undo, redo, box, up, down, a, copy, help, productPage;
    };
    // For example, undo's 24 x 22 at 1.0 is 30 x 28 at 1.25 (27.5 rounded up) and 36 x 33 at 1.5.
    // The down arrow starts right under the up arrow: at 3 + 11 = 14, 4 + 14 = 18 and 5 + 17 = 22.
    const Case cases[] = {
        { 1.0f,
          { 3, 3, 24, 22 },
          { 28, 3, 24, 22 },
          { 66, 3, 214, 22 },
          { 281, 3, 24, 11 },
          { 281, 14, 24, 11 },
          { 319, 3, 36, 22 },
          { 356, 3, 36, 22 },
          { 822, 3, 24, 22 },
          { 872, 3, 24, 22 } },
        { 1.25f,
          { 4, 4, 30, 28 },
          { 35, 4, 30, 28 },
          { 83, 4, 268, 28 },
          { 352, 4, 30, 14 },
          { 352, 18, 30, 14 },
          { 400, 4, 45, 28 },
          { 446, 4, 45, 28 },
          { 1028, 4, 30, 28 },
          { 1090, 4, 30, 28 } },
        { 1.5f,
          { 5, 5, 36, 33 },
          { 43, 5, 36, 33 },
          { 100, 5, 321, 33 },
          { 423, 5, 36, 17 },
          { 423, 22, 36, 17 },
          { 480, 5, 54, 33 },
          { 536, 5, 54, 33 },
          { 1231, 5, 36, 33 },
          { 1307, 5, 36, 33 } },
    };
    for (const auto& c : cases)
    {
        e.setGuiScale(c.scale);
        EXPECT_EQ(e.undoButton.getBounds(), c.undo) << c.scale;
        EXPECT_EQ(e.redoButton.getBounds(), c.redo) << c.scale;
        EXPECT_EQ(e.presetBox.getBounds(), c.box) << c.scale;
        EXPECT_EQ(e.presetUpButton.getBounds(), c.up) << c.scale;
        EXPECT_EQ(e.presetDownButton.getBounds(), c.down) << c.scale;
        // A and B share one place, as do the two copy buttons; visibility decides which of each
        // pair shows.
        EXPECT_EQ(e.stateAButton.getBounds(), c.a) << c.scale;
        EXPECT_EQ(e.stateBButton.getBounds(), c.a) << c.scale;
        EXPECT_EQ(e.copyAToBButton.getBounds(), c.copy) << c.scale;
        EXPECT_EQ(e.copyBToAButton.getBounds(), c.copy) << c.scale;
        EXPECT_EQ(e.helpButton.getBounds(), c.help) << c.scale;
        EXPECT_EQ(e.productPageButton.getBounds(), c.productPage) << c.scale;
        EXPECT_EQ(e.presetBox.scale, c.scale);
        // The curtain follows every rescale and covers the whole window.
        EXPECT_EQ(e.getCurtain().getBounds(), e.getLocalBounds());
    }

    // A narrow window shrinks the box to the room between redo and help; a set width is a
    // wish, limited the same way.
    e.baseWidth = 400;
    e.baseHeight = 300;
    // setGuiScale applies baseWidth and baseHeight as the window size at scale 1.0, here 400 wide.
    e.setGuiScale(1.0f);
    ASSERT_EQ(e.getBounds().getWidth(), 400);
    EXPECT_EQ(e.presetBox.getWidth(), 129);
    e.presetBoxWidth = 100;
    e.resized();
    // A smaller wish is kept as it is; 500 is cut back to the 129 that fits.
    EXPECT_EQ(e.presetBox.getWidth(), 100);
    e.presetBoxWidth = 500;
    e.resized();
    EXPECT_EQ(e.presetBox.getWidth(), 129);
}

TEST_F(EditorFrame, GuiScaleTableAndItsSetting)
{
    Window w;
    auto& e = *w.editor;
    struct Case
    {
        float requested, scale;
        int header, width, height;
        const char* saved;
    };
    // Of the values asked for here, 1.25 and 1.5 are kept, while 1.3 and 2.0 both fall back to 1.0
    // rather than to the nearest scale. This differs from parsing text, where 2 becomes 1.5. The
    // header is 28 times the scale, rounded, giving 35 and 42, and the setting is written with two
    // decimals.
    for (const auto& c : { Case{ 1.25f, 1.25f, 35, 1125, 723, "1.25" }, Case{ 1.3f, 1.0f, 28, 900, 578, "1.00" },
                           Case{ 1.5f, 1.5f, 42, 1350, 867, "1.50" }, Case{ 2.0f, 1.0f, 28, 900, 578, "1.00" } })
    {
        e.setGuiScale(c.requested);
        EXPECT_EQ(e.getGuiScale(), c.scale) << c.requested;
        EXPECT_EQ(e.getHeaderHeight(), c.header) << c.requested;
        EXPECT_EQ(e.getWidth(), c.width) << c.requested;
        EXPECT_EQ(e.getHeight(), c.height) << c.requested;
        EXPECT_EQ(settingOnDisk("ui_scale", "scale"), c.saved) << c.requested;
        // The look-and-feel overlay follows the same scale.
        EXPECT_EQ(e.lookAndFeelOverlay.scale, c.scale);
    }
}

TEST_F(EditorFrame, ScaleChosenInOneWindowReachesTheOther)
{
    // One tick settles each window. The second window's request list is then cleared, so only
    // requests caused by the first window's change are counted.
    Window first, second;
    first.ticks(1);
    second.ticks(1);
    second.editor->scaleRequests.clear();

    first.editor->setGuiScale(1.25f);
    // The second window notices the changed setting on its next tick and asks for 1.25 itself; 28
    // times 1.25 gives the 35-pixel header.
    second.ticks(1);
    ASSERT_EQ(second.editor->scaleRequests, std::vector<float>{ 1.25f });
    EXPECT_EQ(second.editor->getHeaderHeight(), 35);

    // Nothing changed since: no further scaling.
    second.ticks(3);
    EXPECT_EQ(second.editor->scaleRequests.size(), 1u);

    // A hand-edited value outside the window's scales is limited like at opening.
    first.setSetting("ui_scale", "scale", "1,9");
    second.ticks(1);
    // 1,9 goes through the same text parsing as at opening: the comma is read as a decimal point,
    // the value lies above the table, so it becomes 1.5.
    EXPECT_EQ(second.editor->scaleRequests.back(), 1.5f);
}

//==============================================================================
TEST_F(EditorFrame, TickLiftsTheCurtainAndStartsOneUpdateCheck)
{
    // While use lives, platform services go to the recorder, which keeps each requested URL.
    orvtest::RecordingPlatformServices platform;
    orv::PlatformServices::ScopedOverride use(platform);
    Window w;
    w.processor->getGlobalParams().getParameter(orv::GlobalParamList::checkForUpdate).setValue(1.0, true);
    auto& curtain = w.editor->getCurtain();

    struct Step
    {
        int tick;
        float alpha;
        bool child;
    };
    // The curtain stays fully opaque for two ticks, is at half on the third and has left the
    // editor on the fourth.
    for (const auto& s :
         { Step{ 1, 1.0f, true }, Step{ 2, 1.0f, true }, Step{ 3, 0.5f, true }, Step{ 4, 0.5f, false } })
    {
        w.ticks(1);
        EXPECT_EQ(w.editor->getTickCount(), s.tick);
        EXPECT_NEAR(curtain.getAlpha(), s.alpha, 0.01f) << s.tick; // kept as a byte
        EXPECT_EQ(curtain.getParentComponent() == w.editor.get(), s.child) << s.tick;
    }

    // Ticks 5 to 29 start nothing. The check starts on tick 30 and runs on its own thread, which
    // is waited for before the URL is read.
    w.ticks(25);
    EXPECT_TRUE(platform.requestedUrls.isEmpty());
    w.ticks(1); // tick 30
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! w.editor->getUpdateFetch().isThreadRunning(); }));
    ASSERT_EQ(platform.requestedUrls.size(), 1);
    EXPECT_EQ(platform.requestedUrls[0], "https://updates.orvanel.invalid/api/version.php?p=ORV%20Tessaly%20M");
    // 300 more ticks still leave the count at 50, so the counter stops there, and no second
    // request follows.
    w.ticks(300);
    EXPECT_EQ(w.editor->getTickCount(), 50);
    EXPECT_EQ(platform.requestedUrls.size(), 1);
}

TEST_F(EditorFrame, NoUpdateCheckWhenSwitchedOff)
{
    orvtest::RecordingPlatformServices platform;
    orv::PlatformServices::ScopedOverride use(platform);
    Window w;
    w.processor->getGlobalParams().getParameter(orv::GlobalParamList::checkForUpdate).setValue(0.0, true);
    // With checks off, 60 ticks pass tick 30 without any request.
    w.ticks(60);
    EXPECT_TRUE(platform.requestedUrls.isEmpty());
}

TEST_F(EditorFrame, EngineFlushWaitsWhileTheAudioThreadHoldsTheLock)
{
    Window w;
    w.ticks(1);
    w.processor->applied.clear();
    // Marking parameter 5 for the engine makes the next tick try to apply it under the processor's
    // callback lock.
    w.processor->getParamManager().getParameter(5).setChangeFlags(orv::ChangeFlags::engine);

    std::atomic<bool> held{ false }, release{ false };
    // This thread holds the callback lock until release is set; the main thread waits until the
    // lock is held.
    std::thread audio([&] {
        const juce::ScopedLock lock(w.processor->getCallbackLock());
        held = true;
        while (! release)
            juce::Thread::sleep(1);
    });
    while (! held)
        juce::Thread::sleep(1);

    const auto start = juce::Time::getMillisecondCounter();
    w.ticks(1);
    // The tick returns within 200 ms without applying anything and keeps the engine flag, so the
    // change waits for a later tick instead of being lost.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 200u); // never waited for the lock
    EXPECT_TRUE(w.processor->applied.empty());
    EXPECT_TRUE(w.processor->getParamManager().getParameter(5).hasChangeFlags(orv::ChangeFlags::engine));

    release = true;
    audio.join();
    // With the lock free, the next tick applies parameter 5 once and clears its flag.
    w.ticks(1);
    EXPECT_EQ(w.processor->applied, std::vector<int>{ 5 });
    EXPECT_FALSE(w.processor->getParamManager().getParameter(5).hasChangeFlags(orv::ChangeFlags::engine));
}

TEST_F(EditorFrame, HeaderAndPresetBoxFollowTheController)
{
    Window w;
    auto& e = *w.editor;
    auto& controller = w.processor->getParamController();
    auto& manager = w.processor->getParamManager();
    // A tick brings the header and the box up to date with the controller; each change below shows
    // only after the next tick.
    w.ticks(1);

    // Slot 0 of 31, nothing to undo: up disabled, down enabled, A shown, no user presets.
    EXPECT_FALSE(e.undoButton.isEnabled());
    EXPECT_FALSE(e.redoButton.isEnabled());
    EXPECT_FALSE(e.presetUpButton.isEnabled());
    EXPECT_TRUE(e.presetDownButton.isEnabled());
    EXPECT_TRUE(e.stateAButton.isVisible());
    EXPECT_FALSE(e.stateBButton.isVisible());
    EXPECT_TRUE(e.presetBox.hasUserSlots);
    EXPECT_FALSE(e.presetBox.userSlotSelected);
    // Item ids are slot + 1, so slot 0 is id 1.
    EXPECT_EQ(e.presetBox.getSelectedId(), 1);
    // Every user slot is listed, disabled while it holds nothing.
    ASSERT_EQ(e.presetBox.getNumItems(), manager.factoryPresetCount + manager.userPresetCount);
    for (int i = manager.factoryPresetCount; i < manager.factoryPresetCount + manager.userPresetCount; ++i)
        EXPECT_FALSE(e.presetBox.isItemEnabled(i + 1)) << i;

    // The last factory slot, where the preset up button becomes enabled.
    controller.selectPreset(manager.factoryPresetCount - 1);
    controller.setParameterNormalised(3, 0.25f);
    w.ticks(1);
    EXPECT_TRUE(e.undoButton.isEnabled());
    EXPECT_TRUE(e.presetUpButton.isEnabled());
    EXPECT_FALSE(e.presetDownButton.isEnabled()); // no user preset saved to step to
    EXPECT_EQ(e.presetBox.getSelectedId(), manager.factoryPresetCount);
    EXPECT_TRUE(e.presetBox.canReset);
    EXPECT_FALSE(e.undoButton.getTooltip().isEmpty());

    ASSERT_TRUE(controller.undo());
    w.ticks(1);
    EXPECT_TRUE(e.redoButton.isEnabled());
    EXPECT_FALSE(e.redoButton.getTooltip().isEmpty());

    controller.switchToB();
    w.ticks(1);
    EXPECT_FALSE(e.stateAButton.isVisible());
    EXPECT_TRUE(e.stateBButton.isVisible());
    EXPECT_TRUE(e.copyBToAButton.isVisible());
    EXPECT_FALSE(e.copyAToBButton.isVisible());

    // Slot factoryPresetCount is the first user slot.
    ASSERT_TRUE(controller.saveAsUserPreset(manager.factoryPresetCount, "Mine"));
    w.ticks(1);
    EXPECT_TRUE(e.presetBox.hasUserSlots);
    EXPECT_TRUE(e.presetBox.userSlotSelected);
    EXPECT_TRUE(e.presetBox.canDeleteUserPreset);
    // The first user preset (saved, or pasted with a name) is listed and shown at once.
    const int firstUser = manager.factoryPresetCount;
    EXPECT_EQ(e.presetBox.getText(), "Mine");
    EXPECT_EQ(e.presetBox.getSelectedId(), firstUser + 1);
    EXPECT_EQ(e.presetBox.getItemText(e.presetBox.indexOfItemId(firstUser + 1)), "Mine");
    EXPECT_TRUE(e.presetBox.isItemEnabled(firstUser + 1));
    // The next user slot, still empty, stays disabled.
    EXPECT_FALSE(e.presetBox.isItemEnabled(firstUser + 2));
}

// The management menu exactly as a right-click on the box builds it, after the window's tick.
std::map<int, bool> presetMenuItems(TestEditor& e)
{
    // Maps each item id to whether it is enabled; separators are skipped.
    std::map<int, bool> enabled;
    const auto menu = e.presetBox.createManagementMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (! it.getItem().isSeparator)
            enabled[it.getItem().itemID] = it.getItem().isEnabled;
    return enabled;
}

// The box names the slot that plays and marks it while what plays is not that slot's preset:
// edited by hand or restored from a project or a host's preset.
TEST_F(EditorFrame, PresetBoxMarksAPresetThatPlaysOtherValues)
{
    Window w;
    auto& e = *w.editor;
    auto& controller = w.processor->getParamController();
    const juce::String name3 = controller.getPresetName(3);
    const juce::String name0 = controller.getPresetName(0);
    // The text of a slot's list item, found by its id slot + 1.
    auto itemText = [&e](int slot) { return e.presetBox.getItemText(e.presetBox.indexOfItemId(slot + 1)); };
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), name0);

    controller.selectPreset(3);
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), name3);
    controller.setParameterNormalised(3, 0.25f);
    w.ticks(1);
    // An edit after selecting slot 3 appends (modified) both to the box text and to that slot's
    // list item.
    EXPECT_EQ(e.presetBox.getText(), name3 + " (modified)");
    EXPECT_EQ(itemText(3), name3 + " (modified)");
    EXPECT_EQ(e.presetBox.getSelectedId(), 4);

    // Only the slot that plays is marked; back in the edited slot, the mark is back.
    controller.selectPreset(0);
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), name0);
    EXPECT_EQ(itemText(3), name3);
    controller.selectPreset(3);
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), name3 + " (modified)");

    // Reverting to the state the slot was loaded in removes the mark from the text and the item
    // alike.
    controller.revertToOriginalState();
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), name3);
    EXPECT_EQ(itemText(3), name3);

    // A restored state that differs from its slot's preset is marked too.
    controller.setParameterNormalised(3, 0.75f);
    // The state saved with slot 3 edited is restored after slot 0 was selected. The box moves back
    // to slot 3 (id 4) and marks it, because the values differ from the preset's.
    juce::MemoryBlock state;
    w.processor->getStateInformation(state);
    controller.revertToOriginalState();
    controller.selectPreset(0);
    w.ticks(1);
    w.processor->setStateInformation(state.getData(), (int) state.getSize());
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getSelectedId(), 4);
    EXPECT_EQ(e.presetBox.getText(), name3 + " (modified)");
}

// A name too long for the box keeps the mark in view: the label cuts what it cannot show from
// the end, so the name is the part cut. What the label draws is laid out here as its painting
// lays it out, at each of the window's scales.
TEST_F(EditorFrame, PresetBoxKeepsTheMarkInViewWithALongName)
{
    Window w;
    auto& e = *w.editor;
    auto& controller = w.processor->getParamController();
    auto& manager = controller.getManager();
    const int slot = manager.factoryPresetCount;
    // Long enough not to fit at any of the three scales, so the label has to cut it.
    const juce::String longName = "Vocal Bus Air And Body For The Second Chorus Take Seven Final";
    ASSERT_TRUE(controller.saveAsUserPreset(slot, longName));
    w.ticks(1);
    ASSERT_EQ(e.presetBox.getText(), longName);
    // Edited after saving, so the box shows the name with the mark.
    controller.setParameterNormalised(3, 0.25f);

    // The box's text is drawn by a Label child, found by its type; the layout below copies its
    // font and size.
    juce::Label* label = nullptr;
    for (auto* child : e.presetBox.getChildren())
        if ((label = dynamic_cast<juce::Label*>(child)) != nullptr)
            break;
    ASSERT_NE(label, nullptr);
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(scale);
        e.setGuiScale(scale);
        w.ticks(1);
        const auto text = e.presetBox.getText();
        EXPECT_TRUE(text.endsWith("... (modified)")) << text;
        // What stays before the ellipsis is a start of the real name, so only the end of the name
        // is cut.
        EXPECT_TRUE(longName.startsWith(text.upToLastOccurrenceOf("...", false, false))) << text;
        EXPECT_GE(text.length(), 20) << "the name is cut no further than it has to be";
        EXPECT_EQ(e.presetBox.getItemText(e.presetBox.indexOfItemId(slot + 1)), text);

        // What the label draws of a text, as it lays it out.
        const auto font = label->getLookAndFeel().getLabelFont(*label);
        // The number of lines the label can hold: its height divided by the font height, at least
        // one, as addFittedText is asked to lay it out.
        const int lines = std::max(1, (int) ((float) label->getHeight() / font.getHeight()));
        const auto drawnOf = [&](const juce::String& shown) {
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText(font, shown, 0.0f, 0.0f, (float) label->getWidth(), (float) label->getHeight(),
                                 label->getJustificationType(), lines, label->getMinimumHorizontalScale());
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                drawn << juce::String::charToString(glyphs.getGlyph(i).getCharacter());
            return drawn;
        };
        // Every character of the text is drawn, the mark last.
        EXPECT_EQ(drawnOf(text), text);
        // A character more of the name would not have fitted whole.
        const auto cutAt = text.upToLastOccurrenceOf("...", false, false).length();
        const auto longer = longName.substring(0, cutAt + 1) + "... (modified)";
        EXPECT_NE(drawnOf(longer), longer);
    }

    // A short name keeps its whole name with the mark.
    controller.selectPreset(3);
    controller.setParameterNormalised(3, 0.75f);
    w.ticks(1);
    EXPECT_EQ(e.presetBox.getText(), controller.getPresetName(3) + " (modified)");
}

TEST_F(EditorFrame, AFreshWindowOffersSavingTheFirstUserPreset)
{
    Window w;
    w.ticks(1);
    // No user preset saved yet: saving, the default state and the clipboard are all offered.
    const auto fresh = presetMenuItems(*w.editor);
    ASSERT_EQ(fresh.size(), 9u);
    for (int id : { 2, 5, 6, 7, 8 })
        EXPECT_TRUE(fresh.at(id)) << id;
    for (int id : { 1, 3, 4 })
        EXPECT_FALSE(fresh.at(id)) << id;
}

// "Revert Default State To Factory Setting" is offered while the settings file holds a saved
// default, and only then: also in an instance that opened with a project's state.
TEST_F(EditorFrame, RevertingTheDefaultIsOfferedWhileTheFileHoldsOne)
{
    for (const bool saved : { false, true })
    {
        SCOPED_TRACE(saved ? "a default saved" : "no default saved");
        juce::MemoryBlock state;
        {
            // Each pass either writes a default to the settings file or does not, checks the menu,
            // then keeps the processor's state for a second window.
            Window w;
            auto& controller = w.processor->getParamController();
            controller.selectPreset(3);
            if (saved)
            {
                ASSERT_TRUE(controller.saveAsDefaultPreset());
            }
            w.ticks(1);
            EXPECT_EQ(presetMenuItems(*w.editor).at(orv::PresetComboBox::revertDefault), saved);
            w.processor->getStateInformation(state);
        }
        Window reopened;
        // The reopened window receives the first window's state, as a project load would, yet the
        // menu still follows only the file.
        reopened.processor->setStateInformation(state.getData(), (int) state.getSize());
        reopened.ticks(1);
        EXPECT_EQ(presetMenuItems(*reopened.editor).at(orv::PresetComboBox::revertDefault), saved) << "reopened";
        if (saved)
        {
            ASSERT_TRUE(reopened.processor->getParamController().revertDefaultPreset());
        }
    }
}

TEST_F(EditorFrame, LatencyNoticesPerWrapper)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool restartSentence;
    };
    for (const auto& c :
         { Case{ juce::AudioProcessor::wrapperType_VST3, false }, Case{ juce::AudioProcessor::wrapperType_LV2, false },
           Case{ juce::AudioProcessor::wrapperType_AudioUnit, true } })
    {
        // Set for the next processor only and put back to Undefined at once, so later processors
        // get no wrapper type by accident.
        juce::AudioProcessor::setTypeOfNextNewPlugin(c.wrapper);
        Window w;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ(w.processor->wrapperType, c.wrapper);
        const int reported = w.processor->getLatencySamples();

        // A latency 64 samples above the reported one is queued for the tick, which shows the
        // notice without reporting the latency itself.
        w.editor->pendingLatency.push_back(reported + 64);
        w.ticks(1);
        auto* banner = w.editor->getBanner();
        ASSERT_NE(banner, nullptr);
        const auto sentence =
            juce::String::formatted("The plugin latency has been changed to %d samples.", reported + 64);
        // The restart sentence is added only in the AudioUnit case.
        EXPECT_EQ(banner->getText(), c.restartSentence
                                         ? sentence + " Please restart playback to refresh DAW latency compensation."
                                         : sentence);
        EXPECT_EQ(w.editor->isBannerRestartNotice(), c.restartSentence);
        // The banner lies under the 28-pixel header, full width and as tall as the header at scale
        // 1.0.
        EXPECT_EQ(banner->getBounds(), juce::Rectangle<int>(0, 28, 900, 28));
        EXPECT_EQ(w.processor->getLatencySamples(), reported); // the tick never reports latency itself

        if (c.restartSentence)
        {
            // Playback prepared again while the window is open: the notice has done its job.
            w.processor->prepareToPlay(48000.0, 256);
            w.ticks(1);
            EXPECT_EQ(w.editor->getBanner(), nullptr);

            // A change back to the reported value needs no notice.
            w.editor->pendingLatency.push_back(reported + 64);
            w.ticks(1);
            ASSERT_NE(w.editor->getBanner(), nullptr);
            // A pending value equal to the reported latency removes the banner shown for the
            // earlier change.
            w.editor->pendingLatency.push_back(reported);
            w.ticks(1);
            EXPECT_EQ(w.editor->getBanner(), nullptr);
        }
    }
}

TEST_F(EditorFrame, LatencyChangesFromTheProcessorReachOnlyAnOpenWindow)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool notice;
    };
    // Outside a playing REAPER every wrapper reports at once: the immediate ones tell the user,
    // the others have nothing left to ask for.
    for (const auto& c : { Case{ juce::AudioProcessor::wrapperType_VST3, true },
                           Case{ juce::AudioProcessor::wrapperType_Standalone, false } })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(c.wrapper);
        // Created without a window; the editor is opened by hand and its clock stopped, so
        // timerTick is called directly.
        auto processor = std::make_unique<EditorTestProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_FALSE(processor->isEditorOpen());

        // A change made while no window is open is not told to the next one.
        processor->requestLatencyChange(processor->getLatencySamples() + 100);
        std::unique_ptr<TestEditor> editor(processor->openEditor());
        editor->stopClock();
        EXPECT_TRUE(processor->isEditorOpen());
        editor->timerTick();
        EXPECT_EQ(editor->getBanner(), nullptr);

        const int latency = processor->getLatencySamples() + 32;
        processor->requestLatencyChange(latency);
        EXPECT_EQ(processor->getLatencySamples(), latency);
        editor->timerTick();
        // VST3 shows a banner without the restart sentence; Standalone shows none.
        EXPECT_EQ(editor->getBanner() != nullptr, c.notice);
        if (editor->getBanner() != nullptr)
        {
            EXPECT_FALSE(editor->isBannerRestartNotice());
        }
        editor->timerTick();
        EXPECT_EQ(editor->getBanner() != nullptr, c.notice); // taken once, the banner stays

        // Closing the editor leaves the processor with no open window.
        editor.reset();
        EXPECT_FALSE(processor->isEditorOpen());
    }
}

TEST_F(EditorFrame, UpdateBannerAtMostOnceADay)
{
    struct Case
    {
        juce::int64 ageHours;
        bool shown;
    };
    for (const auto& c : { Case{ 25, true }, Case{ 23, false } })
    {
        Window w;
        const auto now = juce::Time::currentTimeMillis();
        // The stored time lies 25 or 23 hours back, in milliseconds (hours * 3600 * 1000), on
        // either side of one day.
        const auto last = now - c.ageHours * 3600 * 1000;
        w.setSetting("last_update_check", "last_popup_time", juce::String(last));
        w.processor->getGlobalParams().getParameter(orv::GlobalParamList::showUpdateNotifications).setValue(1.0, true);
        w.editor->updateAvailable = true;
        w.editor->latestVersion = "2.1.0";

        // The banner is decided on tick 100, so 99 ticks show nothing in either case.
        w.ticks(99);
        EXPECT_EQ(w.editor->getBanner(), nullptr);
        w.ticks(1); // tick 100
        auto* banner = w.editor->getBanner();
        EXPECT_EQ(banner != nullptr, c.shown) << c.ageHours;
        if (banner != nullptr)
        {
            EXPECT_EQ(banner->getText(), "Version 2.1.0 now available! Click here to open the product page.");
            EXPECT_EQ(banner->getAction(), "updateNotificationBanner_download");
            // Showing the banner clears isUpdateAvailable and stores the time it was shown, so the
            // next day is counted from now.
            EXPECT_FALSE(w.editor->isUpdateAvailable());
            EXPECT_GE(settingOnDisk("last_update_check", "last_popup_time").getLargeIntValue(), now);
        }
        else
        {
            // When the banner is not shown, the stored time is left exactly as written.
            EXPECT_EQ(settingOnDisk("last_update_check", "last_popup_time"), juce::String(last));
        }
    }
}

TEST_F(EditorFrame, UpdateBannerKeepsItsTimingWhileTheClockRests)
{
    // A resting clock ticks about once a second: the banner's test still comes 4 s after the
    // window opened, not a hundred of those ticks later. Here ten frames are left before it, and
    // the clock rests for the time of fifteen.
    for (const bool resting : { true, false })
    {
        Window w;
        w.processor->getGlobalParams().getParameter(orv::GlobalParamList::showUpdateNotifications).setValue(1.0, true);
        w.editor->updateAvailable = true;
        w.editor->latestVersion = "2.1.0";
        w.editor->updateBannerCounter = 90;
        w.editor->setFrameClockIdle(resting);
        w.ticks(1);
        // At the default 25 fps this sleeps 15 * 1000 / 25 = 600 ms.
        juce::Thread::sleep(15 * 1000 / w.editor->getFrameRate());
        w.editor->setFrameClockIdle(resting);
        w.ticks(1);
        // At the full pace every tick is one frame, however late it comes.
        EXPECT_EQ(w.editor->getBanner() != nullptr, resting) << resting;
    }
}

TEST_F(EditorFrame, UpdateBannerReadsStoredTimesWithinASaneRange)
{
    // Stored popup times from a file no clock could have written: read within 1970 to 2200,
    // so a time beyond any clock holds the banner back and one before 1970 lets it show.
    const std::pair<const char*, bool> cases[] = {
        { "9223372036854775807", false }, { "99999999999999999999999", false }, { "7258118400000000", false },
        { "-9223372036854775808", true }, { "-99999999999999999999999", true }, { "", true },
    };
    for (const auto& [stored, shown] : cases)
    {
        Window w;
        // The stored text goes in as written, empty and out-of-range numbers included.
        w.setSetting("last_update_check", "last_popup_time", stored);
        w.processor->getGlobalParams().getParameter(orv::GlobalParamList::showUpdateNotifications).setValue(1.0, true);
        w.editor->updateAvailable = true;
        w.editor->latestVersion = "2.1.0";
        // 100 ticks reach the point where the banner is decided.
        w.ticks(100);
        EXPECT_EQ(w.editor->getBanner() != nullptr, shown) << stored;
    }
}

TEST_F(EditorFrame, UpdateBannerNeverOverAnotherBannerOrHelp)
{
    Window w;
    w.processor->getGlobalParams().getParameter(orv::GlobalParamList::showUpdateNotifications).setValue(1.0, true);
    w.editor->updateAvailable = true;
    // A banner already showing keeps its place when tick 100 decides on the update banner.
    w.editor->showInfoBanner(juce::Colours::red, "other", {}, 0, false);
    w.ticks(100);
    EXPECT_EQ(w.editor->getBanner()->getText(), "other");

    // The banner is closed through its change callback, then help is shown. With help open, 200
    // ticks still show no update banner, and the update stays available.
    w.editor->changeListenerCallback(w.editor->getBanner());
    w.editor->setHelpOverlay(std::make_unique<orv::AbstractOverlay>());
    w.ticks(200);
    EXPECT_EQ(w.editor->getBanner(), nullptr);
    EXPECT_TRUE(w.editor->isUpdateAvailable());
}

//==============================================================================
TEST_F(EditorFrame, OneFetchForTwoStartsAndTheAnswerIsKept)
{
    orvtest::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    // 2.0.10 comes with a trailing newline. It is stored without it and counts as newer than
    // 2.0.6, although as text 2.0.10 sorts before 2.0.6.
    server.body = "2.0.10\n";
    Window w;
    // Points the update check at the local server.
    w.setSetting("update_server", "url", server.urlFor("/"));

    // A second start while the first fetch runs starts no other; the server counts one request.
    w.editor->startUpdateCheck();
    w.editor->startUpdateCheck();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return w.editor->isUpdateAvailable(); }, 8000));
    orvtest::pumpUntil([&] { return ! w.editor->getUpdateFetch().isThreadRunning(); });
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_EQ(w.editor->getLatestVersion(), "2.0.10");
    EXPECT_EQ(settingOnDisk("last_update_check", "version"), "2.0.10");
    EXPECT_TRUE(server.lastRequestLine.startsWith("GET /api/version.php?p=ORV%20Tessaly%20M "));
}

TEST_F(EditorFrame, UntrustedOrUnknownAnswersAreNotKept)
{
    orvtest::RecordingPlatformServices platform;
    orv::PlatformServices::ScopedOverride use(platform);
    Window w;
    // Replies are keyed by the exact URL the editor requests.
    const auto url = w.editor->getUpdateRequest().toString(true);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> answers;
    for (const char* text : { "Unknown product ORV Tessaly M", "<html>3.0.0</html>", "9.9.9; rm -rf" })
        answers.emplace_back(text, juce::MemoryBlock(text, std::strlen(text)));
    // Bytes that are no UTF-8 text, or hold a zero byte after a version.
    for (const char* name :
         { "update-answer-lone-utf8-lead-byte-overread.txt", "update-answer-stray-continuation-byte-accepted.txt" })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(
            juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted/window").getChildFile(name).loadFileAsData(bytes));
        answers.emplace_back(name, bytes);
    }
    // 11 bytes: 10.0.0, a zero byte and junk.
    answers.emplace_back("version, zero byte, junk", juce::MemoryBlock("10.0.0\0junk", 11));
    // A version, spaces up to the read limit, then anything: more than the limit is no answer.
    const auto padded = "9.9.9" + juce::String::repeatedString(" ", orv::UpdateVersion::kMaxAnswerBytes - 5) + "junk";
    // 9.9.9 takes 5 bytes, so the spaces fill exactly kMaxAnswerBytes, and junk lies past the
    // limit.
    answers.emplace_back("version padded past the limit", juce::MemoryBlock(padded.toRawUTF8(), padded.length()));
    for (const auto& [answer, bytes] : answers)
    {
        platform.replies[url] = { 200, {}, bytes };
        // Each answer starts with an update marked available. Refusing the answer clears the mark,
        // and the stored version stays 2.0.6.
        w.editor->updateAvailable = true;
        w.editor->startUpdateCheck();
        ASSERT_TRUE(orvtest::pumpUntil([&] { return ! w.editor->isUpdateAvailable(); }, 4000)) << answer;
        orvtest::pumpUntil([&] { return ! w.editor->getUpdateFetch().isThreadRunning(); });
        EXPECT_EQ(settingOnDisk("last_update_check", "version"), "2.0.6") << answer;
    }
}

TEST_F(EditorFrame, ClosingWhileAFetchHangsNeitherBlocksLongNorDelivers)
{
    orvtest::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    // silent makes the server take the request without answering, so the fetch hangs.
    server.silent = true;
    auto w = std::make_unique<Window>();
    w->setSetting("update_server", "url", server.urlFor("/"));
    // The default timeouts, which a host's message thread must not sit out.
    ASSERT_EQ(w->editor->getUpdateFetch().connectionTimeoutMs, orv::AsyncUrl::kDefaultConnectionTimeoutMs);
    w->editor->startUpdateCheck();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return server.requests.load() > 0; }, 4000));

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the window while the fetch hangs must take less than kStopTimeoutMs.
    w.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, (juce::uint32) orv::AsyncUrl::kStopTimeoutMs);

    // The server answers after all, to nobody: nothing may reach the closed window.
    server.silent = false;
    // 300 ms of message loop give a late answer the chance to arrive.
    orvtest::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(server.requests.load(), 1);
}

//==============================================================================
TEST_F(EditorFrame, SliderGesturesNestUndoInsideTheHostGesture)
{
    Window w;
    auto& e = *w.editor;
    auto& controller = w.processor->getParamController();
    // Band 1's gain parameter, whose index also appears in the host's events.
    const int index = orv::EqParam::bandIndex(1, orv::EqParam::bandGain);
    const juce::String i(index);

    struct HostGestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override
        {
            // Each host event records the undo count at that moment, which shows whether the undo
            // entry is opened and closed inside the host gesture.
            events.push_back("host begin " + juce::String(i) + ", undo " + juce::String(undoCount()));
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override
        {
            events.push_back("host end " + juce::String(i) + ", undo " + juce::String(undoCount()));
        }
        std::function<int()> undoCount;
        std::vector<juce::String> events;
    } host;
    host.undoCount = [&] { return controller.getHistoryTexts().undoCount; };
    w.processor->addListener(&host);

    orv::BetterSlider slider("s");
    slider.setParameter(&w.processor->getParamManager().getParameter(index), index);
    slider.addListener(&e);

    // An untouched drag: the undo entry that began inside the host gesture is dropped before it ends.
    e.sliderDragStarted(&slider);
    // Starting a drag opens an undo entry at once.
    EXPECT_EQ(controller.getHistoryTexts().undoCount, 1);
    e.sliderDragEnded(&slider);
    ASSERT_EQ(host.events.size(), 2u);
    // The host sees undo 0 at both ends: its begin comes before the entry is opened, and the
    // untouched entry is gone before its end.
    EXPECT_EQ(host.events[0], "host begin " + i + ", undo 0");
    EXPECT_EQ(host.events[1], "host end " + i + ", undo 0");

    // A real edit reaches the parameter and stays undoable.
    e.sliderDragStarted(&slider);
    // sendNotificationSync makes the change reach the editor's listener before the drag ends.
    slider.setValue(0.75, juce::sendNotificationSync);
    e.sliderDragEnded(&slider);
    EXPECT_NEAR(w.processor->getParamManager().getParameter(index).getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_EQ(host.events.back(), "host end " + i + ", undo 1");

    // Sliders bound to nothing, or not parameter sliders, change nothing and start nothing.
    orv::BetterSlider unbound("u");
    juce::Slider plain;
    // An unbound BetterSlider and a plain juce::Slider go through all three callbacks, and the
    // host still has only its four events.
    for (juce::Slider* s : { (juce::Slider*) &unbound, &plain })
    {
        e.sliderDragStarted(s);
        e.sliderValueChanged(s);
        e.sliderDragEnded(s);
    }
    EXPECT_EQ(host.events.size(), 4u);
    w.processor->removeListener(&host);
}

TEST_F(EditorFrame, MouseDragOnTheWindowIsOneUndoableHostGesture)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    Window w;
    auto& e = *w.editor;
    w.ticks(4); // the curtain takes every click until it is gone
    const int index = orv::EqParam::bandIndex(2, orv::EqParam::bandGain);

    struct HostGestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int i) override
        {
            events.add("begin " + juce::String(i));
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int i) override
        {
            events.add("end " + juce::String(i));
        }
        juce::StringArray events;
        int changes = 0;
    } host;
    w.processor->addListener(&host);

    orv::BetterSlider slider("gain");
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setParameter(&w.processor->getParamManager().getParameter(index), index);
    slider.addListener(&e);
    e.addAndMakeVisible(slider);
    // Placed at (100, 100) inside the window, and the window is put on the desktop, so a real drag
    // reaches the slider.
    slider.setBounds(100, 100, 300, 30);
    e.addToDesktop(0);
    e.setVisible(true);
    orvtest::pumpBriefly();

    const float before = w.processor->getParamManager().getParameter(index).getNormalisedValue();
    orvtest::dragWithMouse(slider, { 150.0f, 15.0f }, { 280.0f, 15.0f });
    orvtest::pumpBriefly();

    EXPECT_EQ(host.events.joinIntoString(","), "begin " + juce::String(index) + ",end " + juce::String(index));
    EXPECT_GT(host.changes, 0);
    EXPECT_NE(w.processor->getParamManager().getParameter(index).getNormalisedValue(), before);
    // One begin and one end for the whole drag, value changes in between, and a single undo entry.
    EXPECT_EQ(w.processor->getParamController().getHistoryTexts().undoCount, 1);
    e.removeFromDesktop();
    e.removeChildComponent(&slider);
    w.processor->removeListener(&host);
}

TEST_F(EditorFrame, ClockTicksAtTheSetRate)
{
    forgetSettings();
    {
        EditorTestProcessor writer;
        writer.getParamController().setSetting("refreshRate", "fps", "20");
    }
    Window w(false);
    // 20 fps give 50 ms (1000 / 20).
    ASSERT_EQ(w.editor->getTimerInterval(), 50);
    ASSERT_TRUE(orvtest::pumpUntil([&] { return w.editor->ticks >= 1; }, 2000));
    const int first = w.editor->ticks;
    orvtest::pumpUntil([] { return false; }, 1000);
    // Ticks counted during one second after the first tick.
    const int inOneSecond = w.editor->ticks - first;
    // Never faster than the rate; a loaded machine may make it slower.
    EXPECT_LE(inOneSecond, 21);
    EXPECT_GE(inOneSecond, 5);
}

TEST_F(EditorFrame, ControlParameterIndexOnlyForShowingComponents)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    Window w;
    auto& e = *w.editor;
    orv::BetterSlider slider("s");
    slider.setParameter(&w.processor->getParamManager().getParameter(4), 4);
    juce::ToggleButton toggle;
    e.addAndMakeVisible(toggle);
    // parameterComponents pairs a component with a parameter index, here 12.
    e.parameterComponents.add({ &toggle, 12 });
    e.addToDesktop(0);
    e.setVisible(true);

    // A BetterSlider answers with its bound index even without being added to the window; a
    // registered component answers only while it is visible.
    EXPECT_EQ(e.getControlParameterIndex(slider), 4);
    EXPECT_EQ(e.getControlParameterIndex(toggle), 12);
    toggle.setVisible(false);
    EXPECT_EQ(e.getControlParameterIndex(toggle), -1);
    juce::Label other;
    EXPECT_EQ(e.getControlParameterIndex(other), -1);
    e.removeFromDesktop();
}

TEST_F(EditorFrame, MouseSettingsReachEverySlider)
{
    Window w;
    auto& e = *w.editor;
    orv::BetterSlider a("a"), b("b");
    e.sliders.add(&a);
    e.sliders.add(&b);

    struct Case
    {
        int mode, sensitivity, increment;
        bool velocity;
        int pixels;
        double velocitySensitivity;
        bool snap;
    };
    // In these cases the pixels follow 950 - 4 * sensitivity (946, 550, 150) and the velocity
    // sensitivity follows 0.6 + 0.0075 * sensitivity (0.6075, 1.35, 2.1). Mode 1 turns velocity
    // mode off, and increment 1 turns snapping on.
    for (const auto& c : { Case{ 0, 1, 0, true, 946, 0.6075, false }, Case{ 0, 100, 0, true, 550, 1.35, false },
                           Case{ 0, 200, 0, true, 150, 2.1, false }, Case{ 0, 100, 1, false, 550, 1.35, true },
                           Case{ 1, 100, 0, false, 550, 1.35, false } })
    {
        e.applyMouseSettings(c.mode, c.sensitivity, c.increment);
        for (auto* s : { &a, &b })
        {
            EXPECT_EQ(s->getVelocityBasedMode(), c.velocity) << c.sensitivity;
            EXPECT_EQ(s->getMouseDragSensitivity(), c.pixels) << c.sensitivity;
            EXPECT_NEAR(s->getVelocitySensitivity(), c.velocitySensitivity, 1e-6) << c.sensitivity;
            EXPECT_EQ(s->getVelocityThreshold(), 1);
            EXPECT_NEAR(s->getVelocityOffset(), 0.02, 1e-12);
            EXPECT_FALSE(s->getVelocityModeIsSwappable());
            EXPECT_EQ(s->snapMode, c.snap);
        }
    }

    // The tick applies them when a preference changed, with "sliderIncrement" from the settings.
    auto& globals = w.processor->getGlobalParams();
    // The tick applies the mouse settings for a parameter flagged with ChangeFlags::window.
    // Sensitivity 200 gives 150 pixels, and the increment is read from the sliderIncrement
    // setting.
    w.setSetting("sliderIncrement", "mode", "1");
    globals.getParameter(orv::GlobalParamList::mouseSensitivity).setValue(200.0, true);
    globals.getParameter(orv::GlobalParamList::mouseSensitivity).setChangeFlags(orv::ChangeFlags::window);
    w.ticks(1);
    EXPECT_EQ(a.getMouseDragSensitivity(), 150);
    EXPECT_TRUE(a.snapMode);
    e.sliders.clear();
}

//==============================================================================
struct TrackedOverlay : orv::WindowOverlay
{
    TrackedOverlay(const juce::String& title, int& deletions) : WindowOverlay(title), deleted(deletions) {}
    ~TrackedOverlay() override { ++deleted; }
    // Sized with the dialog's scale: 360.5 * 1.5 = 540.75 becomes 540, and 360.5 * 1.0 becomes
    // 360.
    void setScale(float s) override
    {
        WindowOverlay::setScale(s);
        setSize((int) (360.5f * s), (int) (140.5f * s));
    }
    // Counts this overlay's destruction into a counter the test owns.
    int& deleted;
};

// Counts the top-level desktop components that are an ORVDialog.
int dialogsOnDesktop()
{
    int n = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<orv::ORVDialog*>(juce::Desktop::getInstance().getComponent(i)) != nullptr)
            ++n;
    return n;
}

TEST_F(EditorFrame, OneDialogAtATime)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    Window w;
    auto& e = *w.editor;
    e.setGuiScale(1.5f);
    int deletions = 0;

    auto* first = new TrackedOverlay("FIRST", deletions);
    e.showOverlayDialog(first);
    ASSERT_NE(e.getDialog(), nullptr);
    // The title bar is 30 pixels at scale 1.0, and 45 at 1.5.
    EXPECT_EQ(e.getDialog()->getTitleBarHeight(), 45);
    EXPECT_EQ(e.getDialog()->getName(), "FIRST");
    EXPECT_TRUE(e.getDialog()->isCurrentlyModal());
    EXPECT_EQ(first->getWidth(), 540);
    EXPECT_EQ(e.getDialog()->getContentComponent(), first);

    auto* second = new TrackedOverlay("SECOND", deletions);
    // Showing a second overlay destroys the first together with its dialog, and one dialog stays
    // on the desktop.
    e.showOverlayDialog(second);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(dialogsOnDesktop(), 1);
    EXPECT_EQ(e.getDialogOverlay(), second);

    // Rescaling reaches the open dialog and its overlay.
    e.setGuiScale(1.0f);
    EXPECT_EQ(e.getDialog()->getTitleBarHeight(), 30);
    EXPECT_EQ(second->getWidth(), 360);

    // The title bar's close button: the dialog and its overlay go, and nothing else happens.
    e.getDialog()->closeButtonPressed();
    EXPECT_EQ(e.getDialog(), nullptr);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(dialogsOnDesktop(), 0);

    // An overlay's close request, and any banner's, closes the dialog.
    e.showOverlayDialog(new TrackedOverlay("THIRD", deletions));
    // This banner goes away on its own while the loop is pumped, and its going closes the dialog.
    e.showInfoBanner(juce::Colours::red, "short", {}, 50, false);
    ASSERT_TRUE(orvtest::pumpUntil([&] { return e.getBanner() == nullptr; }, 3000));
    EXPECT_EQ(e.getDialog(), nullptr);
    EXPECT_EQ(deletions, 3);

    e.showOverlayDialog(new TrackedOverlay("FOURTH", deletions));
    // The overlay's change message asks for closing; the dialog goes asynchronously, hence the
    // pumping.
    e.getDialogOverlay()->sendChangeMessage();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return e.getDialog() == nullptr; }, 3000));
    EXPECT_EQ(deletions, 4);

    // Closing the window with a dialog open takes the dialog along.
    e.showOverlayDialog(new TrackedOverlay("FIFTH", deletions));
    // Resetting the editor alone destroys the open dialog and its overlay.
    w.editor.reset();
    EXPECT_EQ(deletions, 5);
    EXPECT_EQ(dialogsOnDesktop(), 0);
}

TEST_F(EditorFrame, HelpLayerCloseRequestRestoresTooltipsAndClosesTheDialog)
{
    Window w;
    auto& e = *w.editor;
    int deletions = 0;
    auto help = std::make_unique<orv::AbstractOverlay>();
    auto* helpLayer = help.get();
    e.setHelpOverlay(std::move(help));
    // The help overlay covers the whole window.
    EXPECT_EQ(helpLayer->getBounds(), e.getLocalBounds());
    if (haveDisplay())
        e.showOverlayDialog(new TrackedOverlay("T", deletions));
    // The help layer's change callback removes the help and any open dialog.
    e.changeListenerCallback(helpLayer);
    EXPECT_EQ(e.getHelpOverlay(), nullptr);
    EXPECT_EQ(e.getDialog(), nullptr);
    EXPECT_EQ(deletions, haveDisplay() ? 1 : 0);
}

TEST_F(EditorFrame, BannerReplacesTheOldOneAndClicksReachTheEditor)
{
    Window w;
    auto& e = *w.editor;
    w.ticks(4); // the curtain, always on top, is gone
    e.setGuiScale(1.25f);
    e.showInfoBanner(juce::Colours::yellowgreen, "one", "updateNotificationBanner_download", 0, false);
    juce::Component::SafePointer<orv::InfoBanner> first(e.getBanner());
    // Showing a second banner destroys the first, which the SafePointer shows by clearing itself.
    e.showInfoBanner(juce::Colours::yellowgreen, "two", {}, 0, true);
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_EQ(e.getBanner()->getText(), "two");
    // At 1.25 the banner sits under the 35-pixel header, 35 pixels tall and 1125 wide, as the last
    // and topmost child.
    EXPECT_EQ(e.getBanner()->getBounds(), juce::Rectangle<int>(0, 35, 1125, 35));
    EXPECT_EQ(e.getBanner()->getScale(), 1.25f);
    EXPECT_EQ(e.getChildren().getLast(), e.getBanner());
    EXPECT_TRUE(e.isBannerRestartNotice());
}

TEST_F(EditorFrame, MenuResultsReachOnlyALiveEditor)
{
    Window w;
    juce::Component::SafePointer<juce::Component> target(w.editor.get());
    // forComponent holds the editor through a safe pointer, so once the editor is deleted the
    // callback is handed null.
    auto callback =
        juce::ModalCallbackFunction::forComponent(orv::OrvanelEditor::menuResultCallback, target.getComponent());
    callback->modalStateFinished(7);
    EXPECT_EQ(w.editor->chosenMenuItems, std::vector<int>{ 7 });

    // A null component and a component that is no editor are both ignored.
    orv::OrvanelEditor::menuResultCallback(3, nullptr);
    juce::Label notAnEditor;
    orv::OrvanelEditor::menuResultCallback(3, &notAnEditor);
    EXPECT_EQ(w.editor->chosenMenuItems.size(), 1u);

    w.editor.reset();
    callback->modalStateFinished(8); // the editor is gone: nobody receives it
}

//==============================================================================
TEST_F(EditorFrame, DestroyedFromInsideItsOwnTickWithoutHangingOrTicking)
{
    // No Window here: the clock keeps running, so the tick comes from the message loop.
    auto processor = std::make_unique<EditorTestProcessor>();
    auto* editor = processor->openEditor();
    bool destroyed = false;
    editor->onDestroyed = [&] { destroyed = true; };
    // The host closes the window from a nested loop inside a tick.
    editor->onTick = [&] { delete editor; };
    ASSERT_TRUE(orvtest::pumpUntil([&] { return destroyed; }, 3000));
    EXPECT_FALSE(orv::LiveEditorSet::get().contains(editor));
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
    // 150 ms more of message loop give any stray tick the chance to reach the deleted editor.
    orvtest::pumpUntil([] { return false; }, 150);
}

TEST_F(EditorFrame, QueuedTicksNeverReachAClosedWindow)
{
    EditorTestProcessor processor;
    // 100 fps give a 10 ms interval, so the 25 ms sleep below leaves time for the timer to post a
    // tick before deletion.
    processor.getParamController().setSetting("refreshRate", "fps", "100");
    for (int round = 0; round < 5; ++round)
    {
        auto* editor = processor.openEditor();
        ASSERT_EQ(editor->getTimerInterval(), 10);
        ASSERT_TRUE(orvtest::pumpUntil([&] { return editor->ticks > 2; }, 3000));
        // Let the clock post a message that will still be queued when the window goes.
        juce::Thread::sleep(25);
        int ticksAfter = 0;
        bool gone = false;
        // Counts ticks that reach this editor after deletion; gone is set right after delete.
        editor->onTick = [&] {
            if (gone)
                ++ticksAfter;
        };
        delete editor;
        gone = true;
        orvtest::pumpUntil([] { return false; }, 60);
        EXPECT_EQ(ticksAfter, 0);
    }
}

TEST_F(EditorFrame, DefaultLookSurvivesClosingOneOfTwoWindows)
{
    using LookAndFeelOverlay = std::remove_reference_t<decltype(TestEditor::lookAndFeelOverlay)>;
    // The default look and feel becomes the overlay of the window opened last. Closing the other
    // window leaves it in place, and closing both restores a default that is no overlay.
    auto first = std::make_unique<Window>();
    auto second = std::make_unique<Window>();
    auto* look = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE(dynamic_cast<LookAndFeelOverlay*>(look), nullptr);
    EXPECT_EQ(look, &second->editor->lookAndFeelOverlay);

    first.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    EXPECT_EQ(&second->editor->lookAndFeelOverlay, look);

    second.reset();
    EXPECT_EQ(dynamic_cast<LookAndFeelOverlay*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace
