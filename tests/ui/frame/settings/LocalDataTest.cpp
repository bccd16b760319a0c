#include "common/AudioThreadUsage.h"
#include "common/FileSizeLimit.h"
#include "common/OutsideFolders.h"
#include "common/UnwrittenPipe.h"
#include "common/TestEnvironment.h"
#include "params/ProductSettingsCache.h"
#include "params/SettingsFolder.h"
#include "processor/TestProcessor.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/platform/RecordingPlatformServices.h"
#include "ui/frame/settings/CheckedZipReader.h"
#include "ui/frame/settings/ConfigFolderCheck.h"
#include "ui/frame/settings/LocalDataPackage.h"
#include "ui/frame/settings/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using orv::LocalDataPackage;
using Result = LocalDataPackage::Result;

juce::File data() { return LocalDataPackage::getDataFolder(); }

juce::File windowFixture(const char* name)
{
    return juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted/window").getChildFile(name);
}

// Offsets of every record with the given signature in a zip file's bytes.
std::vector<size_t> recordsOf(const juce::MemoryBlock& zip, juce::uint32 signature)
{
    std::vector<size_t> found;
    const auto* p = static_cast<const juce::uint8*>(zip.getData());
    for (size_t i = 0; i + 4 <= zip.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt(p + i) == signature)
            found.push_back(i);
    return found;
}

// Relative path -> contents of every regular file below folder.
std::map<juce::String, juce::String> snapshot(const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (! f.isSymbolicLink())
            files[f.getRelativePathFrom(folder)] = f.loadFileAsString();
    return files;
}

juce::StringArray leftoverSiblings()
{
    juce::StringArray names;
    for (const auto& f : data().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName().startsWith(data().getFileName() + ".temp")
            || f.getFileName().startsWith(data().getFileName() + ".replaced"))
            names.add(f.getFileName());
    return names;
}

// As the superuser reads any folder whatever its permission bits, the thread drops that power
// while this lives, so a folder without read permission stays closed to it as to its owner.
class ScopedPermissionChecks
{
public:
    ScopedPermissionChecks()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            reduced[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        ::syscall(SYS_capset, &header, reduced);
    }
    ~ScopedPermissionChecks()
    {
        if (::geteuid() != 0)
            return;
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        ::syscall(SYS_capset, &header, saved);
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

private:
    __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2]{};
};

// Names beside the data folder that start with its name, the data folder's own among them.
std::set<std::string> besideTheData()
{
    std::set<std::string> names;
    for (const auto& name : orvtest::treeBelow(data().getParentDirectory()))
        if (name.rfind(data().getFileName().toStdString(), 0) == 0 && name.find('/') >= name.size() - 1)
            names.insert(name);
    return names;
}

// Runs f on a thread of its own on which the kernel answers as a file system without the atomic
// exchange of two names does (EINVAL), and, when asked, refuses to remove any folder below the
// one being removed (EBUSY, as for a folder something is mounted on). Other threads are not
// affected. False, with f not run, where such a filter cannot be set.
bool runWithoutExchange(bool refuseFolderRemoval, const std::function<void()>& f)
{
#if defined(__x86_64__)
    bool filtered = false;
    std::thread thread([&] {
        const juce::uint32 removeFolder = refuseFolderRemoval ? AT_REMOVEDIR : 0;
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 5),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, removeFolder, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBUSY),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{ static_cast<unsigned short>(std::size(code)), code };
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return;
        // The exchange of two names that do not exist fails as unsupported, not as missing.
        filtered =
            ::syscall(SYS_renameat2, AT_FDCWD, "/orv-no-such-a", AT_FDCWD, "/orv-no-such-b", RENAME_EXCHANGE) != 0
            && errno == EINVAL;
        if (filtered)
            f();
    });
    thread.join();
    return filtered;
#else
    juce::ignoreUnused(refuseFolderRemoval, f);
    return false;
#endif
}

struct ZipMaker
{
    ZipMaker& add(const juce::String& name, const juce::String& content, int compressionLevel = 0)
    {
        builder.addEntry(new juce::MemoryInputStream(content.toRawUTF8(), content.getNumBytesAsUTF8(), true),
                         compressionLevel, name, juce::Time::getCurrentTime());
        return *this;
    }
    ZipMaker& add(const juce::String& name, const juce::MemoryBlock& content, int compressionLevel = 0)
    {
        builder.addEntry(new juce::MemoryInputStream(content, true), compressionLevel, name,
                         juce::Time::getCurrentTime());
        return *this;
    }
    ZipMaker& addFile(const juce::File& f, const juce::String& name)
    {
        builder.addFile(f, 0, name);
        return *this;
    }
    juce::MemoryBlock bytes()
    {
        juce::MemoryOutputStream out;
        builder.writeToStream(out, nullptr);
        return out.getMemoryBlock();
    }
    juce::ZipFile::Builder builder;
};

// A permission mode as the user writes it.
juce::String octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0%o", mode);
    return text;
}

// Each case runs with a home and a working folder of its own, and ends with nothing of it left
// there or beside the data folder.
class LocalData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvtest::removeTree(data());
        orvtest::removeTree(LocalDataPackage::getPreviousDataFolder());
        besideBefore = orvtest::treeBelow(data().getParentDirectory());
        orv::ProductSettingsCache::get().release();
        work = juce::File::createTempFile("orv-local-data");
        work.createDirectory();
        data().createDirectory();
        data().getChildFile("global.conf").replaceWithText("<globals/>");
        data().getChildFile("presets/Other Product/a.xml").create();
        data().getChildFile("presets/Other Product/a.xml").replaceWithText("<preset name=\"a\"/>");
    }

    void TearDown() override
    {
        orvtest::removeTree(work);
        orvtest::removeTree(data());
        orvtest::removeTree(LocalDataPackage::getPreviousDataFolder());
        orv::ProductSettingsCache::get().release();
        EXPECT_EQ(orvtest::treeBelow(data().getParentDirectory()), besideBefore) << "left beside the data folder";
        EXPECT_EQ(orvtest::treeBelow(outside.home), std::set<std::string>()) << "left in the home folder";
        EXPECT_EQ(orvtest::treeBelow(outside.cwd), std::set<std::string>()) << "left in the working folder";
    }

    juce::File writeZip(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto f = work.getChildFile(name);
        f.replaceWithData(bytes.getData(), bytes.getSize());
        return f;
    }

    orvtest::ScopedHomeAndWorkingFolder outside;
    std::set<std::string> besideBefore;
    juce::File work;
};

//==============================================================================
TEST_F(LocalData, ExportDeleteImportRestoresEveryFileForAnotherInstance)
{
    {
        orvtest::TestProcessor first;
        first.getParamController().setSetting("local_data_test", "value", "exported");
    }
    // A link to a file stands for the file: it is packed as the file's content.
    const auto outside = work.getChildFile("outside.txt");
    outside.replaceWithText("linked");
    ASSERT_TRUE(outside.createSymbolicLink(data().getChildFile("link.txt"), true));

    auto before = snapshot(data());
    ASSERT_TRUE(before.count("ORV Tessaly M.conf"));
    before["link.txt"] = "linked";

    // Exported into the data folder itself: the package leaves itself out.
    const auto package = data().getChildFile("backup.zip");
    ASSERT_EQ(LocalDataPackage::exportTo(package), Result::ok);
    {
        juce::ZipFile zip(package);
        juce::StringArray names;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            names.add(zip.getEntry(i)->filename);
            EXPECT_FALSE(zip.getEntry(i)->isSymbolicLink);
        }
        names.sort(true);
        EXPECT_EQ(names, juce::StringArray(
                             { "global.conf", "link.txt", "ORV Tessaly M.conf", "presets/Other Product/a.xml" }));
    }
    const auto saved = work.getChildFile("saved.zip");
    ASSERT_TRUE(package.moveFileTo(saved));

    // Exporting onto an existing package replaces it.
    ASSERT_EQ(LocalDataPackage::exportTo(saved), Result::ok);

    {
        orvtest::TestProcessor other;
        other.getParamController().setSetting("local_data_test", "value", "changed");
    }
    ASSERT_EQ(LocalDataPackage::deleteAll(), LocalDataPackage::Deletion::deleted);
    EXPECT_FALSE(data().exists());
    EXPECT_TRUE(outside.existsAsFile());

    ASSERT_EQ(LocalDataPackage::importFrom(saved), Result::ok);
    const auto after = snapshot(data());
    for (const auto& [name, content] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : juce::String("<missing>"), content) << name;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(data().getChildFile("link.txt").isSymbolicLink());
    EXPECT_EQ(outside.loadFileAsString(), "linked");
    EXPECT_TRUE(leftoverSiblings().isEmpty());

    orvtest::TestProcessor second;
    juce::String value;
    ASSERT_TRUE(second.getParamController().getSetting("local_data_test", "value", {}, value));
    EXPECT_EQ(value, "exported");
}

TEST_F(LocalData, ImportKeepsThePreviousDataBeside)
{
    data().getChildFile("only-in-first.txt").replaceWithText("1");
    const auto a = writeZip("a.zip", ZipMaker().add("global.conf", "<a/>").add("sub/x.txt", "x").bytes());
    ASSERT_EQ(LocalDataPackage::importFrom(a), Result::ok);
    EXPECT_EQ(data().getChildFile("sub/x.txt").loadFileAsString(), "x");
    EXPECT_FALSE(data().getChildFile("only-in-first.txt").exists());

    const auto b = writeZip("b.zip", ZipMaker().add("global.conf", "<b/>").bytes());
    ASSERT_EQ(LocalDataPackage::importFrom(b), Result::ok);
    const auto old = LocalDataPackage::getPreviousDataFolder();
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<a/>");
    EXPECT_TRUE(old.getChildFile("only-in-first.txt").existsAsFile());
    EXPECT_TRUE(old.getChildFile("sub/x.txt").existsAsFile());
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<b/>");
}

// Root writes through any permission bits, so the backup is blocked by what stands where it must
// go: a file in place of the backup folder or of a subfolder, a folder in place of a file.
TEST_F(LocalData, AnImportWhoseBackupFailsChangesNothing)
{
    const auto old = LocalDataPackage::getPreviousDataFolder();
    struct Case
    {
        const char* name;
        std::function<void()> block;
    };
    const Case cases[] = {
        { "backup folder is a file", [&] { old.replaceWithText("not a folder"); } },
        { "folder where a file goes", [&] { old.getChildFile("global.conf/keep").create(); } },
        { "file where a subfolder goes",
          [&] {
              old.createDirectory();
              old.getChildFile("presets").replaceWithText("in the way");
          } },
    };
    const auto package = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").add("n.txt", "n").bytes());
    for (const auto& c : cases)
    {
        old.deleteRecursively();
        old.deleteFile();
        c.block();
        const auto before = snapshot(data());
        EXPECT_EQ(LocalDataPackage::importFrom(package), Result::backupFailed) << c.name;
        EXPECT_EQ(snapshot(data()), before) << c.name;
        EXPECT_TRUE(leftoverSiblings().isEmpty()) << c.name << ": " << leftoverSiblings().joinIntoString(",");
    }

    // With the way clear the same package is imported.
    old.deleteRecursively();
    old.deleteFile();
    EXPECT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<globals/>");
}

TEST_F(LocalData, ABackupThatRunsOutOfSpaceLeavesTheEarlierBackupWhole)
{
    const auto old = LocalDataPackage::getPreviousDataFolder();
    juce::MemoryBlock earlier(600000), newer(600000);
    earlier.fillWith('e');
    newer.fillWith('n');
    ASSERT_TRUE(old.createDirectory());
    ASSERT_TRUE(old.getChildFile("big.bin").replaceWithData(earlier.getData(), earlier.getSize()));
    ASSERT_TRUE(old.getChildFile("only-in-old.txt").replaceWithText("kept"));
    ASSERT_TRUE(data().getChildFile("big.bin").replaceWithData(newer.getData(), newer.getSize()));
    const auto package = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    const auto dataBefore = snapshot(data());
    const auto oldBefore = snapshot(old);
    {
        orvtest::FileSizeLimit fullDisk(500000);
        ASSERT_TRUE(fullDisk.active);
        EXPECT_EQ(LocalDataPackage::importFrom(package), Result::backupFailed);
    }
    EXPECT_EQ(old.getChildFile("big.bin").getSize(), 600000);
    EXPECT_TRUE(snapshot(old) == oldBefore) << "the earlier backup changed";
    EXPECT_TRUE(snapshot(data()) == dataBefore) << "the live data changed";

    // With room on the disk the same import goes through: the backup takes the newer file of
    // the same name and keeps the other.
    ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    EXPECT_TRUE(old.getChildFile("big.bin").loadFileAsString() == dataBefore.at("big.bin"));
    EXPECT_EQ(old.getChildFile("only-in-old.txt").loadFileAsString(), "kept");
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<globals/>");
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
}

// A swap of folders that a crash stopped half way left the data, or the earlier backup, under its
// name and ".replaced-" and a number. Where its own name is free it is put back before the next
// import replaces anything (so the backup holds it); where that name is in use it is left, named.
TEST_F(LocalData, DataAnInterruptedSwapLeftAsideIsPutBackOrNamed)
{
    const auto old = LocalDataPackage::getPreviousDataFolder();
    const auto dataAside = data().getSiblingFile(data().getFileName() + ".replaced-1a2b3c");
    const auto oldAside = old.getSiblingFile(old.getFileName() + ".replaced-4d5e");
    ASSERT_TRUE(data().moveFileTo(dataAside));
    ASSERT_TRUE(oldAside.getChildFile("earlier.txt").create());
    const auto package = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());

    LocalDataPackage::Details details;
    ASSERT_EQ(LocalDataPackage::importFrom(package, &details), Result::ok);
    EXPECT_EQ(details.interruptedSwaps,
              juce::StringArray(
                  "\"" + dataAside.getFullPathName() + "\" was put back as \"" + data().getFullPathName() + "\"",
                  "\"" + oldAside.getFullPathName() + "\" was put back as \"" + old.getFullPathName() + "\""));
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<globals/>");
    EXPECT_TRUE(old.getChildFile("earlier.txt").existsAsFile());
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_FALSE(dataAside.exists());
    EXPECT_FALSE(oldAside.exists());

    // The name in use again (the product made a new folder since): left where it is, and named,
    // at the import and when the settings open. Names that only look alike are not ours.
    ASSERT_TRUE(dataAside.createDirectory() && dataAside.getChildFile("global.conf").replaceWithText("<aside/>"));
    const auto notOurs = data().getSiblingFile(data().getFileName() + ".replaced-notes");
    ASSERT_TRUE(notOurs.createDirectory());
    const auto named = "\"" + dataAside.getFullPathName() + "\" was left where it is, as \"" + data().getFullPathName()
                       + "\" is in use; look through it before you remove it";
    ASSERT_EQ(LocalDataPackage::importFrom(package, &details), Result::ok);
    EXPECT_EQ(details.interruptedSwaps, juce::StringArray(named));
    EXPECT_EQ(dataAside.getChildFile("global.conf").loadFileAsString(), "<aside/>");
    {
        orvtest::RecordingPlatformServices services;
        orv::PlatformServices::ScopedOverride useServices{ services };
        orvtest::prepareVirtualDisplay();
        orv::SettingsOverlay overlay("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr, nullptr);
        EXPECT_EQ(services.messageBoxes,
                  juce::StringArray("Local data: An earlier import was interrupted while it swapped folders: " + named
                                    + "."));
    }
    orvtest::removeTree(dataAside);
    orvtest::removeTree(notOurs);

    // Opening the settings puts the data back before anything there makes an empty folder in its
    // place, which would leave the data aside and the product on that empty folder.
    ASSERT_TRUE(data().moveFileTo(dataAside));
    {
        orvtest::RecordingPlatformServices services;
        orv::PlatformServices::ScopedOverride useServices{ services };
        orvtest::prepareVirtualDisplay();
        orv::SettingsOverlay overlay("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr, nullptr);
        EXPECT_EQ(services.messageBoxes,
                  juce::StringArray("Local data: An earlier import was interrupted while it swapped folders: \""
                                    + dataAside.getFullPathName() + "\" was put back as \"" + data().getFullPathName()
                                    + "\"."));
    }
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_FALSE(dataAside.exists());
}

// A host or the Standalone started after an import's swap stopped with the data folder moved
// aside runs on the user's data, not on a new folder of defaults made in its place; the first
// settings window then says what happened, once.
TEST_F(LocalData, AProductStartedAfterAnInterruptedSwapRunsOnTheUsersData)
{
    ASSERT_TRUE(
        data()
            .getChildFile("global.conf")
            .replaceWithText("<?xml version=\"1.0\" "
                             "encoding=\"UTF-8\"?>\n<Orvanel><mouseSensitivity>42</mouseSensitivity></Orvanel>\n"));
    const auto dataAside = data().getSiblingFile(data().getFileName() + ".replaced-5c1d");
    const auto putBack = "\"" + dataAside.getFullPathName() + "\" was put back as \"" + data().getFullPathName() + "\"";
    ASSERT_TRUE(data().moveFileTo(dataAside));
    {
        orvtest::TestProcessor product;
        EXPECT_EQ(product.getGlobalParams().getParameter(orv::GlobalParamList::mouseSensitivity).getText(), "42");
    }
    EXPECT_FALSE(dataAside.exists());
    EXPECT_TRUE(data().getChildFile("presets/Other Product/a.xml").existsAsFile());
    const auto messagesAtOpen = [] {
        orvtest::RecordingPlatformServices services;
        orv::PlatformServices::ScopedOverride useServices{ services };
        orvtest::prepareVirtualDisplay();
        orv::SettingsOverlay overlay("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr, nullptr);
        return services.messageBoxes;
    };
    EXPECT_EQ(
        messagesAtOpen(),
        juce::StringArray("Local data: An earlier import was interrupted while it swapped folders: " + putBack + "."));
    EXPECT_EQ(messagesAtOpen(), juce::StringArray());
}

// An import puts a new folder where the data was: it keeps the permissions the user gave the old
// one (behind a link too), the group's set-group bit of a folder shared with a group among them.
TEST_F(LocalData, AnImportKeepsTheDataFoldersOwnPermissions)
{
    const auto package = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    const auto repository = work.getChildFile("dotfiles/Orvanel");
    ASSERT_TRUE(repository.getParentDirectory().createDirectory());
    for (const auto& [linked, mode] : { std::pair{ false, 0755 }, std::pair{ true, 0750 }, std::pair{ false, 02770 } })
    {
        SCOPED_TRACE((linked ? "linked, " : "") + octal(unsigned(mode)));
        const auto folder = linked ? repository : data();
        if (linked)
        {
            ASSERT_TRUE(data().moveFileTo(repository) && repository.createSymbolicLink(data(), true));
        }
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), mode_t(mode)), 0);

        ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(octal(info.st_mode & 07777), octal(unsigned(mode)));
        EXPECT_EQ(folder.getChildFile("global.conf").loadFileAsString(), "<new/>");
        EXPECT_EQ(data().isSymbolicLink(), linked);
        if (linked)
        {
            ASSERT_TRUE(data().deleteFile() && repository.moveFileTo(data()));
        }
    }
}

// Where the file system cannot exchange two folders in one step, the old folder is moved aside
// and removed once the new one is in place. A completed import leaves nothing there; a part of the
// old folder that cannot be removed is named, and never under the name of a swap that stopped half
// way, which the next settings window would report as an interrupted import.
TEST_F(LocalData, WithoutTheAtomicExchangeAnImportLeavesNothingUnnamed)
{
    const auto package = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    const auto old = LocalDataPackage::getPreviousDataFolder();
    const std::set<std::string> dataAndBackup{ data().getFileName().toStdString() + "/",
                                               old.getFileName().toStdString() + "/" };
    LocalDataPackage::Details details;
    auto result = Result::writeFailed;
    const auto import = [&](bool refuseFolderRemoval) {
        result = Result::writeFailed;
        return runWithoutExchange(refuseFolderRemoval,
                                  [&] { result = LocalDataPackage::importFrom(package, &details); });
    };

    // The first import makes the backup, the second replaces it: both swaps go the long way.
    if (! import(false))
        GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(result, Result::ok);
    ASSERT_TRUE(import(false));
    EXPECT_EQ(result, Result::ok);
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_TRUE(old.getChildFile("presets/Other Product/a.xml").existsAsFile());
    EXPECT_EQ(besideTheData(), dataAndBackup);
    EXPECT_TRUE(details.leftBehind.isEmpty());

    // The old folders' subfolders cannot be removed: the import is complete, what is left of the
    // folders it replaced is named where it lies, and it is no interrupted swap, of which the next
    // settings window would speak.
    ASSERT_TRUE(data().getChildFile("sub/s.txt").create());
    ASSERT_TRUE(import(true));
    EXPECT_EQ(result, Result::ok);
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_TRUE(old.getChildFile("sub/s.txt").existsAsFile());
    const auto messagesAtNextOpen = [] {
        orvtest::RecordingPlatformServices services;
        orv::PlatformServices::ScopedOverride useServices{ services };
        orvtest::prepareVirtualDisplay();
        orv::SettingsOverlay overlay("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr, nullptr);
        return services.messageBoxes;
    };
    EXPECT_EQ(messagesAtNextOpen().joinIntoString("\n"), juce::String());
    auto expected = dataAndBackup;
    EXPECT_EQ(details.leftBehind.size(), 2) << details.leftBehind.joinIntoString(", ");
    for (const auto& path : details.leftBehind)
    {
        const juce::File folder(path);
        EXPECT_EQ(folder.getParentDirectory(), data().getParentDirectory()) << path;
        EXPECT_TRUE(folder.isDirectory()) << path;
        EXPECT_FALSE(folder.getFileName().contains(".replaced-")) << path;
        expected.insert(folder.getFileName().toStdString() + "/");
    }
    EXPECT_EQ(besideTheData(), expected);
    EXPECT_TRUE(details.failure.endsWith(": Device or resource busy")) << details.failure;
    for (const auto& path : details.leftBehind)
        orvtest::removeTree(juce::File(path));

    // A read-only folder the data folder links to is refused before anything is written, here too.
    const auto repository = work.getChildFile("dotfiles/Orvanel");
    ASSERT_TRUE(repository.getParentDirectory().createDirectory());
    ASSERT_TRUE(data().moveFileTo(repository));
    ASSERT_TRUE(repository.createSymbolicLink(data(), true));
    const auto treeBefore = orvtest::treeBelow(repository.getParentDirectory());
    ASSERT_EQ(::chmod(repository.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_TRUE(runWithoutExchange(false, [&] {
        ScopedPermissionChecks asAnyUser;
        result = LocalDataPackage::importFrom(package, &details);
    }));
    ::chmod(repository.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ(result, Result::notWritable);
    EXPECT_EQ(orvtest::treeBelow(repository.getParentDirectory()), treeBefore);
    EXPECT_EQ(besideTheData(),
              (std::set<std::string>{ data().getFileName().toStdString(), old.getFileName().toStdString() + "/" }));
    EXPECT_EQ(messagesAtNextOpen().joinIntoString("\n"), juce::String());
}

// A dotfile manager keeps the data folder in its repository and links it into place. The link
// names the data folder: export, backup, import and delete work on the folder it points to, the
// link stays, and no link inside that folder is followed.
TEST_F(LocalData, ALinkedDataFolderIsExportedBackedUpReplacedAndEmptiedWhereItPoints)
{
    const auto repository = work.getChildFile("dotfiles/Orvanel");
    ASSERT_TRUE(repository.getParentDirectory().createDirectory());
    ASSERT_TRUE(data().moveFileTo(repository));
    ASSERT_TRUE(repository.createSymbolicLink(data(), true));
    const auto outsideFile = work.getChildFile("outside.txt");
    const auto outsideFolder = work.getChildFile("outside");
    ASSERT_TRUE(outsideFile.replaceWithText("not ours"));
    ASSERT_TRUE(outsideFolder.getChildFile("kept.txt").create());
    const auto linkInside = [&] {
        return outsideFile.createSymbolicLink(repository.getChildFile("linked.txt"), true)
               && outsideFolder.createSymbolicLink(repository.getChildFile("linked folder"), true);
    };
    ASSERT_TRUE(linkInside());
    const auto linkStays = [&] {
        return data().isSymbolicLink() && data().getLinkedTarget() == repository && repository.isDirectory();
    };

    // Export: the files behind the link, a link to a file as that file, and the link to a folder
    // named as left out.
    const auto package = work.getChildFile("linked.zip");
    LocalDataPackage::Details details;
    ASSERT_EQ(LocalDataPackage::exportTo(package, &details), Result::ok);
    {
        juce::ZipFile zip(package);
        juce::StringArray names;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add(zip.getEntry(i)->filename);
        names.sort(true);
        EXPECT_EQ(names, juce::StringArray({ "global.conf", "linked.txt", "presets/Other Product/a.xml" }));
    }
    EXPECT_EQ(details.linkedFiles, juce::StringArray("\"linked.txt\""));
    EXPECT_EQ(details.leftOutLinks, juce::StringArray("\"linked folder\" (a link to a folder)"));

    // Import: the old files are backed up beside the link, the new ones land behind it.
    const auto replacement = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").add("sub/n.txt", "n").bytes());
    ASSERT_EQ(LocalDataPackage::importFrom(replacement), Result::ok);
    EXPECT_TRUE(linkStays());
    EXPECT_EQ(repository.getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_EQ(repository.getChildFile("sub/n.txt").loadFileAsString(), "n");
    const auto old = LocalDataPackage::getPreviousDataFolder();
    EXPECT_EQ(old.getParentDirectory(), data().getParentDirectory());
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<globals/>");
    EXPECT_TRUE(old.getChildFile("presets/Other Product/a.xml").existsAsFile());
    EXPECT_FALSE(old.getChildFile("linked.txt").isSymbolicLink());
    EXPECT_EQ(old.getChildFile("linked.txt").loadFileAsString(), "not ours");
    EXPECT_EQ(old.getChildFile("linked folder").getLinkedTarget(), outsideFolder);
    // Nothing of the import is left beside the folder behind the link.
    EXPECT_EQ(orvtest::treeBelow(repository.getParentDirectory()),
              std::set<std::string>({ "Orvanel/", "Orvanel/global.conf", "Orvanel/sub/", "Orvanel/sub/n.txt" }));

    // Delete: the folder behind the link is emptied, the link and that folder stay, and what the
    // links inside point to is untouched.
    ASSERT_TRUE(linkInside());
    ASSERT_EQ(LocalDataPackage::deleteAll(), LocalDataPackage::Deletion::deleted);
    EXPECT_TRUE(linkStays());
    EXPECT_EQ(orvtest::treeBelow(repository), std::set<std::string>());
    EXPECT_EQ(outsideFile.loadFileAsString(), "not ours");
    EXPECT_TRUE(outsideFolder.getChildFile("kept.txt").existsAsFile());
}

// Only a link to a plain file on a real file system stands for its content. Nothing else a link
// may lead to is read: a folder, nothing, a circle, a device, a file of /proc made up for its reader.
TEST_F(LocalData, LinksThatLeadToNoPlainFileAreNeverRead)
{
    const std::pair<const char*, const char*> links[] = {
        { "folder", "(a link to a folder)" },
        { "nothing", "(a link that leads nowhere)" },
        { "circle", "(a link that leads round in a circle)" },
        { "/dev/zero", "(a link to a special file)" },
        { "/proc/self/environ", "(a link to a file the system makes up as it is read)" },
    };
    ASSERT_TRUE(data().getChildFile("folder").createDirectory());
    juce::StringArray expected;
    for (const auto& [to, what] : links)
    {
        const auto name = "to " + juce::File::createLegalFileName(to);
        const juce::String target = to[0] == '/'                   ? juce::String(to)
                                    : juce::String(to) == "circle" ? name
                                                                   : "./" + juce::String(to);
        ASSERT_EQ(::symlink(target.toRawUTF8(), data().getChildFile(name).getFullPathName().toRawUTF8()), 0) << to;
        expected.add("\"" + name + "\" " + what);
    }
    expected.sort(true);
    LocalDataPackage::Details details;
    const auto package = work.getChildFile("links.zip");
    ASSERT_EQ(LocalDataPackage::exportTo(package, &details), Result::ok);
    EXPECT_EQ(details.leftOutLinks, expected);
    EXPECT_TRUE(details.linkedFiles.isEmpty());
    EXPECT_EQ(juce::ZipFile(package).getNumEntries(), 2);

    // The backup keeps each as the link it is.
    ASSERT_EQ(
        LocalDataPackage::importFrom(writeZip("new.zip", ZipMaker().add("global.conf", "<n/>").bytes()), &details),
        Result::ok);
    EXPECT_EQ(details.leftOutLinks, expected);
    for (const auto& [to, what] : links)
        EXPECT_TRUE(LocalDataPackage::getPreviousDataFolder()
                        .getChildFile("to " + juce::File::createLegalFileName(to))
                        .isSymbolicLink())
            << to;
}

TEST_F(LocalData, CraftedPackagesAreRefusedAndChangeNothing)
{
    const auto linkTarget = work.getChildFile("target.txt");
    linkTarget.replaceWithText("t");
    const auto link = work.getChildFile("link");
    ASSERT_TRUE(linkTarget.createSymbolicLink(link, true));

    ZipMaker many;
    many.add("global.conf", "<g/>");
    for (int i = 0; i < LocalDataPackage::kMaxEntries; ++i)
        many.add("f" + juce::String(i), "");

    // A size in the directory beyond the limit.
    auto huge = ZipMaker().add("global.conf", "<g/>").bytes();
    {
        auto* p = static_cast<juce::uint8*>(huge.getData());
        for (size_t i = 0; i + 46 < huge.getSize(); ++i)
            if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
            {
                p[i + 24] = 0xff;
                p[i + 25] = 0xff;
                p[i + 26] = 0xff;
                p[i + 27] = 0x7f;
            }
    }

    juce::MemoryBlock notZip;
    notZip.append("hello", 5);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        Result result;
    };
    const Case cases[] = {
        { "link", ZipMaker().add("global.conf", "<g/>").addFile(link, "other.conf").bytes(), Result::unzipFailed },
        { "link-as-global", ZipMaker().addFile(link, "global.conf").bytes(), Result::unzipFailed },
        { "dotdot", ZipMaker().add("global.conf", "<g/>").add("../escaped.conf", "x").bytes(), Result::unzipFailed },
        { "deep-dotdot", ZipMaker().add("global.conf", "<g/>").add("a/../../escaped.conf", "x").bytes(),
          Result::unzipFailed },
        { "absolute", ZipMaker().add("global.conf", "<g/>").add("/tmp/escaped.conf", "x").bytes(),
          Result::unzipFailed },
        { "backslash", ZipMaker().add("global.conf", "<g/>").add("..\\escaped.conf", "x").bytes(),
          Result::unzipFailed },
        { "too-many", many.bytes(), Result::tooLarge },
        { "too-deep",
          ZipMaker().add("global.conf", "<g/>").add(juce::String::repeatedString("a/", 40) + "x", "x").bytes(),
          Result::unzipFailed },
        { "huge", huge, Result::unzipFailed },
        { "no-global", ZipMaker().add("presets/a.xml", "x").bytes(), Result::invalidPackage },
        { "global-in-subfolder", ZipMaker().add("sub/global.conf", "x").bytes(), Result::invalidPackage },
        { "not-a-zip", notZip, Result::invalidPackage },
    };

    // A leftover unpacking area must not lend its files to an import.
    LocalDataPackage::getLegacyTemporaryFolder().getChildFile("global.conf").create();

    const auto before = snapshot(data());
    for (const auto& c : cases)
    {
        const auto file = writeZip(juce::String(c.name) + ".zip", c.bytes);
        EXPECT_EQ(LocalDataPackage::importFrom(file), c.result) << c.name;
        EXPECT_EQ(snapshot(data()), before) << c.name;
        EXPECT_TRUE(leftoverSiblings().isEmpty()) << c.name << ": " << leftoverSiblings().joinIntoString(",");
        EXPECT_FALSE(data().getSiblingFile("escaped.conf").exists()) << c.name;
        EXPECT_FALSE(juce::File("/tmp/escaped.conf").exists()) << c.name;
    }
    EXPECT_FALSE(LocalDataPackage::getPreviousDataFolder().exists());
}

// A named pipe chosen as the package would hold the window until a writer came: it is no
// archive, refused at once, and the data stays as it was.
TEST_F(LocalData, ANamedPipeChosenAsThePackageIsRefusedWithoutWaiting)
{
    const auto before = snapshot(data());
    orvtest::UnwrittenPipe pipe(work.getChildFile("pipe.zip"));
    ASSERT_TRUE(pipe.made());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LocalDataPackage::importFrom(work.getChildFile("pipe.zip")), Result::invalidPackage);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_FALSE(pipe.wasRescued());
    EXPECT_EQ(snapshot(data()), before);
}

// Names made only of dots are plain names to the system but invisible to the framework's folder
// listing. A package carrying one is refused with nothing left beside the data folder; a data
// folder that already holds one (from an earlier version) is still exported with the file named,
// deleted whole, and kept aside complete by the next import.
TEST_F(LocalData, NamesMadeOfDotsAreRefusedAndStillDeletedWhereTheyAre)
{
    const auto before = snapshot(data());
    for (const char* name :
         { "localdata-three-dots-refused-leaves-temp-folder.zip", "localdata-three-dots-folder-stays-forever.zip" })
    {
        ASSERT_TRUE(windowFixture(name).existsAsFile()) << name;
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(LocalDataPackage::importFrom(windowFixture(name)), Result::unzipFailed) << name;
        EXPECT_EQ(snapshot(data()), before) << name;
        EXPECT_EQ(orvtest::treeBelow(data().getParentDirectory(), { data().getFileName().toStdString() }), besideBefore)
            << name;
    }

    const std::string folder = data().getFullPathName().toStdString();
    ASSERT_EQ(::mkdir((folder + "/...").c_str(), 0700), 0);
    ASSERT_TRUE(juce::File(juce::String(folder + "/.../x")).replaceWithText("x"));
    ASSERT_EQ(::mkdir((folder + "/presets/....").c_str(), 0700), 0);
    ASSERT_TRUE(juce::File(juce::String(folder + "/presets/..../y")).replaceWithText("y"));

    LocalDataPackage::Details details;
    const auto package = work.getChildFile("dots.zip");
    EXPECT_EQ(LocalDataPackage::exportTo(package, &details), Result::unportableName);
    const auto refused = details.refusedName;
    EXPECT_TRUE(refused == ".../x" || refused == "presets/..../y") << refused;
    EXPECT_FALSE(package.exists());

    const auto fresh = writeZip("fresh.zip", ZipMaker().add("global.conf", "<fresh/>").bytes());
    ASSERT_EQ(LocalDataPackage::importFrom(fresh), Result::ok);
    const auto kept = orvtest::treeBelow(LocalDataPackage::getPreviousDataFolder());
    EXPECT_TRUE(kept.count(".../x") == 1 && kept.count("presets/..../y") == 1);
    EXPECT_TRUE(leftoverSiblings().isEmpty()) << leftoverSiblings().joinIntoString(",");

    ASSERT_EQ(::mkdir((folder + "/...").c_str(), 0700), 0);
    ASSERT_TRUE(juce::File(juce::String(folder + "/.../x")).replaceWithText("x"));
    EXPECT_EQ(LocalDataPackage::deleteAll(), LocalDataPackage::Deletion::deleted);
    EXPECT_FALSE(data().exists());
}

// A package the size of a real data folder or far beyond it imports, and imports again over
// itself, without stalling the window; one over any cap (files, folders, unpacked bytes) is
// refused from its directory, at once and before anything is written.
TEST_F(LocalData, PackagesWithinTheCapsImportQuicklyAndLargerOnesAreRefusedAtOnce)
{
    // At every cap: folders in five chains, as many entries and bytes as a package may hold.
    constexpr int chains = 5;
    const int depth = LocalDataPackage::kMaxFolders / chains;
    const int files = LocalDataPackage::kMaxEntries - 1;
    const auto fileBytes = size_t((LocalDataPackage::kMaxTotalBytes - 4) / files);
    juce::MemoryBlock content(fileBytes, true);
    ZipMaker atCaps;
    atCaps.add("global.conf", "<g/>");
    for (int i = 0; i < files; ++i)
    {
        juce::String path("chain" + juce::String(i % chains));
        for (int level = 1; level < 1 + (i / chains) % depth; ++level)
            path << "/level" << level;
        atCaps.add(path + "/file" + juce::String(i) + ".xml", content);
    }
    const auto package = writeZip("at-caps.zip", atCaps.bytes());

#if defined(NDEBUG) && ! defined(__SANITIZE_ADDRESS__)
    constexpr double budgetMs = 1000.0;
#else
    constexpr double budgetMs = 20000.0; // unoptimised or instrumented: only a stall shows
#endif
    // The import's own time on a core (it runs on the calling thread), which the machine's other
    // work does not add to, unlike the time on the clock.
    const auto cpuMsNow = [] { return double(orvtest::threadCpuNs()) / 1.0e6; };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto startCpu = cpuMsNow();
    ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    const auto twiceCpuMs = cpuMsNow() - startCpu;
    EXPECT_LT(twiceCpuMs, budgetMs);
    std::cout << "[ timing   ] two imports at the caps: " << twiceCpuMs << " ms on a core, "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms on the clock\n";
    EXPECT_EQ(snapshot(data()).size(), size_t(LocalDataPackage::kMaxEntries));

    // One past each cap. The big ones are deflated, so the package itself stays small.
    ZipMaker chainsPerFile, manyFiles, manyFolders, manyBytes, oneHugeFile;
    chainsPerFile.add("global.conf", "<g/>");
    manyFiles.add("global.conf", "<g/>");
    manyFolders.add("global.conf", "<g/>");
    for (int i = 0; i < LocalDataPackage::kMaxEntries; ++i)
        manyFiles.add("f" + juce::String(i), "");
    for (int i = 0; i < LocalDataPackage::kMaxEntries / 10; ++i)
        chainsPerFile.add("c" + juce::String(i) + juce::String::repeatedString("/d", 30) + "/x", "");
    for (int i = 0; i <= LocalDataPackage::kMaxFolders; ++i)
        manyFolders.add("folder" + juce::String(i) + "/", "");
    const juce::MemoryBlock half(size_t(LocalDataPackage::kMaxTotalBytes / 2 + 1), true);
    manyBytes.add("global.conf", "<g/>").add("a.bin", half, 9).add("b.bin", half, 9);
    const juce::MemoryBlock whole(size_t(LocalDataPackage::kMaxFileBytes + 1), true);
    oneHugeFile.add("global.conf", "<g/>").add("a.bin", whole, 9);
    const std::pair<const char*, juce::MemoryBlock> overCaps[] = {
        { "a chain of folders per file", chainsPerFile.bytes() },
        { "files", manyFiles.bytes() },
        { "folders", manyFolders.bytes() },
        { "bytes", manyBytes.bytes() },
        { "one file's bytes", oneHugeFile.bytes() },
    };
    const auto imported = snapshot(data());
    for (const auto& [name, bytes] : overCaps)
    {
        const auto file = writeZip("over.zip", bytes);
        const auto refusedAt = cpuMsNow();
        EXPECT_EQ(LocalDataPackage::importFrom(file), Result::tooLarge) << name;
        EXPECT_LT(cpuMsNow() - refusedAt, budgetMs / 4) << name;
        EXPECT_TRUE(leftoverSiblings().isEmpty()) << name;
    }
    EXPECT_EQ(snapshot(data()), imported);

    // A data folder past the caps is not exported into a package no import would take.
    ASSERT_TRUE(data().getChildFile("more/extra.xml").create());
    EXPECT_EQ(LocalDataPackage::exportTo(work.getChildFile("out.zip")), Result::tooLarge);
    EXPECT_FALSE(work.getChildFile("out.zip").exists());
}

// Names starting with "~" mean a home folder to the framework's path parser. They are refused in a
// package, and names of that kind already on disk (left by an earlier version) are copied as the
// plain names they are when an import keeps the old data aside.
TEST_F(LocalData, NamesStartingWithATildeStayInsideTheDataFolder)
{
    // The fixture's own home and working folder, restored however the test ends.
    const auto& home = outside.home;
    const auto& cwd = outside.cwd;
    ASSERT_EQ(juce::File::getCurrentWorkingDirectory(), cwd);
    ASSERT_EQ(juce::File::getSpecialLocation(juce::File::userHomeDirectory), home);
    juce::File(cwd.getFullPathName() + "/~x").replaceWithText("the host's own file");

    const auto before = snapshot(data());
    for (const char* name :
         { "localdata-tilde-folder-lands-in-home.zip", "localdata-tilde-file-lands-in-working-folder.zip" })
    {
        ASSERT_TRUE(windowFixture(name).existsAsFile()) << name;
        EXPECT_EQ(LocalDataPackage::importFrom(windowFixture(name)), Result::unzipFailed) << name;
        EXPECT_EQ(snapshot(data()), before) << name;
    }

    data().getChildFile("presets").createDirectory();
    ASSERT_TRUE(juce::File(data().getFullPathName() + "/presets/~").createDirectory());
    juce::File(data().getFullPathName() + "/presets/~/marker.txt").replaceWithText("m");
    juce::File(data().getFullPathName() + "/presets/~x").replaceWithText("x");
    juce::File(data().getFullPathName() + "/~nosuchuser").replaceWithText("n");
    const auto withTildes = snapshot(data());

    // They cannot be exported: the package would not import.
    LocalDataPackage::Details details;
    const auto package = work.getChildFile("tilde.zip");
    EXPECT_EQ(LocalDataPackage::exportTo(package, &details), Result::unportableName);
    const auto refused = details.refusedName;
    EXPECT_TRUE(refused.startsWith("presets/~") || refused == "~nosuchuser") << refused;
    EXPECT_FALSE(package.exists());

    const auto fresh = writeZip("fresh.zip", ZipMaker().add("global.conf", "<fresh/>").bytes());
    ASSERT_EQ(LocalDataPackage::importFrom(fresh), Result::ok);
    EXPECT_EQ(snapshot(LocalDataPackage::getPreviousDataFolder()), withTildes);
    ASSERT_EQ(LocalDataPackage::importFrom(fresh), Result::ok);
    EXPECT_EQ(snapshot(data()), (std::map<juce::String, juce::String>{ { "global.conf", "<fresh/>" } }));

    EXPECT_TRUE(snapshot(home).empty());
    EXPECT_EQ(snapshot(cwd), (std::map<juce::String, juce::String>{ { "~x", "the host's own file" } }));
    juce::File(cwd.getFullPathName() + "/~x").deleteFile();
}

// Every name the product itself writes comes back: a colon is a plain file-name character here.
// A backslash is refused before anything is written, naming the file.
TEST_F(LocalData, ExportedNamesImportAgainOrTheExportSaysWhichFileStopsIt)
{
    data().getChildFile("presets/Other Product/Mix: Bright.xml").replaceWithText("<preset name=\"Mix: Bright\"/>");
    data().getChildFile("presets/a~b.xml").replaceWithText("tilde inside");
    const auto before = snapshot(data());
    const auto package = work.getChildFile("round.zip");
    ASSERT_EQ(LocalDataPackage::exportTo(package), Result::ok);
    ASSERT_EQ(LocalDataPackage::deleteAll(), LocalDataPackage::Deletion::deleted);
    ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    EXPECT_EQ(snapshot(data()), before);

    data().getChildFile("presets/Back\\slash.xml").replaceWithText("b");
    package.deleteFile();
    LocalDataPackage::Details details;
    EXPECT_EQ(LocalDataPackage::exportTo(package, &details), Result::unportableName);
    EXPECT_EQ(details.refusedName, "presets/Back\\slash.xml");
    EXPECT_FALSE(package.exists());
}

TEST(LocalDataNames, OnlyPlainRelativeNames)
{
    juce::String deepest;
    for (int i = 1; i < LocalDataPackage::kMaxEntryNameParts; ++i)
        deepest << "d/";
    const auto tooDeep = deepest + "d/x";
    deepest << "x";
    for (const char* ok :
         { "global.conf", "a/b/c.xml", "presets/My Preset.xml", "dir/", "presets/Gr\xc3\xbcn.xml",
           "presets/Mix: Bright.xml", "C:x", "a~", "a/b~/c", ".hidden", "a.", "..a", "a..b/.c", deepest.toRawUTF8() })
        EXPECT_TRUE(LocalDataPackage::isSafeEntryName(ok, std::strlen(ok))) << ok;
    for (const char* bad :
         { "", "/etc/passwd", "../x", "a/../../x", "a/./b", "..", "c:\\x", "a\\b", "a//b", "~", "~/x",
           "presets/~/marker.txt", "presets/~x", "~root/", tooDeep.toRawUTF8(), "...", ".../x", "a/..../b", "a/.../",
           // raw bytes that are no UTF-8 text, or hold control characters
           "\xf1/ab", "\xb1\xafx", "a\xc3", "\xc0\xaf..", "a\nb", "a\x7f", "a\xc2\x85" })
        EXPECT_FALSE(LocalDataPackage::isSafeEntryName(bad, std::strlen(bad))) << bad;
    const char withZero[] = { 'a', 0, 'b' };
    EXPECT_FALSE(LocalDataPackage::isSafeEntryName(withZero, sizeof(withZero)));
    EXPECT_TRUE(LocalDataPackage::isSafeEntryName(juce::String("sub/x.txt")));
}

//==============================================================================
TEST_F(LocalData, ExportedFilesKeepTimesTheZipFormatCanHold)
{
    const auto old = data().getChildFile("old.txt");
    const auto future = data().getChildFile("future.txt");
    old.replaceWithText("o");
    future.replaceWithText("f");
    ASSERT_TRUE(old.setLastModificationTime(juce::Time(1975, 5, 1, 12, 0)));
    ASSERT_TRUE(future.setLastModificationTime(juce::Time(2150, 0, 1, 12, 0)));
    const auto recent = juce::Time(2024, 2, 29, 13, 37, 42);
    ASSERT_TRUE(data().getChildFile("global.conf").setLastModificationTime(recent));

    const auto package = work.getChildFile("times.zip");
    ASSERT_EQ(LocalDataPackage::exportTo(package), Result::ok);

    // The date fields as written, read from the central directory by hand: years count from
    // 1980 in seven bits, months from 1, seconds in twos.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(package.loadFileAsData(bytes));
    const auto* p = static_cast<const juce::uint8*>(bytes.getData());
    std::map<juce::String, std::array<int, 6>> stamps;
    for (const auto at : recordsOf(bytes, 0x02014b50))
    {
        const int time = juce::ByteOrder::littleEndianShort(p + at + 12);
        const int date = juce::ByteOrder::littleEndianShort(p + at + 14);
        const int nameLength = juce::ByteOrder::littleEndianShort(p + at + 28);
        const auto name = juce::String::fromUTF8(reinterpret_cast<const char*>(p + at + 46), nameLength);
        stamps[name] = {
            (date >> 9) + 1980, (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2
        };
    }
    using Stamp = std::array<int, 6>;
    EXPECT_EQ(stamps["old.txt"], (Stamp{ 1980, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(stamps["future.txt"], (Stamp{ 2107, 12, 31, 23, 59, 58 }));
    EXPECT_EQ(stamps["global.conf"], (Stamp{ 2024, 3, 29, 13, 37, 42 }));

    // The framework's reader agrees.
    {
        juce::ZipFile zip(package);
        const auto* entry = zip.getEntry("global.conf");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->fileTime, recent);
    }

    // The package reads back whole.
    data().deleteRecursively();
    ASSERT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    EXPECT_EQ(data().getChildFile("old.txt").loadFileAsString(), "o");
    EXPECT_EQ(data().getChildFile("future.txt").loadFileAsString(), "f");
}

TEST_F(LocalData, EveryByteOfAnEntryIsCheckedAgainstItsDirectory)
{
    // Our own export, then each byte in turn flipped: whatever the byte, the package is refused
    // or (where the byte matters to no check, like a date) imported whole; nothing else.
    ASSERT_EQ(LocalDataPackage::exportTo(work.getChildFile("good.zip")), Result::ok);
    juce::MemoryBlock good;
    ASSERT_TRUE(work.getChildFile("good.zip").loadFileAsData(good));
    const auto before = snapshot(data());
    int refused = 0;
    for (size_t at = 0; at < good.getSize(); ++at)
    {
        auto damaged = good;
        static_cast<juce::uint8*>(damaged.getData())[at] ^= 0x20;
        if (LocalDataPackage::importFrom(writeZip("damaged.zip", damaged)) != Result::ok)
            ++refused;
        ASSERT_EQ(snapshot(data()), before) << "byte " << at;
    }
    EXPECT_GT(refused, int(good.getSize()) / 2);
    EXPECT_TRUE(leftoverSiblings().isEmpty());

    // A package another tool made, deflated: accepted, and the files come out whole.
    juce::String big;
    for (int i = 0; i < 5000; ++i)
        big << "line " << i << "\n";
    juce::ZipFile::Builder deflated;
    deflated.addEntry(new juce::MemoryInputStream(big.toRawUTF8(), big.getNumBytesAsUTF8(), true), 9, "global.conf",
                      juce::Time::getCurrentTime());
    deflated.addEntry(new juce::MemoryInputStream("abc", 3, true), 9, "sub/x.txt", juce::Time::getCurrentTime());
    juce::MemoryOutputStream deflatedBytes;
    ASSERT_TRUE(deflated.writeToStream(deflatedBytes, nullptr));
    ASSERT_EQ(LocalDataPackage::importFrom(writeZip("deflated.zip", deflatedBytes.getMemoryBlock())), Result::ok);
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), big);
    EXPECT_EQ(data().getChildFile("sub/x.txt").loadFileAsString(), "abc");
}

TEST_F(LocalData, TheCheckedReaderFindsEachKindOfDisagreement)
{
    auto good = ZipMaker().add("global.conf", "<g/>").add("b.txt", "bbbb").bytes();
    const auto locals = recordsOf(good, 0x04034b50);
    const auto central = recordsOf(good, 0x02014b50);
    ASSERT_EQ(locals.size(), 2u);
    ASSERT_EQ(central.size(), 2u);
    const auto patched = [&](size_t at, std::initializer_list<juce::uint8> values) {
        auto copy = good;
        auto* p = static_cast<juce::uint8*>(copy.getData()) + at;
        for (auto v : values)
            *p++ = v;
        return copy;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        orv::CheckedZipReader::Status status;
    };
    using S = orv::CheckedZipReader::Status;
    const Case cases[] = {
        { "as made", good, S::ok },
        // the second entry's directory record points at the first entry's header
        { "shared header", patched(central[1] + 42, { juce::uint8(locals[0]), 0, 0, 0 }), S::damaged },
        { "local crc", patched(locals[1] + 14, { 0, 0, 0, 0 }), S::damaged },
        { "local size", patched(locals[1] + 22, { 3 }), S::damaged },
        { "central size", patched(central[1] + 20, { 3 }), S::damaged },
        { "local name", patched(locals[1] + 30, { 'c' }), S::damaged },
        { "method", patched(central[0] + 10, { 12 }), S::damaged },
        { "encrypted", patched(central[0] + 8, { 1 }), S::damaged },
        { "entry count", patched(recordsOf(good, 0x06054b50)[0] + 10, { 3 }), S::damaged },
        { "cut short", juce::MemoryBlock(good.getData(), good.getSize() - 1), S::damaged },
        { "no end record", juce::MemoryBlock(good.getData(), central[0]), S::notAZip },
    };
    for (const auto& c : cases)
    {
        orv::CheckedZipReader reader(writeZip("case.zip", c.bytes));
        EXPECT_EQ(reader.open(LocalDataPackage::kMaxEntries), c.status) << c.name;
    }

    // Bytes that differ from their checksum are found while unpacking.
    auto flipped = good;
    static_cast<juce::uint8*>(flipped.getData())[locals[1] + 30 + 5 + 1] ^= 1;
    orv::CheckedZipReader reader(writeZip("flipped.zip", flipped));
    ASSERT_EQ(reader.open(LocalDataPackage::kMaxEntries), S::ok);
    juce::MemoryOutputStream first, second;
    EXPECT_TRUE(reader.extract(reader.getEntries()[0], first));
    EXPECT_EQ(first.toString(), "<g/>");
    EXPECT_FALSE(reader.extract(reader.getEntries()[1], second));

    // The checksum itself, against the standard check value.
    EXPECT_EQ(orv::CheckedZipReader::crc32(0, "123456789", 9), 0xcbf43926u);
}

TEST_F(LocalData, ExportWithoutPreferencesWritesNothing)
{
    data().getChildFile("global.conf").deleteFile();
    const auto target = work.getChildFile("none.zip");
    EXPECT_EQ(LocalDataPackage::exportTo(target), Result::missingLocalData);
    EXPECT_FALSE(target.exists());
    // An unwritable target is reported, not claimed as done.
    data().getChildFile("global.conf").create();
    EXPECT_EQ(LocalDataPackage::exportTo(work.getChildFile("no/such/folder/x.zip")), Result::writeFailed);
}

//==============================================================================
class LocalDataPage : public LocalData
{
protected:
    void SetUp() override
    {
        LocalData::SetUp();
        orvtest::prepareVirtualDisplay();
        overlay = std::make_unique<orv::SettingsOverlay>("SETTINGS", juce::AudioProcessor::wrapperType_VST3, nullptr,
                                                         nullptr);
        overlay->askQuestion = [this](const juce::String& title, const juce::String& text, const juce::String& yes,
                                      std::function<void(bool)> answer) {
            questions.add(title + ": " + text + " [" + yes + "]");
            answer(answers.size() > 0 && answers.removeAndReturn(0));
        };
    }

    void TearDown() override
    {
        overlay.reset();
        LocalData::TearDown();
    }

    orvtest::RecordingPlatformServices services;
    orv::PlatformServices::ScopedOverride useServices{ services };
    std::unique_ptr<orv::SettingsOverlay> overlay;
    juce::StringArray questions;
    juce::Array<bool> answers;
};

TEST_F(LocalDataPage, ButtonsRunTheOperationsWithTheirMessages)
{
    services.fileToChoose = work.getChildFile("package.zip");
    overlay->exportButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.chooserTitles, juce::StringArray("File to be exported"));
    EXPECT_EQ(services.messageBoxes[0], "Local data export complete: The local data package has been exported.");
    EXPECT_TRUE(work.getChildFile("package.zip").existsAsFile());

    // Cancelled choosers do nothing.
    services.messageBoxes.clear();
    services.fileToChoose = juce::File();
    overlay->importButton.triggerClick();
    orvtest::pumpBriefly();
    EXPECT_TRUE(services.messageBoxes.isEmpty());

    // Deleting asks twice; anything but yes keeps the data.
    services.fullName = "Jo Example";
    answers = { true, false };
    overlay->deleteDataButton.triggerClick();
    orvtest::pumpBriefly();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("Deletion of local data: "));
    EXPECT_TRUE(questions[0].contains("\"Jo Example\""));
    EXPECT_TRUE(questions[0].endsWith(".\n\nDo you really want to proceed? [Yes]"));
    EXPECT_EQ(questions[1], "Confirm deletion of local data: You are absolutely sure? [Yes, totally!]");
    EXPECT_TRUE(data().exists());

    answers = { true, true };
    overlay->deleteDataButton.triggerClick();
    orvtest::pumpBriefly();
    EXPECT_FALSE(data().exists());
    EXPECT_EQ(services.messageBoxes, juce::StringArray("Local data deleted: Local data has been deleted."));

    // Browsing a missing folder does nothing; the import brings it back.
    overlay->browseDataButton.triggerClick();
    orvtest::pumpBriefly();
    EXPECT_TRUE(services.revealedFolders.isEmpty());

    services.messageBoxes.clear();
    services.fileToChoose = work.getChildFile("package.zip");
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_TRUE(services.messageBoxes[0].startsWith("Local data import complete: "));
    EXPECT_TRUE(data().getChildFile("presets/Other Product/a.xml").existsAsFile());

    overlay->browseDataButton.triggerClick();
    orvtest::pumpBriefly();
    EXPECT_EQ(services.revealedFolders, juce::StringArray(data().getFullPathName()));

    services.messageBoxes.clear();
    services.fileToChoose = writeZip("bad.zip", ZipMaker().add("../x", "x").bytes());
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0], "Opening file failed: Failed to unzip the provided file.");

    // A name an import would refuse stops the export, and the message names the file.
    data().getChildFile("presets/a\\b.xml").replaceWithText("b");
    services.messageBoxes.clear();
    overlay->exportButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_TRUE(services.messageBoxes[0].startsWith("Local data export failed: The file \"presets/a\\b.xml\" "))
        << services.messageBoxes[0];
    data().getChildFile("presets/a\\b.xml").deleteFile();

    data().getChildFile("global.conf").deleteFile();
    services.messageBoxes.clear();
    overlay->exportButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0], "Can't find local data: Error: Invalid local data structure.");
}

// GNU stow with --no-folding, and home managers that link each file, keep the data folder a real
// folder whose files are links into a repository of the user's own, relative to where they lie.
// Those files are the data in use: the export packs their content and the import's backup keeps
// it; the import puts plain files in their place and leaves the repository as it was. A link to a
// folder, a link to nothing and a named pipe are never followed or read, and each message names
// them.
TEST_F(LocalDataPage, ADataFolderOfLinkedFilesIsExportedAndKeptWithTheirContent)
{
    const auto repository = work.getChildFile("dotfiles/orvanel/.config/Orvanel");
    const std::map<juce::String, juce::String> stowed = { { "global.conf", "<globals stowed=\"1\"/>" },
                                                          { "ORV Tessaly M.conf", "<settings stowed=\"1\"/>" },
                                                          { "presets/Other Product/a.xml", "<preset stowed=\"1\"/>" } };
    for (const auto& [name, content] : stowed)
    {
        const auto file = repository.getChildFile(name);
        const auto link = data().getChildFile(name);
        ASSERT_TRUE(file.getParentDirectory().createDirectory() && file.replaceWithText(content));
        ASSERT_TRUE(link.getParentDirectory().createDirectory() && link.deleteFile());
        const auto relative = file.getRelativePathFrom(link.getParentDirectory());
        ASSERT_EQ(::symlink(relative.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << name;
    }
    const auto sharedFolder = work.getChildFile("shared presets");
    ASSERT_TRUE(sharedFolder.getChildFile("s.xml").create());
    ASSERT_TRUE(sharedFolder.createSymbolicLink(data().getChildFile("shared"), true));
    ASSERT_EQ(
        ::symlink("../../dotfiles/not-cloned/x.conf", data().getChildFile("gone.conf").getFullPathName().toRawUTF8()),
        0);
    ASSERT_EQ(::mkfifo(data().getChildFile("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto repositoryBefore = snapshot(repository);

    const auto run = [&](juce::Button& button, const juce::File& chosen) {
        services.messageBoxes.clear();
        services.fileToChoose = chosen;
        button.triggerClick();
        return orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }) ? services.messageBoxes[0]
                                                                                     : juce::String();
    };
    const juce::String linkedNames = "\"global.conf\", \"ORV Tessaly M.conf\", \"presets/Other Product/a.xml\"";
    const juce::String otherLinks = "\"gone.conf\" (a link that leads nowhere), \"shared\" (a link to a folder)";

    // Export: the content behind each file link, under the link's name.
    const auto package = work.getChildFile("stowed.zip");
    EXPECT_EQ(run(overlay->exportButton, package),
              "Local data export complete: The local data package has been exported.\n\n"
              "Packed as the files they link to: "
                  + linkedNames
                  + ".\n\nLeft out, as a package holds only plain files and folders, never links: " + otherLinks
                  + ".\n\nLeft out, as a package holds only plain files and folders: \"pipe\" (a named pipe).");
    {
        juce::ZipFile zip(package);
        std::map<juce::String, juce::String> packed;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
            packed[zip.getEntry(i)->filename] = in->readEntireStreamAsString();
        }
        EXPECT_EQ(packed, stowed);
    }

    // Import of another package: the backup holds the bytes the user had, the other links as
    // links; the new files are plain files; the repository is as it was.
    const auto old = LocalDataPackage::getPreviousDataFolder();
    EXPECT_EQ(run(overlay->importButton, writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes())),
              "Local data import complete: The local data package has been imported. The previous local data was "
              "kept in the folder \""
                  + old.getFullPathName() + "\".\n\nThese were links to files: " + linkedNames
                  + ". That folder holds their content as plain files; the files the links led to were left "
                    "unchanged, and the local data now holds the package's plain files only.\n\nThese links were "
                    "kept in that folder as links, not followed, and are no longer in the local data: "
                  + otherLinks
                  + ".\n\nRemoved with the previous local data, as that folder keeps only files, folders and "
                    "links: \"pipe\" (a named pipe).");
    EXPECT_EQ(snapshot(old), stowed);
    EXPECT_EQ(old.getChildFile("shared").getLinkedTarget(), sharedFolder);
    EXPECT_TRUE(old.getChildFile("gone.conf").isSymbolicLink());
    EXPECT_EQ(snapshot(data()), (std::map<juce::String, juce::String>{ { "global.conf", "<new/>" } }));
    EXPECT_FALSE(data().getChildFile("global.conf").isSymbolicLink());
    EXPECT_EQ(snapshot(repository), repositoryBefore);

    // The earlier backup's own links follow the same rule when the next import adds to it.
    ASSERT_TRUE(repository.getChildFile("global.conf").createSymbolicLink(old.getChildFile("linked-later.conf"), true));
    EXPECT_TRUE(run(overlay->importButton, writeZip("next.zip", ZipMaker().add("global.conf", "<next/>").bytes()))
                    .startsWith("Local data import complete: "));
    EXPECT_FALSE(old.getChildFile("linked-later.conf").isSymbolicLink());
    EXPECT_EQ(old.getChildFile("linked-later.conf").loadFileAsString(), stowed.at("global.conf"));
    EXPECT_EQ(old.getChildFile("shared").getLinkedTarget(), sharedFolder);
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<new/>");

    // The exported package brings the content back.
    EXPECT_TRUE(run(overlay->importButton, package).startsWith("Local data import complete: "));
    EXPECT_EQ(snapshot(data()), stowed);

    // Many left out: the first ten, then how many more.
    ASSERT_TRUE(data().getChildFile("many").createDirectory());
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(sharedFolder.createSymbolicLink(data().getChildFile("many/link" + juce::String(i)), true));
    EXPECT_TRUE(run(overlay->exportButton, package).endsWith("(a link to a folder) and 3 more."))
        << services.messageBoxes[0];
}

// A failure names what failed and where, and blames neither the target nor the package for a
// fault of the data folder or of the disk.
TEST_F(LocalDataPage, FailuresSayWhatFailedAndWhere)
{
    const auto run = [&](juce::Button& button, const juce::File& chosen) {
        services.messageBoxes.clear();
        services.fileToChoose = chosen;
        button.triggerClick();
        return orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }) ? services.messageBoxes[0]
                                                                                     : juce::String();
    };

    // A subfolder that cannot be read: the data's fault, not the target's.
    const auto locked = data().getChildFile("presets/locked");
    ASSERT_TRUE(locked.getChildFile("x.xml").create());
    ASSERT_EQ(::chmod(locked.getFullPathName().toRawUTF8(), 0), 0);
    const auto target = work.getChildFile("out.zip");
    {
        ScopedPermissionChecks asAnyUser;
        EXPECT_EQ(run(overlay->exportButton, target),
                  "Local data export failed: The local data could not be read whole, so nothing was exported.\n\n"
                  "What failed: \""
                      + locked.getFullPathName() + "\": Permission denied.");
    }
    EXPECT_FALSE(target.exists());
    ::chmod(locked.getFullPathName().toRawUTF8(), 0700);

    // A disk that fills up while a sound package is unpacked: the package is not blamed, and the
    // same package imports once there is room.
    juce::MemoryBlock big(600000);
    big.fillWith('b');
    const auto package = writeZip("big.zip", ZipMaker().add("global.conf", "<big/>").add("big.bin", big).bytes());
    const auto before = snapshot(data());
    {
        orvtest::FileSizeLimit fullDisk(500000);
        ASSERT_TRUE(fullDisk.active);
        EXPECT_EQ(run(overlay->importButton, package),
                  "Local data import failed: The package could not be unpacked beside the local data, so nothing "
                  "was imported; the local data was left as it was. Nothing wrong was found in the package: import "
                  "it again once the cause below is removed.\n\nWhat failed: \""
                      + data().getParentDirectory().getFullPathName() + "\": File too large.");
    }
    EXPECT_EQ(snapshot(data()), before);
    EXPECT_TRUE(leftoverSiblings().isEmpty());
    EXPECT_TRUE(run(overlay->importButton, package).startsWith("Local data import complete: "));
    EXPECT_EQ(data().getChildFile("big.bin").getSize(), 600000);

    // A file of the earlier backup where the local data has a folder: the name in the way is named.
    const auto old = LocalDataPackage::getPreviousDataFolder();
    ASSERT_TRUE(data().getChildFile("presets/p.xml").create());
    orvtest::removeTree(old);
    ASSERT_TRUE(old.getChildFile("presets").create());
    EXPECT_EQ(run(overlay->importButton, package),
              "Local data import failed: The previous local data could not be copied to the folder \""
                  + old.getFullPathName()
                  + "\", so nothing was imported; the local data was left as it was.\n\nWhat failed: \""
                  + old.getChildFile("presets").getFullPathName()
                  + "\": the earlier copy has a file there, but the local data has a folder of that name; neither may "
                    "be dropped, so move or rename it.");
    orvtest::removeTree(old);

    // A linked file that cannot be read: named by its place in the data folder.
    const auto unreadable = work.getChildFile("unreadable.conf");
    ASSERT_TRUE(unreadable.replaceWithText("u"));
    ASSERT_TRUE(unreadable.createSymbolicLink(data().getChildFile("linked.conf"), true));
    ASSERT_EQ(::chmod(unreadable.getFullPathName().toRawUTF8(), 0), 0);
    {
        ScopedPermissionChecks asAnyUser;
        EXPECT_EQ(run(overlay->exportButton, target),
                  "Local data export failed: The local data could not be read whole, so nothing was exported.\n\n"
                  "What failed: \""
                      + data().getChildFile("linked.conf").getFullPathName() + "\": Permission denied.");
    }
    EXPECT_FALSE(target.exists());

    // A folder whose files cannot be removed: the delete names it.
    const auto kept = data().getChildFile("presets/kept");
    ASSERT_TRUE(kept.getChildFile("k.xml").create());
    ASSERT_EQ(::chmod(kept.getFullPathName().toRawUTF8(), 0500), 0);
    {
        ScopedPermissionChecks asAnyUser;
        services.messageBoxes.clear();
        answers = { true, true };
        overlay->deleteDataButton.triggerClick();
        ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    }
    EXPECT_EQ(services.messageBoxes[0], "Local data not deleted: Some of the local data could not be deleted.\n\n"
                                        "What failed: \""
                                            + kept.getChildFile("k.xml").getFullPathName() + "\": Permission denied.");
    ::chmod(kept.getFullPathName().toRawUTF8(), 0700);
}

// A data folder linked into a repository that is not there yet (not cloned) holds no data: the
// link stays for the dotfile manager, and the user is told there was nothing to delete.
TEST_F(LocalDataPage, DeletingWithoutDataSaysSoAndLeavesADanglingLink)
{
    const auto missing = work.getChildFile("dotfiles/not-cloned/Orvanel");
    orvtest::removeTree(data());
    ASSERT_TRUE(missing.createSymbolicLink(data(), true));
    const auto deleteAndRead = [&] {
        services.messageBoxes.clear();
        answers = { true, true };
        overlay->deleteDataButton.triggerClick();
        return orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }) ? services.messageBoxes[0]
                                                                                     : juce::String();
    };
    EXPECT_EQ(deleteAndRead(), "No local data to delete: There was no local data to delete: \""
                                   + data().getFullPathName() + "\" is a link to \"" + missing.getFullPathName()
                                   + "\", where there is no folder. The link was left as it is.");
    EXPECT_TRUE(data().isSymbolicLink());
    EXPECT_EQ(data().getLinkedTarget(), missing);

    ASSERT_TRUE(data().deleteFile());
    EXPECT_EQ(deleteAndRead(), "No local data to delete: There was no local data to delete: there is no folder \""
                                   + data().getFullPathName() + "\".");
}

// A folder of the data that cannot be written could still be exchanged for a new one by its
// parent, but its old content never removed. Neither the import nor the delete changes anything
// then, and both name the folder: behind a link (a read-only repository) and inside the data.
TEST_F(LocalDataPage, AFolderThatCannotBeWrittenIsNeitherReplacedNorEmptied)
{
    const auto click = [&](juce::Button& button) {
        services.messageBoxes.clear();
        button.triggerClick();
        return orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }) ? services.messageBoxes[0]
                                                                                     : juce::String();
    };
    const auto inode = [](const juce::File& f) {
        struct stat info
        {
        };
        return ::stat(f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    services.fileToChoose = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    const auto repository = work.getChildFile("dotfiles/Orvanel");
    ASSERT_TRUE(repository.getParentDirectory().createDirectory());
    ASSERT_TRUE(data().moveFileTo(repository));
    ASSERT_TRUE(repository.createSymbolicLink(data(), true));
    const auto linkNote = " The local data folder \"" + data().getFullPathName() + "\" is a link to \""
                          + repository.getFullPathName() + "\".";

    struct Case
    {
        const char* name;
        juce::File holder; // the folder the data is in
        juce::File locked;
        juce::String linkNote;
    };
    const Case cases[] = {
        { "the folder a link leads to", repository, repository, linkNote },
        { "a folder inside the data", data(), data().getChildFile("presets"), {} },
    };
    for (const auto& c : cases)
    {
        if (c.holder == data())
        {
            ASSERT_TRUE(data().deleteFile());
            ASSERT_TRUE(repository.moveFileTo(data()));
        }
        const auto filesBefore = snapshot(c.holder);
        const auto treeBefore = orvtest::treeBelow(c.holder.getParentDirectory());
        const auto folderBefore = inode(c.holder);
        ASSERT_EQ(::chmod(c.locked.getFullPathName().toRawUTF8(), 0555), 0);
        juce::String imported, deleted;
        {
            ScopedPermissionChecks asAnyUser;
            imported = click(overlay->importButton);
            // Where only a folder inside is locked, a delete removes the rest, and says so.
            if (c.locked == c.holder)
            {
                answers = { true, true };
                deleted = click(overlay->deleteDataButton);
            }
        }
        ::chmod(c.locked.getFullPathName().toRawUTF8(), 0700);
        const auto failed = "\n\nWhat failed: \"" + c.locked.getFullPathName() + "\": Permission denied.";
        EXPECT_EQ(imported, "Local data import failed: The folder \"" + c.locked.getFullPathName()
                                + "\" cannot be written, so the local data could not be replaced and nothing was "
                                  "imported; the local data was left as it was."
                                + c.linkNote + " Make that folder writable, then import again." + failed)
            << c.name;
        if (c.locked == c.holder)
        {
            EXPECT_EQ(deleted, "Local data not deleted: None of the local data was deleted, as the folder \""
                                   + c.locked.getFullPathName() + "\" cannot be written." + c.linkNote
                                   + " Make that folder writable, then delete again." + failed)
                << c.name;
        }
        EXPECT_EQ(snapshot(c.holder), filesBefore) << c.name;
        EXPECT_EQ(inode(c.holder), folderBefore) << c.name << ": the folder was exchanged";
        EXPECT_EQ(orvtest::treeBelow(c.holder.getParentDirectory()), treeBefore) << c.name;
        EXPECT_FALSE(LocalDataPackage::getPreviousDataFolder().exists()) << c.name;
    }
}

TEST_F(LocalDataPage, AFailedBackupIsReportedNotClaimed)
{
    LocalDataPackage::getPreviousDataFolder().replaceWithText("not a folder");
    services.fileToChoose = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0],
              "Local data import failed: The previous local data could not be copied to the folder \""
                  + LocalDataPackage::getPreviousDataFolder().getFullPathName()
                  + "\", so nothing was imported; the local data was left as it was.\n\nWhat failed: \""
                  + LocalDataPackage::getPreviousDataFolder().getFullPathName() + "\": a file is in its place.");
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<globals/>");
    LocalDataPackage::getPreviousDataFolder().deleteFile();
}

TEST_F(LocalDataPage, HostilePackagesAreRefusedThroughTheImportButton)
{
    const auto helpFile = orv::HelpTexts::getUserHelpFile();
    helpFile.replaceWithText(R"({"help": {"undoRedo": {"title": "Mine", "description": "kept"}}})");
    const char* unzipFailed = "Opening file failed: Failed to unzip the provided file.";
    const char* invalid = "Invalid local data package: The file doesn't appear to be a valid local data package. "
                          "Only packages created via the export function can be imported.";
    const std::pair<const char*, const char*> cases[] = {
        { "localdata-entry-name-invalid-utf8-before-slash.zip", unzipFailed },
        { "localdata-fuzz-min-entry-name-ff-before-slash-recursion.zip", unzipFailed },
        { "localdata-entry-name-continuation-bytes-negative-size-copy.zip", unzipFailed },
        { "localdata-fuzz-min-entry-name-tokenise-negative-size.zip", unzipFailed },
        { "localdata-damaged-package-crc-mismatch-accepted.zip", unzipFailed },
        { "localdata-entry-offset-points-at-other-entry.zip", unzipFailed },
        { "localdata-fuzz-min-inconsistent-entry-accepted.zip", unzipFailed },
        { "localdata-package-carrying-deep-help-file.zip", invalid },
        { "localdata-package-help-file-ideographic-space.zip", invalid },
        { "localdata-tilde-folder-lands-in-home.zip", unzipFailed },
        { "localdata-tilde-file-lands-in-working-folder.zip", unzipFailed },
        { "localdata-three-dots-refused-leaves-temp-folder.zip", unzipFailed },
        { "localdata-three-dots-folder-stays-forever.zip", unzipFailed },
    };
    const auto before = snapshot(data());
    for (const auto& [name, message] : cases)
    {
        ASSERT_TRUE(windowFixture(name).existsAsFile()) << name;
        services.messageBoxes.clear();
        services.fileToChoose = windowFixture(name);
        overlay->importButton.triggerClick();
        ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); })) << name;
        EXPECT_EQ(services.messageBoxes[0], message) << name;
        EXPECT_EQ(snapshot(data()), before) << name;
        EXPECT_TRUE(leftoverSiblings().isEmpty()) << name;
    }
    EXPECT_FALSE(LocalDataPackage::getPreviousDataFolder().exists());

    // The help still opens with the user's own file.
    orv::HelpTexts texts;
    texts.load(helpFile);
    EXPECT_TRUE(texts.userFileError.isEmpty());
    juce::String title, text;
    texts.lookup("undoRedo", title, text);
    EXPECT_EQ(text, "kept");

    // A help file that is merely not JSON is the user's business, not a reason to refuse.
    const auto package =
        writeZip("plain.zip", ZipMaker().add("global.conf", "<g/>").add(helpFile.getFileName(), "{ not json").bytes());
    services.messageBoxes.clear();
    services.fileToChoose = package;
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_TRUE(services.messageBoxes[0].startsWith("Local data import complete: "));
    EXPECT_EQ(helpFile.loadFileAsString(), "{ not json");
}

//==============================================================================
TEST_F(LocalData, TheSettingsFolderGetsBackItsOwnersWriteBitOnly)
{
    const auto folder = work.getChildFile("conf");
    folder.getChildFile("inner/file.conf").create();
    const auto outsideFile = work.getChildFile("outside.conf");
    outsideFile.create();
    ASSERT_TRUE(outsideFile.createSymbolicLink(folder.getChildFile("link.conf"), true));
    const auto mode = [](const juce::File& f) {
        struct stat info
        {
        };
        ::lstat(f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 0777;
    };
    ::chmod(outsideFile.getFullPathName().toRawUTF8(), 0444);
    ::chmod(folder.getChildFile("inner/file.conf").getFullPathName().toRawUTF8(), 0444);
    ::chmod(folder.getChildFile("inner").getFullPathName().toRawUTF8(), 0555);
    ::chmod(folder.getFullPathName().toRawUTF8(), 0555);

    // The repair itself, called directly: the superuser, who writes anywhere, never needs it.
    orv::ConfigFolderCheck::addOwnerWriteAccess(folder);
    EXPECT_EQ(mode(folder), 0755u);
    EXPECT_EQ(mode(folder.getChildFile("inner")), 0755u);
    EXPECT_EQ(mode(folder.getChildFile("inner/file.conf")), 0644u);
    EXPECT_EQ(mode(outsideFile), 0444u);

    ::chmod(folder.getFullPathName().toRawUTF8(), 0555);
    const auto outcome = orv::ConfigFolderCheck::run(folder);
    EXPECT_TRUE(outcome.writable);
    EXPECT_TRUE(outcome.message.isEmpty());
    EXPECT_EQ(mode(folder) & 0022u, 0u);
    EXPECT_FALSE(folder.getChildFile(".tmp").exists());
    // The probe never takes a name that exists: a user's file of any name stays, and no probe
    // file is left behind.
    folder.getChildFile(".tmp").replaceWithText("mine");
    EXPECT_TRUE(orv::ConfigFolderCheck::run(folder).writable);
    EXPECT_EQ(folder.getChildFile(".tmp").loadFileAsString(), "mine");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, ".write-probe*").size(), 0);
    ::chmod(outsideFile.getFullPathName().toRawUTF8(), 0644);

    // A folder that stays unwritable is reported; nothing is run to force it.
    const auto missing = juce::File("/proc/orv-no-such-folder");
    const auto failed = orv::ConfigFolderCheck::run(missing);
    EXPECT_FALSE(failed.writable);
    EXPECT_TRUE(failed.message.startsWith("Can't get write access to config directory: /proc/orv-no-such-folder\n"
                                          "Please verify the access rights for your computer user."));
}
} // namespace
