#include "ParamControllerTestSupport.h"
#include "common/SpawnSelf.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace lockbound
{
juce::String env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

juce::File heldSignal, releaseSignal;

// The live user presets of the settings file, read by the framework's own parser: name to number.
std::map<juce::String, int> livePresets(const juce::File& file)
{
    std::map<juce::String, int> found;
    const auto root = juce::parseXML(file);
    const auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    for (auto* e = presets != nullptr ? presets->getFirstChildElement() : nullptr; e != nullptr;
         e = e->getNextElement())
        if (e->getIntAttribute("_No_") >= 1000 && e->getIntAttribute("_Deleted_") == 0)
            found[e->getStringAttribute("_Name_")] = e->getIntAttribute("_No_");
    return found;
}

// Waits for a file another process makes: an order, bounded only so a broken child fails the test
// instead of hanging it.
bool waitForFile(const juce::File& file)
{
    for (int i = 0; i < 120000 && ! file.existsAsFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return file.existsAsFile();
}

// The other process: saves a preset and stops between its checks and its write, holding the
// settings folder's lock, until the test lets it go. Run only by the test that starts it.
TEST(SettingsLockHolder, DISABLED_PausesBetweenItsChecksAndItsWrite)
{
    const juce::String configRoot = env("ORV_HOLDER_CONFIG");
    ASSERT_TRUE(configRoot.isNotEmpty());
    ::setenv("XDG_CONFIG_HOME", configRoot.toRawUTF8(), 1);
    orv::ProductSettingsCache::get().release();
    heldSignal = juce::File(env("ORV_HOLDER_HELD"));
    releaseSignal = juce::File(env("ORV_HOLDER_RELEASE"));
    orv::ParamManager::betweenCheckAndWrite = [] {
        heldSignal.create();
        waitForFile(releaseSignal);
    };
    orv::ParamController controller(orv::createParamManager(), "ORV Tessaly M.conf");
    ASSERT_GE(controller.saveAsNewUserPreset("Held"), 0);
}

class SettingsLockBound : public orvtest::ControllerTest
{
};

// Another process holds the settings between its checks and its write for as long as this one
// works. Every operation here waits for it once, for the whole operation however deeply its file
// accesses nest, and then writes nothing and tells the settings are busy; the other process then
// writes the document it read, and nothing this one was told done is lost by it.
TEST_F(SettingsLockBound, AnOperationWaitsOnceThenWritesNothingAndTellsTheSettingsAreBusy)
{
    const int mine = controller->saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    const juce::File root = orvtest::temporaryConfigRoot();
    const juce::File held = root.getChildFile("held"), release = root.getChildFile("release");
    held.deleteFile();
    release.deleteFile();

    const pid_t pid =
        orvtest::spawnSelfRunning("SettingsLockHolder.DISABLED_PausesBetweenItsChecksAndItsWrite", "ORV_HOLDER_",
                                  { "ORV_HOLDER_CONFIG=" + root.getFullPathName().toStdString(),
                                    "ORV_HOLDER_HELD=" + held.getFullPathName().toStdString(),
                                    "ORV_HOLDER_RELEASE=" + release.getFullPathName().toStdString() });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(held)) << "the other process holds the settings";

    struct Operation
    {
        const char* what;
        std::function<bool()> toldDone;
    };
    controller->selectPreset(mine);
    edit(orv::EqParam::bandIndex(4, orv::EqParam::bandGain), 3.0);
    const Operation operations[] = {
        { "save as new", [&] { return controller->saveAsNewUserPreset("Other") >= 0; } },
        { "overwrite",
          [&] {
              return controller->overwriteCurrentUserPreset("Mine").result
                     == orv::ParamController::OverwriteOutcome::saved;
          } },
        { "delete", [&] { return controller->deleteCurrentUserPreset(); } },
        { "save as default", [&] { return controller->saveAsDefaultPreset(); } },
    };
    using Access = orv::ProductSettingsCache::FileAccess;
    std::map<juce::String, bool> told;
    juce::String waits;
    for (const auto& op : operations)
    {
        const int waitedBefore = Access::getWaitsTimedOut();
        const int boundedBefore = Access::getBoundedWaits();
        const auto start = std::chrono::steady_clock::now();
        told[op.what] = op.toldDone();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        waits << op.what << " " << (int) ms << " ms; ";
        EXPECT_EQ(Access::getWaitsTimedOut() - waitedBefore, 1) << op.what << ": one wait, however deep it nests";
        EXPECT_EQ(Access::getBoundedWaits() - boundedBefore, 1) << op.what << ": no access waits again inside it";
        EXPECT_FALSE(told[op.what]) << op.what;
        EXPECT_TRUE(controller->presetFileBusy()) << op.what << ": the user is told the settings are busy";
    }
    const int waitedBefore = Access::getWaitsTimedOut();
    const int boundedBefore = Access::getBoundedWaits();
    EXPECT_FALSE(controller->setSetting("ui_scale", "scale", "1.5")) << "a setting is not written either";
    EXPECT_EQ(Access::getWaitsTimedOut() - waitedBefore, 1) << "a setting's write waits once";
    EXPECT_EQ(Access::getBoundedWaits() - boundedBefore, 1) << "a setting's write waits once";

    // What only looks at the file waits for nobody: the preset menu opening (the list follows the
    // file, the damaged-file check), the window's checks of a new preset's number and name, a
    // setting read, and "Reset to Original State" of a user preset.
    const std::pair<const char*, std::function<void()>> reads[] = {
        { "menu opening",
          [&] {
              controller->followPresetFile();
              controller->settingsFileDamaged();
          } },
        { "free number and name checks",
          [&] {
              manager().findFreeUserSlot(kConf);
              controller->presetNameExists("Another", true);
          } },
        { "setting read",
          [&] {
              orv::ProductSettingsCache::get().release();
              juce::String value;
              controller->getSetting("ui_scale", "scale", {}, value);
          } },
        { "reset to original", [&] { controller->revertToOriginalState(); } },
    };
    for (const auto& [what, read] : reads)
    {
        const int before = Access::getWaitsTimedOut();
        const int boundedBefore = Access::getBoundedWaits();
        const auto start = std::chrono::steady_clock::now();
        read();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        waits << what << " " << (int) ms << " ms; ";
        EXPECT_EQ(Access::getWaitsTimedOut(), before) << what << " waited";
        EXPECT_EQ(Access::getBoundedWaits(), boundedBefore) << what << " waited";
    }
    RecordProperty("waits", waits.toStdString());

    ASSERT_TRUE(release.create());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saved";

    const auto live = livePresets(confFile());
    EXPECT_EQ(live.count("Held"), 1u);
    EXPECT_EQ(live.count("Mine"), told["delete"] ? 0u : 1u);
    EXPECT_EQ(live.count("Other"), told["save as new"] ? 1u : 0u) << "told saved, then lost";
    // Nothing here claims what the file does not hold: the list and what plays are as before.
    EXPECT_EQ(manager().currentPreset, mine);
    EXPECT_EQ(controller->getPresetName(mine), "Mine");
}
} // namespace lockbound
