// Every hostile input kept in tests/data/untrusted goes through the reader a user reaches it by,
// once in the C locale and once in a UTF-8 locale, as desktop hosts run: the framework's text
// functions judge white space by the C library's locale, so some inputs are harmful only there.
// Each must be refused (or read correctly) with nothing lost and nothing left outside the data
// folder (beside it, in the home folder or in the working folder); the sanitizer build runs this
// too.

#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/ReferenceCurveFile.h"
#include "common/OutsideFolders.h"
#include "common/TestEnvironment.h"
#include "params/ParamController.h"
#include "params/ParamManager.h"
#include "params/ProductSettingsCache.h"
#include "params/SafeXml.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "ui/frame/StateText.h"
#include "ui/frame/help/HelpTexts.h"
#include "ui/frame/platform/AsyncUrl.h"
#include "ui/frame/platform/LinuxPlatformServices.h"
#include "ui/frame/settings/LocalDataPackage.h"
#include "ui/frame/settings/UpdateVersion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>

namespace
{
// Snapshots every file below the folder, keyed by relative path with its bytes, so comparing two
// snapshots shows any file added, removed or changed; links are not followed out of the folder.
std::map<juce::String, juce::MemoryBlock> contentsOf(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        f.loadFileAsData(files[f.getRelativePathFrom(folder)]);
    return files;
}

class ScopedLocale
{
public:
    // Calling setlocale with nullptr only queries, and the name is copied at once because a later
    // setlocale call may reuse the buffer it points to.
    explicit ScopedLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        // ok stays false when the system has no such locale; the test asserts on it rather than
        // running in the wrong locale.
        ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    // The destructor restores the locale even when an assertion leaves the scope early.
    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    bool ok = false;

private:
    std::string previous;
};

// Feeds one fixture to its reader; false when no reader takes files of that name.
bool feed(const juce::File& fixture)
{
    // Picks the reader by file-name prefix; readers with no EXPECT here only have to return
    // without crashing or leaving files, which the caller checks.
    const auto name = fixture.getFileName();
    juce::MemoryBlock bytes;
    EXPECT_TRUE(fixture.loadFileAsData(bytes)) << name;
    const auto* raw = static_cast<const char*>(bytes.getData());
    // The settings folder comes from the test environment and is where the settings readers below
    // look.
    const auto settings = orvtest::settingsFolder();

    if (name.startsWith("state-"))
    {
        orv::OrvanelTessalyMAudioProcessor processor;
        // A state blob goes to a fresh processor each time, so nothing from an earlier fixture is
        // restored with it.
        processor.setStateInformation(bytes.getData(), int(bytes.getSize()));
    }
    else if (name.startsWith("preset-"))
    {
        juce::String text;
        // Bytes that do not decode as UTF-8 are already refused here; any text that does decode
        // must still give no preset.
        if (orv::SafeXml::textFromUtf8(bytes.getData(), bytes.getSize(), text))
        {
            EXPECT_EQ(orv::ParamController::parsePresetText(text), nullptr) << name;
        }
    }
    else if (name.startsWith("global-conf-") || name.startsWith("product-settings-"))
    {
        // The fixture is written under the file name the controller reads. The cache is released
        // first so the file is really read, and again afterwards so the next fixture starts cold.
        settings.createDirectory();
        const auto file = settings.getChildFile(name.startsWith("global-conf-")
                                                    ? juce::String("global.conf")
                                                    : juce::String(orv::OrvanelAudioProcessor::kSettingsFileName));
        file.replaceWithData(bytes.getData(), bytes.getSize());
        orv::ProductSettingsCache::get().release();
        {
            // The controller lives only in this scope, so it is destroyed before the file is
            // deleted.
            orv::ParamController controller(orv::createParamManager(), orv::OrvanelAudioProcessor::kSettingsFileName);
        }
        orv::ProductSettingsCache::get().release();
        file.deleteFile();
    }
    else if (name.startsWith("reference-"))
    {
        orv::LearnCurve curve;
        juce::String error;
        // Every reference-curve fixture must be refused.
        EXPECT_FALSE(orv::ReferenceCurveFile::read(fixture, orv::LearnCurve::gridFrequencies(), curve, error)) << name;
    }
    else if (name.startsWith("audio-"))
    {
        orv::LearnControllerData data;
        orv::AudioFileAnalyser analyser(data);
        // Analysis that starts must also finish within 20 seconds; one that refuses to start
        // passes.
        if (analyser.analyseAudioFile(fixture))
        {
            EXPECT_TRUE(analyser.waitForFileAnalysis(20000)) << name;
        }
    }
    else if (name.startsWith("localdata-"))
    {
        // The data folder is seeded with a known file so the check below proves a failed import
        // touched nothing. Both the data folder and the previous-data folder are removed
        // afterwards so the next fixture starts without them.
        const auto data = orv::LocalDataPackage::getDataFolder();
        data.createDirectory();
        data.getChildFile("global.conf").replaceWithText("<globals/>");
        const auto before = contentsOf(data);
        EXPECT_NE(orv::LocalDataPackage::importFrom(fixture), orv::LocalDataPackage::Result::ok) << name;
        EXPECT_EQ(contentsOf(data), before) << name;
        orvtest::removeTree(orv::LocalDataPackage::getPreviousDataFolder());
        orvtest::removeTree(data);
    }
    else if (name.startsWith("helpfile-"))
    {
        const auto user = orv::HelpTexts::getUserHelpFile();
        user.getParentDirectory().createDirectory();
        // The fixture is placed where the user help file is looked for, and loading it must report
        // an error.
        user.replaceWithData(bytes.getData(), bytes.getSize());
        orv::HelpTexts texts;
        texts.load(user);
        EXPECT_TRUE(texts.userFileError.isNotEmpty()) << name;
        user.deleteFile();
    }
    else if (name.startsWith("update-answer-"))
    {
        // The reader gets at most one byte more than kMaxAnswerBytes, which is enough to show an
        // over-long answer without passing the whole fixture on.
        const auto size = std::min(bytes.getSize(), std::size_t(orv::UpdateVersion::kMaxAnswerBytes + 1));
        const auto text = orv::AsyncUrl::textFromBytes(juce::MemoryBlock(raw, size));
        EXPECT_TRUE(orv::UpdateVersion::sanitiseAnswer(text).isEmpty()) << name;
    }
    else if (name.startsWith("account-name-"))
    {
        // The bytes of the account's name field as the password database hands them over.
        const std::string field(raw, bytes.getSize());
        // Copying into std::string adds the terminator that c_str needs, but the callee sees the
        // field only up to its first zero byte; the result must fall back to the login name given.
        const auto fullName = orv::LinuxPlatformServices::fullNameFromAccount(field.c_str(), "sam");
        EXPECT_EQ(fullName, "sam") << name;
    }
    else if (name.startsWith("clipboard-"))
    {
        orv::OrvanelTessalyMAudioProcessor processor;
        // fromUTF8 is given the exact length, so the fixture needs no terminator; applying the
        // text must fail.
        EXPECT_FALSE(orv::StateText::apply(processor, juce::String::fromUTF8(raw, int(bytes.getSize())))) << name;
    }
    else
        return false;
    // True only when some branch above took the fixture.
    return true;
}
} // namespace

TEST(UntrustedFixtures, EachIsRefusedOrReadSafelyInTheCAndAUtf8Locale)
{
    // The fixtures are every file below the untrusted data folder; notes in .md files are left
    // out.
    const auto root = juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted");
    auto fixtures = root.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    fixtures.removeIf([](const juce::File& f) { return f.hasFileExtension(".md"); });
    // Sorting keeps the order of fixtures, and so of failures, the same on every run.
    fixtures.sort();
    // An empty list would let the test pass without reading anything.
    ASSERT_FALSE(fixtures.isEmpty());

    const orvtest::ScopedHomeAndWorkingFolder outside;
    // The data folder's parent is watched for leftovers, with the data folder itself left out
    // because the localdata fixtures change it and clean it themselves.
    const auto around = orv::LocalDataPackage::getDataFolder().getParentDirectory();
    const std::set<std::string> dataFolder{ orv::LocalDataPackage::getDataFolder().getFileName().toStdString() };
    for (const char* locale : { "C", "C.UTF-8" })
    {
        // Each fixture runs once per locale, with the locale set for the whole inner loop.
        const ScopedLocale use(locale);
        ASSERT_TRUE(use.ok) << locale;
        for (const auto& fixture : fixtures)
        {
            SCOPED_TRACE(std::string(locale) + ": " + fixture.getFileName().toStdString());
            // The snapshot is taken before each fixture so that only its own leftovers count.
            const auto beside = orvtest::treeBelow(around, dataFolder);
            EXPECT_TRUE(feed(fixture)) << "no reader takes " << fixture.getFileName();
            EXPECT_EQ(orvtest::treeBelow(around, dataFolder), beside) << "left beside the data folder";
            EXPECT_EQ(orvtest::treeBelow(outside.home), std::set<std::string>()) << "left in the home folder";
            EXPECT_EQ(orvtest::treeBelow(outside.cwd), std::set<std::string>()) << "left in the working folder";
            // Home and working folders are emptied and recreated after each fixture, and the
            // working folder is made current again because it was just removed.
            orvtest::removeTree(outside.home);
            orvtest::removeTree(outside.cwd);
            outside.home.createDirectory();
            outside.cwd.createDirectory();
            outside.cwd.setAsCurrentWorkingDirectory();
        }
    }
}
