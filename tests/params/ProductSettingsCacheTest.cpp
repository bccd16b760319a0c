/*
 * Tests the process-wide settings cache, which reads and writes one configuration file made of
 * sections holding attributes. Before and after each test the fixture releases the cache and
 * deletes the test settings folder, so no document or file carries over from another test. The
 * retry wait is replaced with a lambda that returns at once, and TearDown passes an empty one. The
 * set and read helpers always go through the same product file name and path. The tests cover
 * first creation, skipped rewrites, name matching, external edits, broken files, failed writes,
 * reloading after release and the folder lock file.
 */
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "params/ConfigFile.h"
#include "params/ProductSettingsCache.h"

using orv::ProductSettingsCache;

namespace
{
const juce::String kConf = "ORV Tessaly M.conf";

class ProductSettingsCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::ConfigFile::setRetryWait([](const juce::File&) {});
        // Releasing the cache before deleting the folder keeps a document loaded by an earlier
        // test from being served or written back.
        cache().release();
        orvtest::settingsFolder().deleteRecursively();
        confFile = juce::File(orv::getConfigFilePath(kConf));
    }
    void TearDown() override
    {
        cache().release();
        orvtest::settingsFolder().deleteRecursively();
        orv::ConfigFile::setRetryWait({});
    }

    static ProductSettingsCache& cache() { return ProductSettingsCache::get(); }
    bool set(const juce::String& s, const juce::String& a, const juce::String& v)
    {
        return cache().setSetting(kConf, confFile, s, a, v);
    }
    bool read(const juce::String& s, const juce::String& a, juce::String& out)
    {
        // The empty fallback attribute means only the exact attribute name is looked up.
        return cache().getSetting(kConf, confFile, s, a, {}, out);
    }

    juce::File confFile;
};
} // namespace

TEST_F(ProductSettingsCacheTest, FirstWriteCreatesFolderAndFileWithSectionsInOrder)
{
    juce::String out = "default";
    EXPECT_FALSE(read("rendering", "always_highest_quality", out));
    EXPECT_EQ(out, "default") << "a failed read leaves the caller's default";

    // Three writes go into two sections; the file is expected to list the sections in first-write
    // order and to use CRLF line ends.
    EXPECT_TRUE(set("rendering", "always_highest_quality", "no"));
    EXPECT_TRUE(set("on_load", "AAX_stepped_force_old_behavior", "0"));
    EXPECT_TRUE(set("on_load", "AAX_useLegacyPluginID", "0"));
    ASSERT_TRUE(confFile.existsAsFile());

    auto xml = juce::parseXML(confFile);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Orvanel");
    ASSERT_EQ(xml->getNumChildElements(), 2);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "rendering");
    EXPECT_EQ(xml->getChildElement(1)->getTagName(), "on_load");
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("AAX_useLegacyPluginID"), "0");
    EXPECT_TRUE(confFile.loadFileAsString().contains("\r\n"));
}

TEST_F(ProductSettingsCacheTest, UnchangedValueWritesNothing)
{
    ASSERT_TRUE(set("ui_scale", "scale", "1.25"));
    const juce::int64 time = orv::ConfigFile::getModificationTime(confFile);
    const int count = cache().getChangeCount();
    // The time is moved back 5000 ms, so any rewrite, even within the same second, would show as a
    // changed time.
    confFile.setLastModificationTime(juce::Time(time - 5000)); // any rewrite would move it again
    const juce::int64 backdated = orv::ConfigFile::getModificationTime(confFile);

    // Writing the same value again still reports success, but neither the time nor the change
    // count may move.
    EXPECT_TRUE(set("ui_scale", "scale", "1.25"));
    EXPECT_EQ(orv::ConfigFile::getModificationTime(confFile), backdated);
    EXPECT_EQ(cache().getChangeCount(), count);
}

TEST_F(ProductSettingsCacheTest, SectionsMatchInAnyCaseAttributesExactly)
{
    ASSERT_TRUE(set("ui_scale", "scale", "1.50"));
    juce::String out;
    // Sections match in any case, so "UI_SCALE" finds "ui_scale"; attribute names compare exactly,
    // so "Scale" fails unless "scale" is passed as the fallback.
    EXPECT_TRUE(read("UI_SCALE", "scale", out));
    EXPECT_EQ(out, "1.50");
    out = "unchanged";
    EXPECT_FALSE(read("ui_scale", "Scale", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(cache().getSetting(kConf, confFile, "ui_scale", "Scale", "scale", out)) << "fallback attribute";
    EXPECT_EQ(out, "1.50");
}

TEST_F(ProductSettingsCacheTest, FollowsAndKeepsAnExternalEdit)
{
    ASSERT_TRUE(set("refreshRate", "fps", "25"));
    const int count = cache().getChangeCount();

    // Another process rewrites the file: the cache still answers from memory...
    ASSERT_TRUE(confFile.replaceWithText("<?xml version=\"1.0\"?>\r\n<Orvanel><refreshRate fps=\"60\"/>"
                                         "<other keep=\"me\"/></Orvanel>\r\n"));
    juce::String out;
    // ...until it checks the file, which a write always does first.
    ASSERT_TRUE(set("sliderIncrement", "mode", "1"));
    // The write checks the file first, which counts as a change; it then merges into the edited
    // document, so the external fps 60 and the unknown `other` section both survive.
    EXPECT_GT(cache().getChangeCount(), count);
    EXPECT_TRUE(read("refreshRate", "fps", out));
    EXPECT_EQ(out, "60");

    auto xml = juce::parseXML(confFile);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getChildByName("other")->getStringAttribute("keep"), "me");
    EXPECT_EQ(xml->getChildByName("sliderIncrement")->getStringAttribute("mode"), "1");
    EXPECT_EQ(xml->getChildByName("refreshRate")->getStringAttribute("fps"), "60");

    // An explicit check (the window's tick) picks up an edit without writing anything.
    ASSERT_TRUE(confFile.replaceWithText("<Orvanel><refreshRate fps=\"30\"/></Orvanel>"));
    {
        // reloadIfChanged is called directly here, so the test takes settingsAccessLock itself
        // around the call.
        std::lock_guard<orv::RecursivePiMutex> guard(cache().settingsAccessLock);
        cache().reloadIfChanged(kConf, confFile);
    }
    EXPECT_TRUE(read("refreshRate", "fps", out));
    EXPECT_EQ(out, "30");
}

TEST_F(ProductSettingsCacheTest, UnparsableFileIsNeverOverwritten)
{
    ASSERT_TRUE(orvtest::settingsFolder().createDirectory());
    // The XML is cut off mid-tag, so both the read and the write must fail and leave the text byte
    // for byte.
    const juce::String broken = "<Orvanel><presets><preset _No_=\"1000\"";
    ASSERT_TRUE(confFile.replaceWithText(broken));

    juce::String out = "fallback";
    EXPECT_FALSE(read("ui_scale", "scale", out));
    EXPECT_EQ(out, "fallback");
    EXPECT_FALSE(set("ui_scale", "scale", "1.25"));
    EXPECT_EQ(confFile.loadFileAsString(), broken);
}

TEST_F(ProductSettingsCacheTest, FailedWriteReportsFailureAndChangesNothingInMemory)
{
    ASSERT_TRUE(set("ui_scale", "scale", "1.00"));
    // A folder where the file should be: the rename of the whole-file write cannot replace it.
    ASSERT_TRUE(confFile.deleteFile());
    // With a directory in place of the file, the whole-file write cannot land, so the set must
    // report failure.
    ASSERT_TRUE(confFile.createDirectory());
    EXPECT_FALSE(set("ui_scale", "scale", "1.50"));
    juce::String out = "none";
    // The check passes whether the read fails or returns 1.00; only serving the unwritten 1.50
    // fails it.
    EXPECT_FALSE(read("ui_scale", "scale", out) && out == "1.50") << "an unwritten value must not be served";
    EXPECT_TRUE(confFile.isDirectory());
}

TEST_F(ProductSettingsCacheTest, ReleasedCacheLoadsTheFileAgain)
{
    ASSERT_TRUE(set("current_version", "version", "2.0.6"));
    cache().release();
    // After release the document is null, so the next read loads the file again, root tag in
    // capitals included, and raises the change count by exactly one.
    EXPECT_EQ(cache().settingsXml, nullptr);

    // Edited while no instance runs.
    ASSERT_TRUE(confFile.replaceWithText("<ORVANEL><current_version version=\"2.0.5\"/></ORVANEL>"));
    const int count = cache().getChangeCount();
    juce::String out;
    EXPECT_TRUE(read("current_version", "version", out));
    EXPECT_EQ(out, "2.0.5");
    EXPECT_EQ(cache().getChangeCount(), count + 1);
}

// The settings lock of a data folder is one file named after the folder, which the test
// environment can find and remove with its temporary folder (else every test process would leave
// one behind).
TEST_F(ProductSettingsCacheTest, TheSettingsLockOfAFolderIsTheFileTheTestsRemove)
{
    const auto lockFile = orvtest::settingsLockFile();
    // The file is removed first, so its existence afterwards can only come from these two
    // accesses.
    lockFile.deleteFile();
    {
        orv::ProductSettingsCache::FileAccess first("first.conf");
        orv::ProductSettingsCache::FileAccess second("second.conf");
        EXPECT_TRUE(lockFile.existsAsFile()) << lockFile.getFullPathName();
    }
}
