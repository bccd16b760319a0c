// The test programs' own scratch folders: copies of a program running at once never share one,
// and the settings folder a test process works in goes with the process however it ends.
#include "common/SpawnSelf.h"
#include "common/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Copies of a test program started at once make their folders from the same parent and prefix,
// within the same moment: here threads of one process stand for them, let go together. A name
// that every copy shares, or one found free and then made, hands two of them one folder; a maker
// that tries a taken name for good never returns.
TEST(ScratchFolders, FoldersMadeAtOnceFromOneNameAreEachTheirOwn)
{
    constexpr int kMakers = 8;
    const juce::File parent = orvtest::temporaryConfigRoot().getChildFile("copies");
    struct Makers
    {
        std::vector<juce::File> folders = std::vector<juce::File>(kMakers);
        std::atomic<int> ready{ 0 };
        std::atomic<int> done{ 0 };
        std::atomic<bool> go{ false };
    };
    // Shared with the makers, which may outlive a failing test.
    auto makers = std::make_shared<Makers>();
    for (int i = 0; i < kMakers; ++i)
        std::thread([makers, parent, i] {
            ++makers->ready;
            while (! makers->go.load())
                std::this_thread::yield();
            const juce::File folder = orvtest::makeOwnFolder(parent, "copy");
            // What this copy keeps in its folder, which no other may overwrite.
            folder.getChildFile("kept").replaceWithText(juce::String(i));
            makers->folders[(size_t) i] = folder;
            ++makers->done;
        }).detach();
    while (makers->ready.load() < kMakers)
        std::this_thread::yield();
    makers->go = true;
    const auto start = std::chrono::steady_clock::now();
    while (makers->done.load() < kMakers && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(makers->done.load(), kMakers) << "a maker never returned";

    std::set<juce::String> names;
    for (int i = 0; i < kMakers; ++i)
    {
        const juce::File& folder = makers->folders[(size_t) i];
        names.insert(folder.getFullPathName());
        EXPECT_EQ(folder.getChildFile("kept").loadFileAsString(), juce::String(i)) << folder.getFullPathName();
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << folder.getFullPathName();
    }
    EXPECT_EQ((int) names.size(), kMakers) << "folders shared";
}

// The children below run in a process of their own, whose temporary folder is one of the
// parent's. Each tells the parent where its settings folder is, fills it as tests do, and ends.
void tellAndFillSettingsFolder()
{
    const char* temp = std::getenv("TMPDIR");
    ASSERT_NE(temp, nullptr);
    ASSERT_TRUE(juce::File(temp)
                    .getChildFile("settings-folder")
                    .replaceWithText(orvtest::temporaryConfigRoot().getFullPathName()));
    ASSERT_TRUE(orvtest::settingsFolder().getChildFile("written").replaceWithText("a test's settings"));
}

TEST(ScratchFoldersChild, DISABLED_FailsAndReturns)
{
    tellAndFillSettingsFolder();
    FAIL() << "ends the program with a failed test";
}

TEST(ScratchFoldersChild, DISABLED_EndsByExit)
{
    tellAndFillSettingsFolder();
    ADD_FAILURE() << "ends the program from within a test";
    std::exit(1);
}

// A test process leaves no settings folder behind, whether it returns from its tests (a failed
// one among them) or a test ends it by exit, as a child process that a test starts may.
TEST(ScratchFolders, TheSettingsFolderGoesWithItsProcess)
{
    for (const char* ending :
         { "ScratchFoldersChild.DISABLED_FailsAndReturns", "ScratchFoldersChild.DISABLED_EndsByExit" })
    {
        SCOPED_TRACE(ending);
        const juce::File temp = orvtest::makeOwnFolder(orvtest::temporaryConfigRoot(), "child-temp");
        const pid_t pid =
            orvtest::spawnSelfRunning(ending, "TMPDIR=", { "TMPDIR=" + temp.getFullPathName().toStdString() });
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;

        const juce::File told = temp.getChildFile("settings-folder");
        ASSERT_TRUE(told.existsAsFile()) << "the child told of no settings folder";
        const juce::File folder(told.loadFileAsString());
        EXPECT_TRUE(folder.isAChildOf(temp)) << folder.getFullPathName();
        EXPECT_FALSE(folder.exists()) << "left behind: " << folder.getFullPathName();
    }
}
} // namespace
