#include "common/SpawnSelf.h"
#include "common/TestEnvironment.h"
#include "ui/frame/HeaderTestSupport.h"
#include "ui/frame/overlays/ConfirmationOverlay.h"
#include "ui/frame/overlays/ORVDialog.h"
#include "ui/frame/overlays/TextEntryOverlay.h"
#include "ui/frame/overlays/WindowOverlay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using namespace orvtest;

#define REQUIRE_SHARED_DISPLAY()                                                                                       \
    if (! haveDisplay())                                                                                               \
    ORV_LEAVE_WITHOUT_DISPLAY("needs the virtual display")

juce::String itemText(HeaderEditor& e, int slot)
{
    return e.presetBox.getItemText(e.presetBox.indexOfItemId(slot + 1));
}
} // namespace

// Another instance deleted the preset this window lists and saved its own under the freed
// number: the deletion changes nothing, the window says why in plain words (not as a file it
// could not write), and the list shows what the file holds.
TEST_F(Header, APresetChangedInAnotherInstanceIsLeftAloneAndTheWindowSaysSo)
{
    REQUIRE_SHARED_DISPLAY();
    HeaderWindow w;
    auto& e = *w.editor;
    auto& controller = w.controller();
    const int mine = controller.saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    {
        TestProcessor other;
        auto& theirs = other.getParamController();
        theirs.selectPreset(mine);
        ASSERT_TRUE(theirs.deleteCurrentUserPreset());
        ASSERT_EQ(theirs.saveAsNewUserPreset("Theirs"), mine);
    }
    controller.selectPreset(mine);
    pumpBriefly();
    w.desktop.messageBoxes.clear();

    e.actionListenerCallback("deleteUserPresetOverlay_delete");
    ASSERT_EQ(w.desktop.messageBoxes.size(), 1);
    const juce::String& message = w.desktop.messageBoxes[0];
    EXPECT_TRUE(message.startsWith("Preset not deleted: ")) << message;
    EXPECT_TRUE(message.contains("changed in another instance")) << message;
    EXPECT_FALSE(message.contains(controller.getConfFile().getFullPathName())) << message;
    EXPECT_EQ(controller.getPresetName(mine), "Theirs");
    TestProcessor fresh;
    EXPECT_EQ(fresh.getProgramName(mine), "Theirs") << "the file keeps the other instance's preset";
}

// The preset list shows what the file holds as it opens: a preset another instance renamed is
// listed under its new name.
TEST_F(Header, ThePresetListFollowsTheFileAsItOpens)
{
    REQUIRE_SHARED_DISPLAY();
    HeaderWindow w;
    auto& e = w.showOnScreenAndSettle(50);
    auto& controller = w.controller();
    const int mine = controller.saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    e.presetBox.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ(itemText(e, mine), "Mine");
    {
        TestProcessor other;
        other.getParamController().selectPreset(mine);
        ASSERT_EQ(other.getParamController().overwriteCurrentUserPreset("Yours").result,
                  orv::ParamController::OverwriteOutcome::savedAndRenamed);
    }
    e.presetBox.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ(itemText(e, mine), "Yours");
    EXPECT_EQ(controller.getPresetName(mine), "Yours");
}

namespace goneui
{
using namespace orvtest;
// What the other instance does to "Mine" (the rows): deleted, then "Theirs" saved from
// "Boiler Plate" into the freed number; renamed "Yours"; overwritten with newer values.
enum class Elsewhere
{
    deletedThenNumberReused,
    renamed,
    overwritten
};

const int kGain4 = orv::EqParam::bandIndex(4, orv::EqParam::bandGain);

void actElsewhere(orv::OrvanelAudioProcessor& y, int mine, Elsewhere what)
{
    auto& cy = y.getParamController();
    cy.selectPreset(mine);
    if (what == Elsewhere::deletedThenNumberReused)
    {
        ASSERT_TRUE(cy.deleteCurrentUserPreset());
        for (int i = 0; i < y.getNumPrograms(); ++i)
            if (y.getProgramName(i) == "Boiler Plate")
                cy.selectPreset(i);
        y.setParameterFromEditor(kGain4, 0.8f);
        ASSERT_EQ(cy.saveAsNewUserPreset("Theirs"), mine) << "the freed number is taken again";
    }
    else if (what == Elsewhere::renamed)
    {
        ASSERT_EQ(cy.overwriteCurrentUserPreset("Yours").result,
                  orv::ParamController::OverwriteOutcome::savedAndRenamed);
    }
    else
    {
        y.setParameterFromEditor(kGain4, 0.9f);
        ASSERT_EQ(cy.overwriteCurrentUserPreset("Mine").result, orv::ParamController::OverwriteOutcome::saved);
    }
}

juce::String envText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// The other instance in a process of its own on the same settings folder.
void actInAnotherProcess(int mine, Elsewhere what)
{
    const pid_t pid = orvtest::spawnSelfRunning(
        "PresetsElsewhere.DISABLED_ActOnMine", "ORV_ELSEWHERE_",
        { "ORV_ELSEWHERE_CONFIG=" + temporaryConfigRoot().getFullPathName().toStdString(),
          "ORV_ELSEWHERE_SLOT=" + std::to_string(mine), "ORV_ELSEWHERE_ROW=" + std::to_string((int) what) });
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process did its row";
}

// The menu item or control on screen whose accessible title the test takes (the open popup menu's
// items among them); null when none shows.
juce::Component* findOnScreenWhere(const std::function<bool(const juce::String&)>& takes, juce::Component* in = nullptr)
{
    if (in == nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* found = findOnScreenWhere(takes, desktop.getComponent(i)))
                return found;
        return nullptr;
    }
    if (! in->isShowing())
        return nullptr;
    if (auto* handler = in->getAccessibilityHandler(); handler != nullptr && takes(handler->getTitle()))
        return in;
    for (auto* child : in->getChildren())
        if (auto* found = findOnScreenWhere(takes, child))
            return found;
    return nullptr;
}

juce::Component* findOnScreen(const juce::String& text)
{
    return findOnScreenWhere([&text](const juce::String& title) { return title == text; });
}

juce::Component* findOnScreenStartingWith(const juce::String& start)
{
    return findOnScreenWhere([&start](const juce::String& title) { return title.startsWith(start); });
}

// A click of the display's own pointer (button 1 left, 3 right) on the middle of a component, as
// a user's mouse makes it.
bool clickOnScreen(juce::Component& component, int button)
{
    const auto at = component.getScreenBounds().getCentre();
    juce::ChildProcess xdotool;
    juce::StringArray command{ "xdotool", "mousemove",         "--sync", juce::String(at.x), juce::String(at.y),
                               "click",   juce::String(button) };
    return xdotool.start(command, 0) && xdotool.waitForProcessToFinish(5000) && xdotool.getExitCode() == 0;
}

// A click on the preset box through the window's peer, as the windowing system delivers it: the
// left button opens the preset list, the right one the management menu.
bool clickPresetBox(HeaderEditor& e, bool rightButton)
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpBriefly();
    auto* peer = e.presetBox.getPeer();
    if (peer == nullptr)
        return false;
    const auto at =
        peer->getComponent().getLocalPoint(&e.presetBox, e.presetBox.getLocalBounds().getCentre().toFloat());
    const juce::ModifierKeys pressed(rightButton ? juce::ModifierKeys::rightButtonModifier
                                                 : juce::ModifierKeys::leftButtonModifier);
    auto time = (juce::int64) juce::Time::getMillisecondCounter();
    for (const auto mods : { juce::ModifierKeys(), pressed, juce::ModifierKeys() })
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
        time += 40;
    }
    return true;
}

juce::Component* openMenuAndFind(HeaderEditor& e, const juce::String& item)
{
    if (! clickPresetBox(e, true))
        return nullptr;
    juce::Component* found = nullptr;
    pumpUntil([&] { return (found = findOnScreen(item)) != nullptr; }, 5000);
    // The menu takes a click only some time after it opened, as it does from a user's hand.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400);
    return found;
}

orv::WindowOverlay* openDialogOverlay()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* dialog = dynamic_cast<orv::ORVDialog*>(desktop.getComponent(i));
            dialog != nullptr && dialog->isShowing())
            return dynamic_cast<orv::WindowOverlay*>(dialog->getContentComponent());
    return nullptr;
}

// A dialog that opened is confirmed as a user would, with the name it offers: what the menu item
// would have done is done.
void confirmOpenDialog()
{
    auto* overlay = openDialogOverlay();
    juce::Button* confirm = nullptr;
    if (auto* confirmation = dynamic_cast<orv::ConfirmationOverlay*>(overlay))
        confirm = &confirmation->confirmButton;
    else if (auto* entry = dynamic_cast<orv::TextEntryOverlay*>(overlay))
        confirm = &entry->confirmButton;
    if (confirm == nullptr)
        return;
    pumpBriefly();
    clickOnScreen(*confirm, 1);
    pumpUntil([] { return openDialogOverlay() == nullptr; }, 5000);
}

// The settings file's element of a user preset number, as text.
juce::String presetElementText(int number)
{
    const auto root = juce::parseXML(settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName));
    const auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    for (auto* e = presets != nullptr ? presets->getFirstChildElement() : nullptr; e != nullptr;
         e = e->getNextElement())
        if (e->getIntAttribute("_No_") == number && e->getIntAttribute("_Deleted_") == 0)
            return e->toString();
    return {};
}

int liveNumberNamed(const juce::String& name)
{
    const auto root = juce::parseXML(settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName));
    const auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    for (auto* e = presets != nullptr ? presets->getFirstChildElement() : nullptr; e != nullptr;
         e = e->getNextElement())
        if (e->getStringAttribute("_Name_") == name && e->getIntAttribute("_Deleted_") == 0)
            return e->getIntAttribute("_No_");
    return -1;
}

// Run only by the test below, in a process of its own.
TEST(PresetsElsewhere, DISABLED_ActOnMine)
{
    ::setenv("XDG_CONFIG_HOME", envText("ORV_ELSEWHERE_CONFIG").toRawUTF8(), 1);
    orv::ProductSettingsCache::get().release();
    TestProcessor y;
    actElsewhere(y, envText("ORV_ELSEWHERE_SLOT").getIntValue(),
                 (Elsewhere) envText("ORV_ELSEWHERE_ROW").getIntValue());
}

// The window plays an edited "Mine"; another instance, in this process or another, deletes it and
// saves its own under the number, renames it, or overwrites it. Opened, the window's preset menu
// tells so in plain words, the box names "Mine" with the mark, overwrite and delete are not on
// offer (clicked, they do nothing), and what plays is saved as a new preset: the other's preset
// is untouched in every row, and the edit the window played is what the new preset holds.
TEST_F(Header, APresetGoneFromTheFileIsKeptUnsavedAndNothingTouchesTheOthersPreset)
{
    REQUIRE_SHARED_DISPLAY();
    struct Row
    {
        Elsewhere what;
        bool otherProcess;
        const char* mark;
    };
    const Row rows[] = {
        { Elsewhere::deletedThenNumberReused, false, " (changed elsewhere)" },
        { Elsewhere::renamed, false, " (changed elsewhere)" },
        { Elsewhere::overwritten, false, " (changed elsewhere)" },
        { Elsewhere::deletedThenNumberReused, true, " (changed elsewhere)" },
        { Elsewhere::renamed, true, " (changed elsewhere)" },
        { Elsewhere::overwritten, true, " (changed elsewhere)" },
    };
    int touched = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String((int) row.what) + (row.otherProcess ? " in another process" : " in this process"));
        forgetHeaderSettings();
        HeaderWindow w;
        auto& e = w.showOnScreenAndSettle(50);
        // The window's first frames lift the curtain that keeps clicks off it while it opens.
        for (int tick = 0; tick < 5; ++tick)
            e.timerTick();
        auto& cx = w.controller();
        const int mine = cx.saveAsNewUserPreset("Mine");
        ASSERT_GE(mine, 0);
        cx.selectPreset(mine);
        w.processor->setParameterFromEditor(kGain4, 0.2f);
        const double played = cx.getManager().getParameter(kGain4).getValue();

        if (row.otherProcess)
            actInAnotherProcess(mine, row.what);
        else
        {
            TestProcessor y;
            actElsewhere(y, mine, row.what);
        }
        const int number = orv::ParamManager::slotNumber(mine);
        const juce::String theirs = presetElementText(number);
        ASSERT_TRUE(theirs.isNotEmpty());

        // The user right-clicks the box: the list follows the file as the menu opens.
        auto* deleteItem = openMenuAndFind(e, "Delete Selected User Preset");
        ASSERT_NE(deleteItem, nullptr) << "the menu opened";
        auto* notice = findOnScreenStartingWith("\"Mine\" was ");
        EXPECT_NE(notice, nullptr) << "the menu says what happened";
        if (notice != nullptr)
        {
            EXPECT_TRUE(notice->getAccessibilityHandler()->getTitle().contains("another instance"));
        }
        EXPECT_EQ(e.presetBox.getText(), juce::String("Mine") + row.mark);
        EXPECT_EQ(cx.getManager().getParameter(kGain4).getValue(), played) << "what plays stays";

        ASSERT_TRUE(clickOnScreen(*deleteItem, 1));
        pumpBriefly();
        EXPECT_EQ(openDialogOverlay(), nullptr) << "delete is not on offer";
        confirmOpenDialog();
        touched += presetElementText(number) != theirs ? 1 : 0;
        auto* overwriteItem = openMenuAndFind(e, "Overwrite/Rename Selected User Preset...");
        ASSERT_NE(overwriteItem, nullptr);
        ASSERT_TRUE(clickOnScreen(*overwriteItem, 1));
        pumpBriefly();
        EXPECT_EQ(openDialogOverlay(), nullptr) << "overwrite is not on offer";
        confirmOpenDialog();
        touched += presetElementText(number) != theirs ? 1 : 0;

        // "Save As New" keeps what plays.
        auto* saveItem = openMenuAndFind(e, "Save As New Global User Preset...");
        ASSERT_NE(saveItem, nullptr);
        ASSERT_TRUE(clickOnScreen(*saveItem, 1));
        ASSERT_TRUE(pumpUntil([] { return openDialogOverlay() != nullptr; }, 5000)) << "the dialog opens";
        pumpBriefly();
        ASSERT_TRUE(typeOnDesktop("K e p t Return"));
        ASSERT_TRUE(pumpUntil([] { return liveNumberNamed("Kept") > 0; }, 5000)) << "saved as new";
        touched += presetElementText(number) != theirs ? 1 : 0;
        EXPECT_NE(liveNumberNamed("Kept"), number);
        TestProcessor fresh;
        fresh.setCurrentProgram(fresh.programNamed("Kept"));
        EXPECT_EQ(fresh.getParamManager().getParameter(kGain4).getValue(), played) << "the edit that played";
        juce::PopupMenu::dismissAllActiveMenus();
        pumpBriefly();
    }
    EXPECT_EQ(touched, 0) << "menu steps that changed the other's preset";
    RecordProperty("othersPresetTouched", touched);
}

// The preset list's items on screen, by their accessible titles (the window's own controls left
// out).
juce::StringArray listedOnScreen(const HeaderEditor& e)
{
    juce::StringArray titles;
    std::function<void(juce::Component&)> collect = [&](juce::Component& c) {
        if (! c.isShowing())
            return;
        if (auto* handler = c.getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            titles.add(handler->getTitle());
        for (auto* child : c.getChildren())
            collect(*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent(i) != &e)
            collect(*desktop.getComponent(i));
    return titles;
}

// A new instance on a settings file that does not parse lists no user preset, and its preset menu
// says why in plain words, and that the file is left as it is; opening its menus writes nothing
// to the file. On a sound file the same steps list the preset and say nothing of the kind.
TEST_F(Header, ADamagedSettingsFileListsNoUserPresetsAndThePresetMenuSaysSo)
{
    REQUIRE_SHARED_DISPLAY();
    struct Row
    {
        const char* what;
        std::function<juce::String(const juce::String&)> damage;
        bool damaged;
    };
    const Row rows[] = {
        { "sound", [](const juce::String& good) { return good; }, false },
        { "truncated", [](const juce::String& good) { return good.substring(0, good.length() / 2); }, true },
        { "emptied", [](const juce::String&) { return juce::String(); }, true },
        { "a stray <", [](const juce::String& good) { return good.replaceFirstOccurrenceOf("<presets", "< <presets"); },
          true },
    };
    const juce::File file = settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        forgetHeaderSettings();
        int mine;
        {
            TestProcessor saver;
            mine = saver.getParamController().saveAsNewUserPreset("Mine");
            ASSERT_GE(mine, 0);
        }
        const juce::String good = file.loadFileAsString();
        ASSERT_TRUE(good.contains("\"Mine\""));
        ASSERT_TRUE(file.replaceWithText(row.damage(good)));
        ASSERT_EQ(file.loadFileAsString() != good, row.damaged);
        const juce::String onDisk = file.loadFileAsString();
        orv::ProductSettingsCache::get().release();

        HeaderWindow w;
        auto& e = w.showOnScreenAndSettle(50);
        for (int tick = 0; tick < 5; ++tick)
            e.timerTick();
        ASSERT_EQ(w.controller().settingsFileDamaged(), row.damaged);

        // The preset list, opened by a left click.
        ASSERT_TRUE(clickPresetBox(e, false));
        ASSERT_TRUE(pumpUntil([&] { return listedOnScreen(e).contains("Boiler Plate"); }, 5000)) << "the list opened";
        EXPECT_EQ(listedOnScreen(e).contains("Mine"), ! row.damaged);
        int userPresetsOffered = 0;
        const int factory = w.controller().getManager().factoryPresetCount;
        for (int i = 0; i < e.presetBox.getNumItems(); ++i)
            if (e.presetBox.getItemId(i) > factory && e.presetBox.isItemEnabled(e.presetBox.getItemId(i)))
                ++userPresetsOffered;
        EXPECT_EQ(userPresetsOffered, row.damaged ? 0 : 1);
        EXPECT_EQ(e.presetBox.isItemEnabled(mine + 1), ! row.damaged);

        // The management menu, opened by a right click.
        ASSERT_NE(openMenuAndFind(e, "Save As New Global User Preset..."), nullptr) << "the menu opened";
        const juce::String notice = "The settings file is damaged: the user presets it holds cannot be listed or "
                                    "saved. It is left as it is: "
                                    + file.getFullPathName();
        const auto menu = listedOnScreen(e);
        EXPECT_EQ(menu.contains(notice), row.damaged) << menu.joinIntoString("\n");
        int aboutTheFile = 0;
        for (const auto& item : menu)
            aboutTheFile += item.containsIgnoreCase("settings file") ? 1 : 0;
        EXPECT_EQ(aboutTheFile, row.damaged ? 1 : 0) << menu.joinIntoString("\n");

        juce::PopupMenu::dismissAllActiveMenus();
        pumpBriefly();
        // A sound file takes the window's own settings; a damaged one is never written.
        if (row.damaged)
        {
            EXPECT_EQ(file.loadFileAsString(), onDisk) << "the file is left as it is";
        }
    }
}

// Waits for a file another process makes: an order, bounded only so a broken child fails the test
// instead of hanging it.
bool waitForFile(const juce::File& file)
{
    for (int i = 0; i < 120000 && ! file.existsAsFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return file.existsAsFile();
}

juce::File holderHeld, holderRelease;

// Run only by the test below, in a process of its own: a save that stops between its checks and
// its write, holding the settings folder's lock, until the test lets it go.
TEST(PresetsElsewhere, DISABLED_HoldTheSettings)
{
    ::setenv("XDG_CONFIG_HOME", envText("ORV_ELSEWHERE_CONFIG").toRawUTF8(), 1);
    orv::ProductSettingsCache::get().release();
    holderHeld = juce::File(envText("ORV_ELSEWHERE_HELD"));
    holderRelease = juce::File(envText("ORV_ELSEWHERE_RELEASE"));
    orv::ParamManager::betweenCheckAndWrite = [] {
        holderHeld.create();
        waitForFile(holderRelease);
    };
    TestProcessor holder;
    ASSERT_GE(holder.getParamController().saveAsNewUserPreset("Held"), 0);
}

// What the window tells when a preset operation wrote nothing, whole, for each reason: the file
// is damaged, another program holds the settings, another instance changed the preset, the file
// cannot be written.
TEST_F(Header, APresetOperationThatWroteNothingTellsWhy)
{
    REQUIRE_SHARED_DISPLAY();
    const juce::File file = settingsFolder().getChildFile(orv::OrvanelAudioProcessor::kSettingsFileName);
    const juce::File root = temporaryConfigRoot();
    const juce::File held = root.getChildFile("held"), release = root.getChildFile("release");
    const juce::String notDeleted = "Preset not deleted: The user preset \"Mine\" was not deleted.\n\n";
    struct Row
    {
        const char* what;
        const char* action;
        juce::String told;
    };
    const Row rows[] = {
        { "damaged", "deleteUserPresetOverlay_delete",
          notDeleted + "The settings file is damaged, so nothing was written to it; it is left as it is:\n"
              + file.getFullPathName() },
        { "busy", "deleteUserPresetOverlay_delete",
          notDeleted
              + "The settings are busy: another program that shares them held them for too long, so nothing was "
                "written. Try again in a moment." },
        { "changed elsewhere", "deleteUserPresetOverlay_delete",
          notDeleted
              + "The preset was changed in another instance or program since this one listed it, so nothing was "
                "written. The preset list now shows the presets as they are saved." },
        { "unwritable", "overwriteDefaultPresetOverlay_overwrite",
          "Default state not saved: The default state was not saved.\n\nThe settings file could not be written:\n"
              + file.getFullPathName() + "\n\nCheck that its folder exists and that you may write to it." },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        forgetHeaderSettings();
        file.deleteRecursively();
        HeaderWindow w;
        auto& controller = w.controller();
        const int mine = controller.saveAsNewUserPreset("Mine");
        ASSERT_GE(mine, 0);
        controller.selectPreset(mine);

        pid_t holder = -1;
        const juce::String kind = row.what;
        if (kind == "damaged")
            ASSERT_TRUE(file.replaceWithText("<Orvanel><presets>"));
        else if (kind == "busy")
        {
            held.deleteFile();
            release.deleteFile();
            holder = orvtest::spawnSelfRunning("PresetsElsewhere.DISABLED_HoldTheSettings", "ORV_ELSEWHERE_",
                                               { "ORV_ELSEWHERE_CONFIG=" + root.getFullPathName().toStdString(),
                                                 "ORV_ELSEWHERE_HELD=" + held.getFullPathName().toStdString(),
                                                 "ORV_ELSEWHERE_RELEASE=" + release.getFullPathName().toStdString() });
            ASSERT_GT(holder, 0);
            ASSERT_TRUE(waitForFile(held)) << "the other process holds the settings";
        }
        else if (kind == "changed elsewhere")
        {
            TestProcessor other;
            other.getParamController().selectPreset(mine);
            ASSERT_EQ(other.getParamController().overwriteCurrentUserPreset("Yours").result,
                      orv::ParamController::OverwriteOutcome::savedAndRenamed);
        }
        else
        {
            ASSERT_TRUE(file.deleteFile());
            ASSERT_TRUE(file.createDirectory());
        }
        pumpBriefly();
        w.desktop.messageBoxes.clear();

        w.editor->actionListenerCallback(row.action);
        if (holder > 0)
        {
            ASSERT_TRUE(release.create());
            int status = 0;
            ASSERT_EQ(::waitpid(holder, &status, 0), holder);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saved";
        }
        EXPECT_EQ(w.desktop.messageBoxes, juce::StringArray(row.told));
    }
    file.deleteRecursively();
    held.deleteFile();
    release.deleteFile();
}
} // namespace goneui
