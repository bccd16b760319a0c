/*
 * Tests the local data package, which exports the data folder to a zip, deletes it and imports a
 * zip back while keeping the former contents in a previous-data folder; they also test the
 * settings page buttons that run these operations and the config folder write-access repair. The
 * LocalData fixture empties the shared data folder and the previous-data folder around each test,
 * seeds them with a root global.conf and one preset, and gives each test a private temporary work
 * folder. ZipMaker builds well-formed or crafted packages in memory. snapshot and leftoverSiblings
 * let a test check that a failed operation left the data folder exactly as it was and left no
 * working folders beside it. LocalDataPage adds a SettingsOverlay whose file choosers, message
 * boxes and questions go to recording services and scripted answers.
 */
#include "common/TestEnvironment.h"
#include "params/ProductSettingsCache.h"
#include "params/SettingsFolder.h"
#include "processor/TestProcessor.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/ConfigFolderCheck.h"
#include "ui/frame/LocalDataPackage.h"
#include "ui/frame/RecordingPlatformServices.h"
#include "ui/frame/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using orv::LocalDataPackage;
using Result = LocalDataPackage::Result;

// Asked afresh on each call, so the tests always use the same folder the package code uses.
juce::File data() { return LocalDataPackage::getDataFolder(); }

// Relative path -> contents of every regular file below folder.
std::map<juce::String, juce::String> snapshot(const juce::File& folder)
{
    // Keyed by path relative to the folder, so two snapshots compare equal only if both hold the
    // same names with the same contents and neither has an extra file.
    std::map<juce::String, juce::String> files;
    // Links are neither followed into nor read, so a link to a file outside the folder never
    // counts as data.
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (! f.isSymbolicLink())
            files[f.getRelativePathFrom(folder)] = f.loadFileAsString();
    return files;
}

// Entries beside the data folder whose names start with the folder's name plus ".temp" or
// ".replaced"; the tests expect every operation, including a refused one, to leave this list
// empty.
juce::StringArray leftoverSiblings()
{
    juce::StringArray names;
    for (const auto& f : data().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName().startsWith(data().getFileName() + ".temp")
            || f.getFileName().startsWith(data().getFileName() + ".replaced"))
            names.add(f.getFileName());
    return names;
}

// Builds a zip in memory, entry by entry, with compression level 0.
struct ZipMaker
{
    ZipMaker& add(const juce::String& name, const juce::String& content)
    {
        // The stream keeps its own copy of the bytes, because content is only borrowed for this
        // call and the builder reads the stream later, in bytes().
        builder.addEntry(new juce::MemoryInputStream(content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 0, name,
                         juce::Time::getCurrentTime());
        return *this;
    }
    // Packs a file from disk under any chosen name; the tests use it to pack a symbolic link as if
    // it were a data file.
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

// Every test starts from the same data folder: a root global.conf and a preset of another product,
// with no previous-data folder and no cached settings.
class LocalData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data().deleteRecursively();
        LocalDataPackage::getPreviousDataFolder().deleteRecursively();
        // Releases the shared settings cache so that settings read by an earlier test are not
        // served in place of the files this test writes.
        orv::ProductSettingsCache::get().release();
        // createTempFile only yields an unused name; the next line makes it a folder.
        work = juce::File::createTempFile("orv-local-data");
        work.createDirectory();
        data().createDirectory();
        data().getChildFile("global.conf").replaceWithText("<globals/>");
        // create() also makes the missing parent folders, which replaceWithText then fills.
        data().getChildFile("presets/Other Product/a.xml").create();
        data().getChildFile("presets/Other Product/a.xml").replaceWithText("<preset name=\"a\"/>");
    }

    void TearDown() override
    {
        work.deleteRecursively();
        data().deleteRecursively();
        LocalDataPackage::getPreviousDataFolder().deleteRecursively();
        orv::ProductSettingsCache::get().release();
    }

    juce::File writeZip(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto f = work.getChildFile(name);
        f.replaceWithData(bytes.getData(), bytes.getSize());
        return f;
    }

    juce::File work;
};

//==============================================================================
TEST_F(LocalData, ExportDeleteImportRestoresEveryFileForAnotherInstance)
{
    {
        // The processor is destroyed at the end of this block, so its settings file "ORV Tessaly
        // M.conf" is on disk before the snapshot (asserted below).
        orvtest::TestProcessor first;
        first.getParamController().setSetting("local_data_test", "value", "exported");
    }
    // A link in the folder is neither packed nor followed.
    const auto outside = work.getChildFile("outside.txt");
    outside.replaceWithText("secret");
    // Puts link.txt in the data folder, pointing at a file outside it; the package must not hold
    // it, and deleting the data must not remove its target.
    ASSERT_TRUE(outside.createSymbolicLink(data().getChildFile("link.txt"), true));

    const auto before = snapshot(data());
    ASSERT_TRUE(before.count("ORV Tessaly M.conf"));

    // Exported into the data folder itself: the package leaves itself out.
    const auto package = data().getChildFile("backup.zip");
    // Three names in all: neither the package being written nor the link is packed. sort(true)
    // ignores case, so "global.conf" comes before "ORV Tessaly M.conf".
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
        EXPECT_EQ(names, juce::StringArray({ "global.conf", "ORV Tessaly M.conf", "presets/Other Product/a.xml" }));
    }
    const auto saved = work.getChildFile("saved.zip");
    // Moved out of the data folder so deleteAll cannot remove it and the restored folder can be
    // compared with the snapshot taken before it existed.
    ASSERT_TRUE(package.moveFileTo(saved));

    // Exporting onto an existing package replaces it.
    ASSERT_EQ(LocalDataPackage::exportTo(saved), Result::ok);

    {
        // Changed after the export, so reading "exported" at the end proves the value came from
        // the package and not from what was on disk.
        orvtest::TestProcessor other;
        other.getParamController().setSetting("local_data_test", "value", "changed");
    }
    ASSERT_TRUE(LocalDataPackage::deleteAll());
    EXPECT_FALSE(data().exists());
    EXPECT_TRUE(outside.existsAsFile());

    ASSERT_EQ(LocalDataPackage::importFrom(saved), Result::ok);
    const auto after = snapshot(data());
    // A missing file shows as "<missing>" with its name; the size check below catches extra files.
    for (const auto& [name, content] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : juce::String("<missing>"), content) << name;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(leftoverSiblings().isEmpty());

    // A fresh instance reads the imported settings file.
    orvtest::TestProcessor second;
    juce::String value;
    ASSERT_TRUE(second.getParamController().getSetting("local_data_test", "value", {}, value));
    EXPECT_EQ(value, "exported");
}

// The first import replaces the whole folder, dropping only-in-first.txt. That file exists only in
// the first backup, so finding it in the previous-data folder after the second import shows that a
// later backup is laid over the earlier one, with global.conf overwritten by "<a/>".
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
    // Each case blocks one step of copying the current data into the previous-data folder: that
    // folder is a file, global.conf there is a folder, or presets there is a file.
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
        // The previous-data location may be a folder or a file, depending on the last case, so
        // both removals are tried.
        old.deleteRecursively();
        old.deleteFile();
        c.block();
        const auto before = snapshot(data());
        // A failed backup must stop the import before anything changes: same snapshot and no
        // working folders left.
        EXPECT_EQ(LocalDataPackage::importFrom(package), Result::backupFailed) << c.name;
        EXPECT_EQ(snapshot(data()), before) << c.name;
        EXPECT_TRUE(leftoverSiblings().isEmpty()) << c.name << ": " << leftoverSiblings().joinIntoString(",");
    }

    // With the way clear the same package is imported.
    old.deleteRecursively();
    old.deleteFile();
    // With the previous-data location clear, the backup holds the seeded "<globals/>" and the data
    // folder the package's "<new/>".
    EXPECT_EQ(LocalDataPackage::importFrom(package), Result::ok);
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<new/>");
    EXPECT_EQ(old.getChildFile("global.conf").loadFileAsString(), "<globals/>");
}

TEST_F(LocalData, CraftedPackagesAreRefusedAndChangeNothing)
{
    const auto linkTarget = work.getChildFile("target.txt");
    linkTarget.replaceWithText("t");
    const auto link = work.getChildFile("link");
    ASSERT_TRUE(linkTarget.createSymbolicLink(link, true));

    ZipMaker many;
    many.add("global.conf", "<g/>");
    // Together with global.conf this gives kMaxEntries + 1 entries.
    for (int i = 0; i < LocalDataPackage::kMaxEntries; ++i)
        many.add("f" + juce::String(i), "");

    // A size in the directory beyond the limit.
    auto huge = ZipMaker().add("global.conf", "<g/>").bytes();
    {
        auto* p = static_cast<juce::uint8*>(huge.getData());
        // Scans for the ZIP central directory header signature; the i + 46 bound keeps the 46
        // fixed header bytes inside the block.
        for (size_t i = 0; i + 46 < huge.getSize(); ++i)
            if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
            {
                // Bytes 24 to 27 of that header are the little-endian uncompressed size, set here
                // to 0x7fffffff although the entry holds four bytes.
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
    // Bad entry names, links, too many entries and oversized entries give unzipFailed; a readable
    // package without a root global.conf, or a file that is not a zip at all, gives
    // invalidPackage.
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
        { "too-many", many.bytes(), Result::unzipFailed },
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
        // Checks the two places the escaping names point at: beside the data folder and under
        // /tmp.
        EXPECT_FALSE(data().getSiblingFile("escaped.conf").exists()) << c.name;
        EXPECT_FALSE(juce::File("/tmp/escaped.conf").exists()) << c.name;
    }
    // No refused package gets as far as the backup step.
    EXPECT_FALSE(LocalDataPackage::getPreviousDataFolder().exists());
}

TEST(LocalDataNames, OnlyPlainRelativeNames)
{
    // "dir/" passes as a folder entry; any empty, absolute, backslash, drive-letter, "." or ".."
    // name fails, even when it stays inside the folder, as "a/./b" does.
    for (const char* ok : { "global.conf", "a/b/c.xml", "presets/My Preset.xml", "dir/" })
        EXPECT_TRUE(LocalDataPackage::isSafeEntryName(ok)) << ok;
    for (const char* bad : { "", "/etc/passwd", "../x", "a/../../x", "a/./b", "..", "c:\\x", "a\\b", "C:x" })
        EXPECT_FALSE(LocalDataPackage::isSafeEntryName(bad)) << bad;
}

TEST_F(LocalData, ExportWithoutPreferencesWritesNothing)
{
    // Without a root global.conf there is nothing to export, and the target file is not even
    // created.
    data().getChildFile("global.conf").deleteFile();
    const auto target = work.getChildFile("none.zip");
    EXPECT_EQ(LocalDataPackage::exportTo(target), Result::missingLocalData);
    EXPECT_FALSE(target.exists());
    // An unwritable target is reported, not claimed as done.
    data().getChildFile("global.conf").create();
    // The target's parent folders do not exist and are not made.
    EXPECT_EQ(LocalDataPackage::exportTo(work.getChildFile("no/such/folder/x.zip")), Result::writeFailed);
}

//==============================================================================
class LocalDataPage : public LocalData
{
protected:
    // The overlay is built as in a VST3 plug-in; its questions are logged as "title: text
    // [yes-button]" and answered from the queue, where an empty queue answers no.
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
        // The overlay goes before the base class empties the folders.
        overlay.reset();
        LocalData::TearDown();
    }

    // Declared before the override, so the override ends before the recording services are
    // destroyed.
    orvtest::RecordingPlatformServices services;
    // For the fixture's whole life, choosers, message boxes and folder reveals go to the recording
    // services instead of the desktop.
    orv::PlatformServices::ScopedOverride useServices{ services };
    std::unique_ptr<orv::SettingsOverlay> overlay;
    juce::StringArray questions;
    juce::Array<bool> answers;
};

TEST_F(LocalDataPage, ButtonsRunTheOperationsWithTheirMessages)
{
    // What the next file chooser returns; an empty File acts as a cancelled chooser.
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
    // Yes to the first question and no to the second, so the deletion must not happen.
    answers = { true, false };
    overlay->deleteDataButton.triggerClick();
    orvtest::pumpBriefly();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith("Deletion of local data: "));
    // The first question quotes the user's full name from the services.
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
    // The entry name is refused before the missing global.conf is noticed, so the unzip message is
    // shown and not the invalid-package one.
    services.fileToChoose = writeZip("bad.zip", ZipMaker().add("../x", "x").bytes());
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0], "Opening file failed: Failed to unzip the provided file.");

    // Exporting without a root global.conf reports the missing local data.
    data().getChildFile("global.conf").deleteFile();
    services.messageBoxes.clear();
    overlay->exportButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0], "Can't find local data: Error: Invalid local data structure.");
}

TEST_F(LocalDataPage, AFailedBackupIsReportedNotClaimed)
{
    // A file in place of the previous-data folder makes the backup fail; the message names that
    // folder and the data keeps "<globals/>".
    LocalDataPackage::getPreviousDataFolder().replaceWithText("not a folder");
    services.fileToChoose = writeZip("new.zip", ZipMaker().add("global.conf", "<new/>").bytes());
    overlay->importButton.triggerClick();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return ! services.messageBoxes.isEmpty(); }));
    EXPECT_EQ(services.messageBoxes[0],
              "Local data import failed: The previous local data could not be copied to the folder \""
                  + LocalDataPackage::getPreviousDataFolder().getFullPathName()
                  + "\", so nothing was imported; the local data was left as it was.");
    EXPECT_EQ(data().getChildFile("global.conf").loadFileAsString(), "<globals/>");
    // Cleared here, since this blocking file is a plain file and not a folder.
    LocalDataPackage::getPreviousDataFolder().deleteFile();
}

//==============================================================================
TEST_F(LocalData, TheSettingsFolderGetsBackItsOwnersWriteBitOnly)
{
    // Read-only settings folder with a subfolder, a file, and a link to a read-only file outside
    // it.
    const auto folder = work.getChildFile("conf");
    folder.getChildFile("inner/file.conf").create();
    const auto outsideFile = work.getChildFile("outside.conf");
    outsideFile.create();
    ASSERT_TRUE(outsideFile.createSymbolicLink(folder.getChildFile("link.conf"), true));
    const auto mode = [](const juce::File& f) {
        // Zero-initialised, so a failed lstat gives mode 0 and not garbage.
        struct stat info
        {
        };
        ::lstat(f.getFullPathName().toRawUTF8(), &info);
        // Keeps only the permission bits, e.g. 040555 for a read-only folder gives 0555.
        return info.st_mode & 0777;
    };
    ::chmod(outsideFile.getFullPathName().toRawUTF8(), 0444);
    ::chmod(folder.getChildFile("inner/file.conf").getFullPathName().toRawUTF8(), 0444);
    ::chmod(folder.getChildFile("inner").getFullPathName().toRawUTF8(), 0555);
    ::chmod(folder.getFullPathName().toRawUTF8(), 0555);

    // The repair itself, called directly: the superuser, who writes anywhere, never needs it.
    orv::ConfigFolderCheck::addOwnerWriteAccess(folder);
    // Only the owner's write bit is added: 0555 becomes 0755 and 0444 becomes 0644. Group and
    // other stay without write, and the link's target outside keeps 0444.
    EXPECT_EQ(mode(folder), 0755u);
    EXPECT_EQ(mode(folder.getChildFile("inner")), 0755u);
    EXPECT_EQ(mode(folder.getChildFile("inner/file.conf")), 0644u);
    EXPECT_EQ(mode(outsideFile), 0444u);

    ::chmod(folder.getFullPathName().toRawUTF8(), 0555);
    // run repairs the folder again and confirms it can write; success carries an empty message.
    const auto outcome = orv::ConfigFolderCheck::run(folder);
    EXPECT_TRUE(outcome.writable);
    EXPECT_TRUE(outcome.message.isEmpty());
    // The check must not grant group or other write access.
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
    // The message names the folder, then asks the user to check their access rights.
    EXPECT_TRUE(failed.message.startsWith("Can't get write access to config directory: /proc/orv-no-such-folder\n"
                                          "Please verify the access rights for your computer user."));
}
} // namespace
