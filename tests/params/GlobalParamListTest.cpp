/*
 * Tests the global preference list and its config file: creation on first start and its exact
 * text, round trips, keeping foreign elements and letter case, refusing a file with another root,
 * retrying a half-written file, reloading after another writer and failing when the folder cannot
 * be made. The GlobalConf fixture empties the settings folder before and after each test and
 * clears the retry-wait hook so a hook set in one test never reaches the next. The remaining tests
 * cover ParamList bounds and ownership, the notSaved flag and ConfigFile::toText's line wrapping.
 */
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "params/ConfigFile.h"
#include "params/DiscreteParameter.h"
#include "params/GlobalParamList.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace orv;

namespace
{
class GlobalConf : public ::testing::Test
{
protected:
    // Removing the folder first makes every GlobalParamList built in a test see a first start.
    void SetUp() override { orvtest::settingsFolder().deleteRecursively(); }
    void TearDown() override
    {
        // An empty function restores the normal wait between read attempts.
        ConfigFile::setRetryWait({});
        orvtest::settingsFolder().deleteRecursively();
    }

    static juce::File file() { return orvtest::settingsFolder().getChildFile("global.conf"); }

    static void writeFile(const juce::String& text)
    {
        orvtest::settingsFolder().createDirectory();
        // A failing ASSERT inside this helper returns only from the helper, so the calling test
        // goes on running.
        ASSERT_TRUE(file().replaceWithText(text));
    }

    static juce::String textOf(const GlobalParamList& list, int index) { return list.getParameter(index).getText(); }
};

// The file is written with CR LF line ends, so expected texts written with LF are converted.
juce::String crlf(const juce::String& lines) { return lines.replace("\n", "\r\n"); }
} // namespace

TEST_F(GlobalConf, ConfigPathsLieInTheMakersFolder)
{
    const juce::String folder = orvtest::settingsFolder().getFullPathName();
    // An empty name yields the folder itself with no trailing separator; a name is joined with
    // "/".
    EXPECT_EQ(getConfigFilePath(""), folder);
    EXPECT_EQ(getConfigFilePath("global.conf"), folder + "/global.conf");
    EXPECT_TRUE(getConfigFilePath("").endsWith("/Orvanel"));
}

TEST_F(GlobalConf, FirstStartWritesDefaultsInTheConfigFormatAndReadsBack)
{
    GlobalParamList first;
    // Constructing the list alone creates the folder and the file.
    ASSERT_TRUE(file().existsAsFile()) << "the folder and the file are created on first start";
    EXPECT_EQ(first.getFilePath(), file().getFullPathName());
    // The stored time matches the file, so a later reloadIfChanged sees no change.
    EXPECT_EQ(first.getLastModified(), ConfigFile::getModificationTime(file()));

    // The installation id is random on a first start, so it is read back to build the expected
    // text.
    const juce::String id = textOf(first, GlobalParamList::installationId);
    // The exact layout: declaration, blank line, root, one element per preference in list order
    // indented by two spaces, id last.
    EXPECT_EQ(file().loadFileAsString(), crlf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "\n"
                                              "<Orvanel>\n"
                                              "  <sliderMode>velocity</sliderMode>\n"
                                              "  <mouseSensitivity>100</mouseSensitivity>\n"
                                              "  <useOpenGL>no</useOpenGL>\n"
                                              "  <checkForUpdate>no</checkForUpdate>\n"
                                              "  <showUpdateNotifications>no</showUpdateNotifications>\n"
                                              "  <cacheAnalyzedAudioFiles>no</cacheAnalyzedAudioFiles>\n"
                                              "  <id>"
                                              + id + "</id>\n</Orvanel>\n"));

    first.getParameter(GlobalParamList::sliderMode).setFromText("linear");
    first.getParameter(GlobalParamList::mouseSensitivity).setFromText("37");
    first.getParameter(GlobalParamList::cacheAnalyzedAudioFiles).setFromText("yes");
    ASSERT_TRUE(first.save());

    GlobalParamList second;
    EXPECT_EQ(textOf(second, GlobalParamList::sliderMode), "linear");
    EXPECT_EQ(textOf(second, GlobalParamList::mouseSensitivity), "37");
    EXPECT_EQ(textOf(second, GlobalParamList::useOpenGL), "no");
    EXPECT_EQ(textOf(second, GlobalParamList::cacheAnalyzedAudioFiles), "yes");
    // The second instance loads the id stored by the first instead of keeping a new random one.
    EXPECT_EQ(textOf(second, GlobalParamList::installationId), id) << "the stored number replaces the random one";
    // Loading leaves all 16 low flag bits set on the id.
    EXPECT_EQ(second.getParameter(GlobalParamList::installationId).getChangeFlags(), 0xffffu);

    juce::Array<juce::File> leftovers;
    // Non-recursive search for files and folders; global.conf must be the only entry.
    orvtest::settingsFolder().findChildFiles(leftovers, juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ(leftovers.size(), 1) << "no temporary files are left beside the file";
}

TEST_F(GlobalConf, ForeignContentAndLetterCaseSurviveASave)
{
    // Tests case-insensitive matching (lower-case root, upper-case element), an attribute on a
    // known element, an out-of-range 250, an unreadable "maybe" and an unknown nested element.
    writeFile("<orvanel version=\"3\">\n"
              "  <SLIDERMODE hint=\"kept\">LINEAR</SLIDERMODE>\n"
              "  <mouseSensitivity>250</mouseSensitivity>\n"
              "  <useOpenGL>maybe</useOpenGL>\n"
              "  <otherPlugin><nested a=\"1\"/></otherPlugin>\n"
              "</orvanel>\n");
    GlobalParamList list;
    // "LINEAR" reads as value 1.0, so choice texts match regardless of case.
    EXPECT_EQ(list.getParameter(GlobalParamList::sliderMode).getValue(), 1.0);
    EXPECT_EQ(list.getParameter(GlobalParamList::mouseSensitivity).getValue(), 200.0) << "250 clamps";
    EXPECT_EQ(textOf(list, GlobalParamList::useOpenGL), "no") << "an unreadable text leaves the default";

    list.getParameter(GlobalParamList::sliderMode).setFromText("velocity");
    ASSERT_TRUE(list.save());

    const auto xml = juce::parseXML(file());
    ASSERT_NE(xml, nullptr);
    // The root keeps its own letter case and its version attribute.
    EXPECT_EQ(xml->getTagName(), "orvanel");
    EXPECT_EQ(xml->getStringAttribute("version"), "3");
    const auto* mode = xml->getChildByName("SLIDERMODE");
    ASSERT_NE(mode, nullptr) << "updated in place, letter case kept";
    EXPECT_EQ(mode->getAllSubText(), "velocity");
    EXPECT_EQ(mode->getStringAttribute("hint"), "kept");
    // Counting case-insensitively proves the save did not add a second sliderMode element beside
    // the upper-case one.
    int modeElements = 0;
    for (auto* child : xml->getChildIterator())
        modeElements += child->getTagName().equalsIgnoreCase("sliderMode") ? 1 : 0;
    EXPECT_EQ(modeElements, 1);
    ASSERT_NE(xml->getChildByName("otherPlugin"), nullptr);
    EXPECT_NE(xml->getChildByName("otherPlugin")->getChildByName("nested"), nullptr);
    // The clamped value, not the original 250, is what gets written.
    EXPECT_EQ(xml->getChildByName("mouseSensitivity")->getAllSubText(), "200");
    EXPECT_NE(xml->getChildByName("id"), nullptr) << "missing preferences are appended";
}

TEST_F(GlobalConf, AnotherRootIsIgnoredAndReplaced)
{
    // A root other than the expected one is not read at all.
    writeFile("<Settings><sliderMode>linear</sliderMode></Settings>");
    GlobalParamList list;
    EXPECT_EQ(textOf(list, GlobalParamList::sliderMode), "velocity");
    // Construction leaves an existing file untouched even when it cannot use it.
    EXPECT_TRUE(file().loadFileAsString().contains("<Settings>")) << "loading writes nothing";

    ASSERT_TRUE(list.save());
    const auto xml = juce::parseXML(file());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Orvanel");
    // The save replaces the document: the new root holds exactly one child per preference.
    EXPECT_EQ(xml->getNumChildElements(), GlobalParamList::numPreferences);
}

TEST_F(GlobalConf, AFileCaughtMidWriteIsReadAgainBeforeItIsReplaced)
{
    // Its first 30 characters end inside the attribute value, after level="7, so that prefix
    // cannot be parsed.
    const juce::String complete = "<Orvanel><otherPlugin level=\"7\"/><sliderMode>linear</sliderMode></Orvanel>";
    // Built first, so the file written on its first start is then overwritten by the half text.
    GlobalParamList list;

    // Another plug-in rewrites the file in place: the first read sees half of it, and the write
    // completes while we wait to read again.
    writeFile(complete.substring(0, 30));
    int waits = 0;
    // Called between a failed read and the retry; here it completes the other writer's rewrite.
    ConfigFile::setRetryWait([&](const juce::File& f) {
        ++waits;
        f.replaceWithText(complete);
    });
    ASSERT_TRUE(list.save());
    // One wait means the single retry read the complete text.
    EXPECT_EQ(waits, 1);
    const auto xml = juce::parseXML(file());
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(xml->getChildByName("otherPlugin"), nullptr) << "the other plug-in's settings must survive";

    // A file that stays broken is replaced by a fresh document.
    writeFile("<Orvanel><broken");
    // A hook that changes nothing, so the retry sees the same broken text.
    ConfigFile::setRetryWait([](const juce::File&) {});
    ASSERT_TRUE(list.save());
    // The save still succeeds and its result parses.
    EXPECT_NE(juce::parseXML(file()), nullptr);
}

TEST_F(GlobalConf, ReloadsWhenAnotherWriterChangesTheFile)
{
    GlobalParamList window;
    EXPECT_FALSE(window.reloadIfChanged()) << "its own file time is known";

    // A second instance stands in for the other writer on the same file.
    GlobalParamList elsewhere;
    elsewhere.getParameter(GlobalParamList::mouseSensitivity).setFromText("150");
    ASSERT_TRUE(elsewhere.save());
    // Make the rewrite visible whatever the clock resolution: move the time one second on.
    const juce::int64 later = window.getLastModified() + 1000;
    struct timespec times[2] = { { later / 1000, (long) (later % 1000) * 1000000 },
                                 { later / 1000, (long) (later % 1000) * 1000000 } };
    // times[0] sets the access time and times[1] the modification time; flag 0 follows symbolic
    // links.
    ASSERT_EQ(::utimensat(AT_FDCWD, file().getFullPathName().toRawUTF8(), times, 0), 0);

    auto& sensitivity = window.getParameter(GlobalParamList::mouseSensitivity);
    // Cleared first, so the flag checked below can only come from the reload.
    sensitivity.testAndClearChangeFlags(ChangeFlags::allConsumers);
    EXPECT_TRUE(window.reloadIfChanged());
    EXPECT_EQ(sensitivity.getValue(), 150.0);
    EXPECT_TRUE(sensitivity.hasChangeFlags(ChangeFlags::window)) << "the window re-applies slider settings";
    // The reload records the new file time, so the next check finds nothing changed.
    EXPECT_EQ(window.getLastModified(), later);
    EXPECT_FALSE(window.reloadIfChanged());
}

TEST_F(GlobalConf, SaveFailsWhenTheFolderCannotBeMade)
{
    GlobalParamList list;
    orvtest::settingsFolder().deleteRecursively();
    // A plain file at the folder's path makes creating the folder impossible.
    ASSERT_TRUE(orvtest::settingsFolder().replaceWithText("a file where the folder should be"));
    const juce::int64 before = list.getLastModified();
    EXPECT_FALSE(list.save());
    // A failed save keeps the last known file time.
    EXPECT_EQ(list.getLastModified(), before);
    // Removes the blocking file; TearDown's recursive delete would also remove it.
    orvtest::settingsFolder().deleteFile();
}

TEST(ParamList, IndexAccessOutsideTheListYieldsNullParameter)
{
    // Two slots, both empty until filled.
    ParamList list(2);
    // Heap allocated and handed to the list, which takes ownership.
    auto* a = new DiscreteParameter("a", "", "", 0, 3, 1, "", 0);
    list.setParameter(0, a);
    EXPECT_EQ(&list.getParameter(0), a);
    // Unfilled and out-of-range indexes all return the shared nullParameter instead of failing.
    EXPECT_EQ(&list.getParameter(1), &nullParameter) << "an unfilled slot";
    EXPECT_EQ(&list.getParameter(-1), &nullParameter);
    EXPECT_EQ(&list.getParameter(2), &nullParameter);

    // Lives on the stack and index 2 is past the end, so the list must ignore it.
    DiscreteParameter outside("b", "", "", 0, 3, 1, "", 0);
    list.setParameter(2, &outside); // not taken: the list must not delete it
    EXPECT_EQ(list.getNumParameters(), 2);

    juce::XmlElement root("Orvanel");
    list.writeToXml(root);
    // Only slot 0 is written; the empty slot adds no element.
    EXPECT_EQ(root.getNumChildElements(), 1);
}

TEST(ParamList, NotSavedParametersStayOutOfTheFile)
{
    ParamList list(2);
    list.setParameter(0, new DiscreteParameter("kept", "", "", 0, 3, 1, "", 0));
    // Carries ParamFlags::notSaved, the only difference from the first parameter.
    list.setParameter(1, new DiscreteParameter("secret", "", "", 0, 3, 2, "", ParamFlags::notSaved));
    juce::XmlElement root("Orvanel");
    list.writeToXml(root);
    EXPECT_NE(root.getChildByName("kept"), nullptr);
    EXPECT_EQ(root.getChildByName("secret"), nullptr);
}

TEST(ConfigFileFormat, WrapsAttributeListsAfter255Characters)
{
    juce::XmlElement root("Orvanel");
    // Twelve attributes of about 36 characters each make an attribute list of over 400 characters,
    // too long for one line.
    for (int i = 0; i < 12; ++i)
        root.setAttribute("attribute" + juce::String(i), "value-of-twenty-chars");
    const juce::String text = ConfigFile::toText(root);
    // Splits on CR and on LF, which leaves empty tokens between them; those are dropped below.
    const auto lines = juce::StringArray::fromTokens(text, "\r\n", "");
    juce::StringArray nonEmpty;
    for (const auto& line : lines)
        if (line.isNotEmpty())
            nonEmpty.add(line);
    // At least the declaration, the first root line and one continuation line.
    ASSERT_GE(nonEmpty.size(), 3);
    // nonEmpty[1] is the root tag's first line, right after the declaration.
    EXPECT_GT(nonEmpty[1].length(), 200) << "wrapped much later than the framework's 60";
    // A line may run past 255 by at most about one attribute's width.
    EXPECT_LE(nonEmpty[1].length(), 255 + 40);
    // Once every CR LF is removed, no bare LF may remain.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CR LF";
}
