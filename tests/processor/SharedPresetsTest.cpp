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

namespace
{
enum class InY
{
    nothing,
    overwriteUnderItsName,
    rename,
    deleteIt,
    deleteAndSaveAnotherMine // under the freed number and the same name
};

enum class StateOfX
{
    savedAfterItsMenuOpened, // X already shows "Mine (changed elsewhere)" when the project is saved
    savedBefore,             // the project was saved before Y's change
    reloadedIntoX            // saved before, then the host loads another state into X and this one
};

struct StaleRow
{
    const char* what;
    InY y;
    StateOfX x;
};
} // namespace

// A state names the user preset it came from by its identity in the settings file, not by its
// number and name: reopened or reloaded after another instance overwrote, renamed or deleted that
// preset, it plays as saved, named as saved and marked gone, and nothing done in it writes over
// what the other saved.
TEST(SharedPresets, AStateOfAPresetChangedElsewhereComesBackGoneAndWritesNothing)
{
    std::vector<StaleRow> rows;
    const std::pair<InY, const char*> ys[] = { { InY::nothing, "nothing" },
                                               { InY::overwriteUnderItsName, "overwritten" },
                                               { InY::rename, "renamed" },
                                               { InY::deleteIt, "deleted" },
                                               { InY::deleteAndSaveAnotherMine, "another Mine" } };
    const std::pair<StateOfX, const char*> xs[] = { { StateOfX::savedAfterItsMenuOpened, "saved after" },
                                                    { StateOfX::savedBefore, "saved before, reopened" },
                                                    { StateOfX::reloadedIntoX, "reloaded into X" } };
    for (const auto& [y, yWhat] : ys)
        for (const auto& [x, xWhat] : xs)
            rows.push_back({ xWhat, y, x });
    int row = 0;
    for (const StaleRow& r : rows)
    {
        SCOPED_TRACE(std::string(r.what) + ", other: " + std::to_string((int) r.y) + ", row " + std::to_string(row++));
        settingsFile().deleteFile();
        auto x = std::make_unique<TestProcessor>();
        auto& cx = x->getParamController();
        x->setParameterFromEditor(kGain4, 0.3f);
        const int mine = cx.saveAsNewUserPreset("Mine");
        ASSERT_GE(mine, 0);
        x->setParameterFromEditor(kGain4, 0.6f); // "Mine (modified)"
        std::vector<double> saved;
        for (int i = 0; i < x->getParamManager().getNumParameters(); ++i)
            saved.push_back(x->getParamManager().getParameter(i).getValue());
        juce::MemoryBlock state;
        if (r.x != StateOfX::savedAfterItsMenuOpened)
            x->getStateInformation(state);

        TestProcessor y;
        auto& cy = y.getParamController();
        cy.selectPreset(mine);
        y.setParameterFromEditor(kGain4, 0.9f);
        switch (r.y)
        {
            case InY::nothing: break;
            case InY::overwriteUnderItsName:
                ASSERT_EQ(cy.overwriteCurrentUserPreset("Mine").result, Outcome::saved);
                break;
            case InY::rename: ASSERT_EQ(cy.overwriteCurrentUserPreset("Yours").result, Outcome::savedAndRenamed); break;
            case InY::deleteIt: ASSERT_TRUE(cy.deleteCurrentUserPreset()); break;
            case InY::deleteAndSaveAnotherMine:
                ASSERT_TRUE(cy.deleteCurrentUserPreset());
                ASSERT_EQ(cy.saveAsNewUserPreset("Mine"), mine);
                break;
        }
        if (r.x == StateOfX::savedAfterItsMenuOpened)
        {
            cx.followPresetFile();
            x->getStateInformation(state);
        }

        TestProcessor fresh;
        TestProcessor* in = &fresh;
        if (r.x == StateOfX::reloadedIntoX)
        {
            hostLoad(*x); // another state first
            in = x.get();
        }
        else
        {
            x.reset(); // the project is closed
        }
        in->setStateInformation(state.getData(), (int) state.getSize());
        auto& c = in->getParamController();
        const auto& m = in->getParamManager();
        std::vector<double> values;
        for (int i = 0; i < m.getNumParameters(); ++i)
            values.push_back(m.getParameter(i).getValue());
        EXPECT_EQ(values, saved) << "what was saved plays";
        EXPECT_EQ(m.currentPreset, mine);

        const orv::GoneFromFile gone = c.presetGoneFromFile();
        if (r.y == InY::nothing)
        {
            EXPECT_FALSE(gone.active);
            EXPECT_EQ(in->getProgramName(mine), "Mine");
            // A state of an earlier build names the preset by number and name only, and still
            // opens in it.
            auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
            ASSERT_NE(xml, nullptr);
            ASSERT_TRUE(xml->hasAttribute("_PresetId_"));
            xml->removeAttribute("_PresetId_");
            juce::MemoryBlock earlier;
            juce::AudioProcessor::copyXmlToBinary(*xml, earlier);
            TestProcessor older;
            older.setStateInformation(earlier.getData(), (int) earlier.getSize());
            EXPECT_EQ(older.getParamManager().currentPreset, mine);
            EXPECT_FALSE(older.getParamController().presetGoneFromFile().active);
            continue;
        }
        EXPECT_TRUE(gone.active) << "marked gone";
        EXPECT_EQ(gone.name, "Mine") << "named as saved";
        EXPECT_EQ(gone.deleted, r.y == InY::deleteIt);

        const juce::String bytesBefore = settingsFile().loadFileAsString();
        EXPECT_FALSE(c.saveCurrentPreset());
        EXPECT_EQ(c.overwriteCurrentUserPreset("Mine").result, Outcome::changedElsewhere);
        EXPECT_FALSE(c.deleteCurrentUserPreset());
        c.revertToOriginalState();
        EXPECT_EQ(values, [&] {
            std::vector<double> now;
            for (int i = 0; i < m.getNumParameters(); ++i)
                now.push_back(m.getParameter(i).getValue());
            return now;
        }()) << "no original to go back to";
        EXPECT_EQ(settingsFile().loadFileAsString(), bytesBefore) << "the other's preset is untouched";

        // Saved again from here, it still names the preset it came from.
        juce::MemoryBlock again;
        in->getStateInformation(again);
        TestProcessor reopened;
        reopened.setStateInformation(again.getData(), (int) again.getSize());
        EXPECT_TRUE(reopened.getParamController().presetGoneFromFile().active);
    }
}
