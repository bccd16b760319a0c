#include <gtest/gtest.h>

#include "common/OutsideFolders.h"
#include "common/TestEnvironment.h"
#include "params/ConfigFile.h"
#include "params/DataFolderRecovery.h"
#include "params/EqualiserParameters.h"
#include "params/GlobalParamList.h"
#include "params/ParamController.h"
#include "params/ProductSettingsCache.h"
#include "params/SettingsFolder.h"

#include <functional>

using namespace orv;

namespace
{
constexpr const char* kConf = "ORV Tessaly M.conf";

// The user's data, and the complete data of the import whose swap was interrupted.
void writeData(const juce::File& folder, const juce::String& who, int sensitivity)
{
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("global.conf")
                    .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvanel><mouseSensitivity>"
                                     + juce::String(sensitivity) + "</mouseSensitivity></Orvanel>\n"));
    ASSERT_TRUE(folder.getChildFile(kConf).replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvanel><mine value=\"" + who
        + "\"/><presets><preset _No_=\"1000\" _Name_=\"" + who + "\"/></presets></Orvanel>\n"));
    ASSERT_TRUE(folder.getChildFile("presets/Other Product").createDirectory());
    ASSERT_TRUE(folder.getChildFile("presets/Other Product/" + who + ".xml").replaceWithText("<preset/>"));
}

// What the product runs on, read back from the files of a folder.
struct Found
{
    int sensitivity = 0;
    juce::String setting;
    bool otherProductsPreset = false;
};

Found readData(const juce::File& folder, const juce::String& who)
{
    Found found;
    if (const auto globals = ConfigFile::parse(folder.getChildFile("global.conf")))
        if (const auto* e = globals->getChildByName("mouseSensitivity"))
            found.sensitivity = e->getAllSubText().getIntValue();
    if (const auto product = ConfigFile::parse(folder.getChildFile(kConf)))
        if (const auto* e = product->getChildByName("mine"))
            found.setting = e->getStringAttribute("value");
    found.otherProductsPreset = folder.getChildFile("presets/Other Product/" + who + ".xml").existsAsFile();
    return found;
}

// Each way the product first touches its data folder, as a host or the Standalone starting it
// does, with what that first use reads (the user's values are 42 and "user").
struct FirstUse
{
    const char* name;
    std::function<juce::String()> use;
    juce::String readsAsUsers;
};

const std::vector<FirstUse>& firstUses()
{
    static const std::vector<FirstUse> uses{
        { "the settings folder helper, and a caller that makes the folder",
          [] {
              getSettingsFolder().createDirectory();
              return juce::String();
          },
          {} },
        { "the preferences", [] { return GlobalParamList().getParameter(GlobalParamList::mouseSensitivity).getText(); },
          "42" },
        { "a product setting read",
          [] {
              juce::File file;
              juce::String out;
              ProductSettingsCache::get().getSetting(kConf, file, "mine", "value", {}, out);
              return out;
          },
          "user" },
        { "a product setting written",
          [] {
              juce::File file;
              ProductSettingsCache::get().setSetting(kConf, file, "rendering", "written", "yes");
              return juce::String();
          },
          {} },
        { "a parameter controller, with its saved presets",
          [] {
              ParamController controller(createParamManager(), kConf, [] { return juce::uint32(0); });
              return juce::String(controller.presetNameExists("user", false) ? "user" : "");
          },
          "user" },
        { "a preset saved",
          [] {
              auto manager = createParamManager();
              manager->saveCurrentPresetToFile(kConf);
              return juce::String();
          },
          {} },
    };
    return uses;
}

class InterruptedSwap : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        reset();
        DataFolderRecovery::takeFindings();
    }

    static void reset()
    {
        ProductSettingsCache::get().release();
        orvtest::removeTree(root());
        ASSERT_TRUE(root().createDirectory());
    }

    // Everything beside the data folder lives here, a folder of the temporary settings root.
    static juce::File root() { return orvtest::temporaryConfigRoot(); }
    static juce::File data() { return root().getChildFile("Orvanel"); }

    // The folders an import swaps, as they stand after each of its steps where the file system
    // cannot exchange two folders at once: the new data complete beside the live one, an empty
    // folder made for the old one to go to, the live folder moved there, the new one in its place.
    enum class Step
    {
        asideMade,
        liveMovedAside,
        newInPlace
    };

    // Leaves the data folder's place (holding the user's data) as step leaves it. Returns the
    // folder set aside.
    static juce::File interrupt(const juce::File& live, Step step)
    {
        const auto aside = live.getSiblingFile(live.getFileName() + ".replaced-3f9a0c");
        const auto fresh = live.getSiblingFile(live.getFileName() + ".temp-b71e");
        writeData(live, "user", 42);
        writeData(fresh, "import", 77);
        const bool done = step == Step::asideMade
                              ? aside.createDirectory().wasOk()
                              : live.moveFileTo(aside) && (step != Step::newInPlace || fresh.moveFileTo(live));
        EXPECT_TRUE(done);
        return aside;
    }
};
} // namespace

// A start after a swap that stopped with the data folder moved aside runs on the user's data:
// the first use, whichever it is, puts the folder back before anything can make a new one of
// defaults. Where the data folder is a link (a dotfile manager's), it is the folder the link
// names that was swapped, and the link leads nowhere until that folder is back.
TEST_F(InterruptedSwap, AStartAfterTheDataWasMovedAsideRunsOnTheUsersData)
{
    for (const bool linked : { false, true })
        for (const auto& first : firstUses())
        {
            SCOPED_TRACE(juce::String(first.name) + (linked ? ", linked data folder" : ""));
            reset();
            const auto live = linked ? root().getChildFile("dotfiles/Orvanel") : data();
            if (linked)
            {
                ASSERT_TRUE(root().getChildFile("dotfiles").createDirectory()
                            && live.createSymbolicLink(data(), false));
            }
            const auto aside = interrupt(live, Step::liveMovedAside);
            ASSERT_FALSE(data().isDirectory());

            EXPECT_EQ(first.use(), first.readsAsUsers);
            const auto found = readData(live, "user");
            EXPECT_EQ(found.sensitivity, 42);
            EXPECT_EQ(found.setting, "user");
            EXPECT_TRUE(found.otherProductsPreset);
            EXPECT_FALSE(aside.exists());
            EXPECT_EQ(linked, data().isSymbolicLink());
            EXPECT_EQ(DataFolderRecovery::takeFindings(),
                      juce::StringArray("\"" + aside.getFullPathName() + "\" was put back as \""
                                        + live.getFullPathName() + "\""));
        }
}

// Stopped before the data folder moved, or after the new one took its place, a swap leaves a
// data folder in place: the product runs on that one (the user's data, or the complete import)
// and the folder aside stays as it is, for the settings window to name.
TEST_F(InterruptedSwap, AStartBesideAFolderInPlaceRunsOnItAndLeavesTheOneAside)
{
    for (const auto& [step, who] : { std::pair{ Step::asideMade, "user" }, std::pair{ Step::newInPlace, "import" } })
        for (const auto& first : firstUses())
        {
            SCOPED_TRACE(juce::String(first.name) + ", running on " + who);
            reset();
            const auto aside = interrupt(data(), step);
            const auto asideBefore = orvtest::treeBelow(aside);

            first.use();
            EXPECT_EQ(readData(data(), who).sensitivity, juce::String(who) == "user" ? 42 : 77);
            EXPECT_EQ(readData(data(), who).setting, who);
            EXPECT_EQ(orvtest::treeBelow(aside), asideBefore);
            EXPECT_TRUE(DataFolderRecovery::takeFindings().isEmpty());
        }
}

// A first start with no data anywhere still makes the folder and its defaults; a folder of the
// same name that only looks set aside is not ours and stays where it is.
TEST_F(InterruptedSwap, AFirstStartWithNothingAsideMakesTheDefaults)
{
    const auto notOurs = data().getSiblingFile("Orvanel.replaced-notes");
    ASSERT_TRUE(notOurs.getChildFile("global.conf").create());
    GlobalParamList preferences;
    EXPECT_EQ(preferences.getParameter(GlobalParamList::mouseSensitivity).getText(), "100");
    EXPECT_TRUE(data().getChildFile("global.conf").existsAsFile());
    EXPECT_TRUE(notOurs.getChildFile("global.conf").existsAsFile());
    EXPECT_TRUE(DataFolderRecovery::takeFindings().isEmpty());
}
