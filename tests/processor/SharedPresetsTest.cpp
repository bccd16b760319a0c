#include <gtest/gtest.h>

#include "params/ConfigFile.h"
#include "processor/TestProcessor.h"

#include <map>

using orv::EqParam::bandIndex;
using orvtest::TestProcessor;
using Outcome = orv::ParamController::OverwriteOutcome;

namespace
{
const int kGain4 = bandIndex(4, orv::EqParam::bandGain);

juce::File settingsFile() { return juce::File(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName)); }

// The user presets the settings file holds, read by the framework's own parser: number to name.
std::map<int, juce::String> presetsInFile()
{
    std::map<int, juce::String> found;
    const auto root = juce::parseXML(settingsFile());
    const auto* presets = root != nullptr ? root->getChildByName("presets") : nullptr;
    for (auto* e = presets != nullptr ? presets->getFirstChildElement() : nullptr; e != nullptr;
         e = e->getNextElement())
        if (e->getIntAttribute("_No_") >= 1000 && e->getIntAttribute("_Deleted_") == 0)
            found[e->getIntAttribute("_No_")] = e->getStringAttribute("_Name_");
    return found;
}

// What an instance lists in its user slots, in the same form.
std::map<int, juce::String> listedIn(TestProcessor& p)
{
    std::map<int, juce::String> listed;
    const auto& m = p.getParamManager();
    for (int slot = m.factoryPresetCount; slot < (int) m.presetSlots.size(); ++slot)
        if (m.presetSlots[(size_t) slot].loaded)
            listed[orv::ParamManager::slotNumber(slot)] = p.getProgramName(slot);
    return listed;
}

void hostLoad(TestProcessor& p)
{
    // A second of audio, then a host's preset: a load over the user's work, which reads the file.
    p.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    for (int i = 0; i < 100; ++i)
        p.processBlock(buffer, midi);
    TestProcessor source;
    source.setCurrentProgram(source.programNamed("Soft Bells"));
    juce::MemoryBlock chunk;
    source.getStateInformation(chunk);
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());
}

enum class InX
{
    deleteIt,
    overwriteUnderItsName,
    overwriteAsNewName,
    pickFromHostThenDelete,
    hostLoadThenLook
};

struct Row
{
    const char* what;
    InX act;
    bool yRenamesInstead; // Y renames "Mine" to "Yours" instead of deleting it and saving "Theirs"
};
} // namespace

// Two instances list the same user preset. The other one deletes it and saves its own under the
// freed number, or renames it; whatever this one then does with the preset it still lists
// changes nothing in the file, tells it was changed elsewhere, and lists what the file holds.
TEST(SharedPresets, AnInstanceNeverChangesAPresetAnotherSavedSinceItListed)
{
    const Row rows[] = {
        { "delete", InX::deleteIt, false },
        { "overwrite under its name", InX::overwriteUnderItsName, false },
        { "overwrite as Mine2", InX::overwriteAsNewName, false },
        { "picked by the host, deleted", InX::pickFromHostThenDelete, false },
        { "a host load first", InX::hostLoadThenLook, false },
        { "renamed by the other, overwritten", InX::overwriteUnderItsName, true },
        { "renamed by the other, deleted", InX::deleteIt, true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        settingsFile().deleteFile();
        TestProcessor x;
        auto& cx = x.getParamController();
        const int mine = cx.saveAsNewUserPreset("Mine");
        ASSERT_GE(mine, 0);

        TestProcessor y;
        auto& cy = y.getParamController();
        ASSERT_EQ(y.getProgramName(mine), "Mine");
        cy.selectPreset(mine);
        if (row.yRenamesInstead)
        {
            ASSERT_EQ(cy.overwriteCurrentUserPreset("Yours").result, Outcome::savedAndRenamed);
        }
        else
        {
            ASSERT_TRUE(cy.deleteCurrentUserPreset());
            cy.selectPreset(y.programNamed("Boiler Plate"));
            y.setParameterFromEditor(kGain4, 0.8f);
            ASSERT_EQ(cy.saveAsNewUserPreset("Theirs"), mine) << "the freed number is taken again";
        }
        const auto fileBefore = presetsInFile();
        const juce::String bytesBefore = settingsFile().loadFileAsString();
        ASSERT_EQ(x.getProgramName(mine), "Mine") << "X has not looked at the file since";

        bool refused = true;
        switch (row.act)
        {
            case InX::deleteIt:
                cx.selectPreset(mine);
                refused = ! cx.deleteCurrentUserPreset();
                break;
            case InX::overwriteUnderItsName:
                cx.selectPreset(mine);
                x.setParameterFromEditor(kGain4, 0.2f);
                refused = cx.overwriteCurrentUserPreset("Mine").result == Outcome::changedElsewhere;
                break;
            case InX::overwriteAsNewName:
                cx.selectPreset(mine);
                refused = cx.overwriteCurrentUserPreset("Mine2").result == Outcome::changedElsewhere;
                break;
            case InX::pickFromHostThenDelete:
                x.setCurrentProgram(mine);
                refused = ! cx.deleteCurrentUserPreset();
                break;
            case InX::hostLoadThenLook: hostLoad(x); break;
        }
        EXPECT_TRUE(refused);
        if (row.act != InX::hostLoadThenLook)
        {
            EXPECT_TRUE(cx.presetChangedElsewhere()) << "the window tells why nothing was done";
        }
        EXPECT_EQ(settingsFile().loadFileAsString(), bytesBefore) << "nothing written";
        EXPECT_EQ(presetsInFile(), fileBefore);
        EXPECT_EQ(listedIn(x), fileBefore) << "X lists what the file holds";
        EXPECT_EQ(listedIn(y), fileBefore);
        TestProcessor fresh;
        EXPECT_EQ(listedIn(fresh), fileBefore);
    }
}

// The free number is chosen in the save, under the file's lock: two instances that both found
// the same number free before either saved each save a preset of their own.
TEST(SharedPresets, TwoSavesIntoTheNumberBothFoundFreeKeepBoth)
{
    TestProcessor x, y;
    const int free = x.getParamManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName);
    ASSERT_EQ(free, y.getParamManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName));
    ASSERT_TRUE(x.getParamController().saveAsUserPreset(free, "First"));
    EXPECT_FALSE(y.getParamController().saveAsUserPreset(free, "Second")) << "the number is no longer free";
    EXPECT_EQ(presetsInFile().at(orv::ParamManager::slotNumber(free)), "First");
    const int other = y.getParamController().saveAsNewUserPreset("Second");
    ASSERT_GE(other, 0);
    EXPECT_NE(other, free);
    const auto file = presetsInFile();
    EXPECT_EQ(file.size(), 2u);
    EXPECT_EQ(file.at(orv::ParamManager::slotNumber(other)), "Second");
    EXPECT_EQ(listedIn(y), file) << "the save took the other instance's preset into the list";
}

// Deleting a preset replays, for each host's preset loaded while it played, what the deletion
// makes of that load's undo step. The replays take the file as read, never parse it again: with
// a parse each, 300 loads held the window's thread for most of a second.
TEST(SharedPresets, DeletingAPresetAfterManyHostLoadsInItParsesTheFileOnlyForItself)
{
    TestProcessor x;
    auto& controller = x.getParamController();
    const int mine = controller.saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    controller.selectPreset(mine);
    hostLoad(x); // heard, and in "Soft Bells" now
    controller.selectPreset(mine);
    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        x.setParameterFromEditor(kGain4, i == 0 ? 0.3f : 0.7f);
        x.getStateInformation(states[i]);
    }
    for (int i = 0; i < 100; ++i)
        x.setStateInformation(states[i % 2].getData(), (int) states[i % 2].getSize());
    ASSERT_GE(controller.getHistory().getUndoCount(), 100) << "each load is a step";
    ASSERT_EQ(x.getParamManager().currentPreset, mine);

    const int parsesBefore = orv::ConfigFile::getParseCount();
    ASSERT_TRUE(controller.deleteCurrentUserPreset());
    EXPECT_LE(orv::ConfigFile::getParseCount() - parsesBefore, 3);
}
