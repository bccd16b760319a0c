#include "common/TestEnvironment.h"
#include "params/ProductSettingsCache.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/platform/LinuxPlatformServices.h"
#include "ui/frame/platform/RealChooser.h"
#include "ui/frame/platform/RecordingPlatformServices.h"
#include "ui/frame/settings/LocalDataPackage.h"
#include "ui/frame/settings/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The export and import choosers on a system whose home has no desktop folder (a server, a
// minimal desktop): they open in a folder that exists, and an export named without its ending
// is written as a package the import lists.
namespace
{
using orv::LocalDataPackage;

// Points HOME at a new empty folder for the test's life.
struct TemporaryHome
{
    TemporaryHome()
    {
        if (const char* old = std::getenv("HOME"))
            previous = old;
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        if (previous.isNotEmpty())
            ::setenv("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv("HOME");
        home.deleteRecursively();
    }
    juce::String previous;
    juce::File home = juce::File::createTempFile("orv-home");
};

class LocalDataChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvtest::prepareVirtualDisplay();
        LocalDataPackage::getDataFolder().createDirectory();
        LocalDataPackage::getDataFolder().getChildFile("global.conf").replaceWithText("<globals/>");
        overlay = std::make_unique<orv::SettingsOverlay>("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr,
                                                         nullptr);
    }
    void TearDown() override
    {
        overlay.reset();
        LocalDataPackage::getDataFolder().deleteRecursively();
        LocalDataPackage::getPreviousDataFolder().deleteRecursively();
        orv::ProductSettingsCache::get().release();
    }

    juce::File inHome(const juce::String& name) const
    {
        return juce::File::createFileWithoutCheckingPath(home.getFullPathName() + "/" + name);
    }

    TemporaryHome temporaryHome;
    const juce::File& home = temporaryHome.home;
    orvtest::RecordingPlatformServices services;
    orv::PlatformServices::ScopedOverride useServices{ services };
    std::unique_ptr<orv::SettingsOverlay> overlay;
};

TEST_F(LocalDataChooser, WithoutADesktopFolderBothChoosersOpenInTheHomeFolder)
{
    ASSERT_FALSE(home.getChildFile("Desktop").exists());
    services.fileToChoose = juce::File();
    overlay->exportButton.triggerClick();
    overlay->importButton.triggerClick();
    orvtest::pumpBriefly();
    ASSERT_EQ(services.chooserLocations.size(), 2);
    for (const auto& location : services.chooserLocations)
    {
        EXPECT_TRUE(location.isDirectory()) << location.getFullPathName();
        EXPECT_EQ(location, home);
    }
    // (The toolkit may keep caches in hidden folders of the home.)
    for (const auto& f : home.findChildFiles(juce::File::findFilesAndDirectories, false))
        EXPECT_TRUE(f.getFileName().startsWith(".")) << "a cancelled export wrote " << f.getFullPathName();

    // With a desktop folder, they open there.
    home.getChildFile("Desktop").createDirectory();
    services.chooserLocations.clear();
    overlay->exportButton.triggerClick();
    overlay->importButton.triggerClick();
    orvtest::pumpBriefly();
    ASSERT_EQ(services.chooserLocations.size(), 2);
    for (const auto& location : services.chooserLocations)
        EXPECT_EQ(location, home.getChildFile("Desktop"));
}

TEST_F(LocalDataChooser, AnExportNamedWithoutItsEndingIsWrittenAsAZipAndImportsBack)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    for (const Case c : { Case{ "Desktop", "Desktop.zip" }, Case{ "backup", "backup.zip" },
                          Case{ "backup.2026", "backup.2026.zip" }, Case{ "mine.zip", "mine.zip" },
                          Case{ "MINE.ZIP", "MINE.ZIP" }, Case{ "~mine", "~mine.zip" }, Case{ "~", "~.zip" } })
    {
        SCOPED_TRACE(c.typed);
        services.messageBoxes.clear();
        services.messageBoxButtons.clear();
        // As the dialog hands it over: the typed name inside the chosen folder, "~" and all.
        services.fileToChoose = inHome(c.typed);
        overlay->exportButton.triggerClick();
        ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
        EXPECT_EQ(services.messageBoxes[0], "Local data export complete: The local data package has been exported.");
        EXPECT_EQ(services.messageBoxButtons[0], "Ok");
        EXPECT_TRUE(inHome(c.written).existsAsFile());
        if (juce::String(c.typed) != c.written)
        {
            EXPECT_FALSE(inHome(c.typed).exists());
        }
    }

    // What was written is a package the import takes.
    LocalDataPackage::getDataFolder().getChildFile("global.conf").replaceWithText("<changed/>");
    services.messageBoxes.clear();
    services.fileToChoose = home.getChildFile("backup.zip");
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_TRUE(services.messageBoxes[0].startsWith("Local data import complete: ")) << services.messageBoxes[0];
    EXPECT_EQ(LocalDataPackage::getDataFolder().getChildFile("global.conf").loadFileAsString(), "<globals/>");
}

// The export through the framework's own chooser, as the button opens it: a name typed there that
// starts with "~" is a file in the folder the chooser shows, never one in a home folder or at the
// root of the file system.
TEST_F(LocalDataChooser, ATildeNameTypedInTheRealChooserIsWrittenInTheShownFolder)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    juce::Desktop::getInstance().setMousePosition({ 0, 0 });
    // The real dialogs; the message boxes only recorded.
    struct RealChooserServices : orv::LinuxPlatformServices
    {
        void showMessageBoxAsync(juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
                                 juce::Component*, std::function<void()> onClosed, const juce::String&) override
        {
            boxes.add(title + ": " + message);
            if (onClosed)
                onClosed();
        }
        juce::StringArray boxes;
    } real;
    orv::PlatformServices::ScopedOverride useReal{ real };

    for (const juce::String typed : { "~mine", "~" })
    {
        SCOPED_TRACE(typed);
        real.boxes.clear();
        overlay->exportButton.triggerClick();
        auto* dialog = orvtest::waitForChooser();
        if (dialog == nullptr)
            GTEST_SKIP() << "the desktop's own file dialog opened";
        auto* field = orvtest::chooserNameField(*dialog);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(orvtest::pumpUntil([&] { return field->hasKeyboardFocus(false); }, 3000));
        ASSERT_TRUE(orvtest::typeTextOnDesktop(typed));
        ASSERT_TRUE(orvtest::pumpUntil([&] { return field->getText() == typed; })) << field->getText();
        ASSERT_TRUE(orvtest::typeOnDesktop("Return"));
        ASSERT_TRUE(orvtest::pumpUntil([&] { return ! real.boxes.isEmpty(); }, 3000));
        EXPECT_EQ(real.boxes[0], "Local data export complete: The local data package has been exported.");
        const auto written = inHome(typed + ".zip");
        EXPECT_TRUE(written.existsAsFile()) << written.getFullPathName();
        EXPECT_TRUE(juce::ZipFile(written).getEntry("global.conf") != nullptr);
    }
}

// The chooser warns about the name it was given; when ".zip" is added to it and that file is
// there, the user is asked before it is replaced, and "Cancel" keeps it.
TEST_F(LocalDataChooser, AnExportOntoAnEarlierPackageUnderTheAddedEndingAsksFirst)
{
    juce::StringArray questions;
    bool answer = false;
    overlay->askQuestion = [&](const juce::String& title, const juce::String& text, const juce::String& yes,
                               std::function<void(bool)> answerWith) {
        questions.add(title + ": " + text + " [" + yes + "]");
        answerWith(answer);
    };
    const auto earlier = home.getChildFile("mybackup.zip");
    ASSERT_TRUE(earlier.replaceWithText("last week's package"));

    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE(overwrite ? "Overwrite" : "Cancel");
        questions.clear();
        services.messageBoxes.clear();
        answer = overwrite;
        services.fileToChoose = home.getChildFile("mybackup");
        overlay->exportButton.triggerClick();
        orvtest::pumpUntil([&] { return ! questions.isEmpty() && (! overwrite || ! services.messageBoxes.isEmpty()); });
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0], "File already exists: There's already a file called: " + earlier.getFullPathName()
                                    + "\n\nAre you sure you want to overwrite it? [Overwrite]");
        if (overwrite)
        {
            EXPECT_EQ(services.messageBoxes,
                      juce::StringArray("Local data export complete: The local data package has been exported."));
            EXPECT_TRUE(juce::ZipFile(earlier).getEntry("global.conf") != nullptr);
        }
        else
        {
            orvtest::pumpBriefly();
            EXPECT_TRUE(services.messageBoxes.isEmpty());
            EXPECT_EQ(earlier.loadFileAsString(), "last week's package");
        }
    }

    // A name the chooser itself confirmed is not asked about twice.
    questions.clear();
    services.messageBoxes.clear();
    services.fileToChoose = earlier;
    overlay->exportButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_TRUE(questions.isEmpty());
}
} // namespace
