/*
 * Integration tests for keeping presets and settings in the shared configuration file through the
 * controller fixture. A test edits parameters and then saves, renames, overwrites, deletes or
 * reverts presets. It then reads the file as XML, or calls restart() to check what a new process
 * would load, while makeController gives further instances on the same file. The tests cover slot
 * numbering, the history entries each action leaves, exact read-back of saved values, sharing
 * between instances, and saves on a damaged or unwritable file failing and changing nothing.
 */
#include "ParamControllerTestSupport.h"
#include "common/FileSizeLimit.h"

using orv::HistoryEntry;
namespace EqParam = orv::EqParam;

namespace
{
class PresetStorageTest : public orvtest::ControllerTest
{
protected:
    // Restart: the cache of the process goes with the last instance.
    void restart()
    {
        controller.reset();
        // Released after the old controller is gone and before the new one is made, so the new
        // controller starts without the old instance's cached settings, as a new process would.
        orv::ProductSettingsCache::get().release();
        controller = makeController();
    }
    // juce::parseXML returns nullptr when the file is missing or not well formed, so callers
    // assert before use.
    std::unique_ptr<juce::XmlElement> readFile() { return juce::parseXML(confFile()); }
};

// Index of band 1's gain, which preset entries store as "bandGain1".
constexpr int kGain1 = EqParam::bandIndex(1, EqParam::bandGain);

} // namespace

TEST_F(PresetStorageTest, UserPresetSurvivesRestartWithRenameAndRevert)
{
    controller->selectPreset(2);
    edit(kGain1, 4.0);
    // With no user preset in the file yet, the first free user slot is 11.
    const int slot = manager().findFreeUserSlot(kConf);
    ASSERT_EQ(slot, 11);
    ASSERT_TRUE(controller->saveAsUserPreset(slot, "Vocal Air"));
    EXPECT_EQ(manager().currentPreset, 11);
    // Saving moves the selection to 11 and puts factory slot 2 back to its own values, so the edit
    // lives only in the user preset.
    EXPECT_EQ(manager().presetSlots[2].values[kGain1], 0.0) << "the edited factory preset went back to its own values";
    EXPECT_FALSE(controller->presetModified);

    auto file = readFile();
    ASSERT_NE(file, nullptr);
    auto* preset = file->getChildByName("presets")->getChildByName("preset");
    ASSERT_NE(preset, nullptr);
    // Slot 11 is stored as number 1000, as slot 15 is later stored as 1004, and the gain as its
    // one-decimal text.
    EXPECT_EQ(preset->getStringAttribute("_No_"), "1000");
    EXPECT_EQ(preset->getStringAttribute("_Name_"), "Vocal Air");
    EXPECT_EQ(preset->getStringAttribute("bandGain1"), "4.0");
    EXPECT_EQ(preset->getChildByName("logical")->getNumAttributes(), 81);

    // From here on every value must come from the file.
    restart();
    ASSERT_TRUE(manager().isSelectable(11));
    EXPECT_EQ(controller->getPresetName(11), "Vocal Air");
    controller->selectPreset(11);
    EXPECT_EQ(value(kGain1), 4.0);
    EXPECT_FALSE(controller->presetModified) << "a just-loaded user preset is not modified";

    // Edit, rename and save; then a further edit reverted from the file.
    edit(kGain1, 2.0);
    controller->renamePreset(11, "Vocal Air 2");
    ASSERT_TRUE(controller->saveCurrentPreset());
    now += 5000;
    edit(kGain1, -6.0);
    // Reverting reads the last save back from the file, so the value is the 2.0 saved under the
    // new name, not the 4.0 saved first.
    controller->revertToOriginalState();
    EXPECT_EQ(value(kGain1), 2.0);
    EXPECT_TRUE(manager().presetSlots[11].loaded);

    restart();
    EXPECT_EQ(controller->getPresetName(11), "Vocal Air 2");
    EXPECT_EQ(manager().presetSlots[11].values[kGain1], 2.0);
    // 11 is taken, so the next free user slot is 12.
    EXPECT_EQ(manager().findFreeUserSlot(kConf), 12);
}

// Another instance reads a user preset from the file: its values come back exact, not rounded to
// their texts, unless a text was edited by hand, which then wins.
TEST_F(PresetStorageTest, AUserPresetComesBackExactInAnotherInstanceUnlessItsTextWasEdited)
{
    controller->selectPreset(2);
    // 5.2799997 shows as "5.3" at one decimal, and -1.2345 has more digits than its text; both
    // must still come back exactly.
    edit(kGain1, 5.2799997);
    edit(EqParam::outGainParam, -1.2345);
    const double exactGain = value(kGain1), exactOut = value(EqParam::outGainParam);
    ASSERT_NE(exactGain, 5.3);
    ASSERT_TRUE(controller->saveAsUserPreset(11, "Exact"));
    auto file = readFile();
    ASSERT_NE(file, nullptr);
    auto* preset = file->getChildByName("presets")->getChildByName("preset");
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->getStringAttribute("bandGain1"), "5.3") << "the text is rounded";

    {
        SCOPED_TRACE("another instance while this one lives");
        // A second instance selects the preset while the first is alive.
        auto other = makeController();
        other->selectPreset(11);
        EXPECT_EQ(other->getManager().getParameter(kGain1).getValue(), exactGain);
        EXPECT_EQ(other->getManager().getParameter(EqParam::outGainParam).getValue(), exactOut);
        EXPECT_FALSE(other->presetModified);
    }
    {
        SCOPED_TRACE("a new process");
        restart();
        controller->selectPreset(11);
        EXPECT_EQ(value(kGain1), exactGain);
        EXPECT_EQ(value(EqParam::outGainParam), exactOut);
    }

    // A text edited by hand no longer agrees with the plain number: the text wins.
    preset->setAttribute("bandGain1", "4.0");
    ASSERT_TRUE(file->writeTo(confFile()));
    restart();
    controller->selectPreset(11);
    EXPECT_EQ(value(kGain1), 4.0);
    EXPECT_EQ(value(EqParam::outGainParam), exactOut);
}

TEST_F(PresetStorageTest, SavedDefaultStartsNewInstancesUntilRevertedToFactory)
{
    edit(EqParam::outGainParam, -3.0);
    // The saved default lives in slot 0.
    ASSERT_TRUE(controller->saveAsDefaultPreset());
    EXPECT_TRUE(manager().presetSlots[0].loaded);

    restart();
    EXPECT_EQ(value(EqParam::outGainParam), -3.0);
    EXPECT_EQ(manager().findFreeUserSlot(kConf), 11) << "a saved default takes no user slot";

    // "Reset to Original State" on a saved default reads it back.
    now += 5000;
    edit(EqParam::outGainParam, 5.0);
    controller->revertToOriginalState();
    EXPECT_EQ(value(EqParam::outGainParam), -3.0);

    // Reverting to the factory default unloads slot 0 and marks its file entry deleted. The undo
    // restores -3 in this instance only, as the restart below shows 0 again.
    ASSERT_TRUE(controller->revertDefaultPreset());
    EXPECT_EQ(value(EqParam::outGainParam), 0.0);
    EXPECT_FALSE(manager().presetSlots[0].loaded);
    auto file = readFile();
    EXPECT_EQ(file->getChildByName("presets")->getChildByName("preset")->getStringAttribute("_Deleted_"), "1");
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(EqParam::outGainParam), -3.0);

    restart();
    EXPECT_EQ(value(EqParam::outGainParam), 0.0);
}

TEST_F(PresetStorageTest, NextAndPreviousSkipEmptyUserSlots)
{
    // The selection and the slot name are set on the manager directly, and saveCurrentPresetToFile
    // writes slot 13 with the edited gain, leaving 11 and 12 empty.
    manager().currentPreset = 13;
    edit(kGain1, 1.5);
    manager().presetSlots[13].name = "Only";
    ASSERT_TRUE(manager().saveCurrentPresetToFile(kConf));
    restart();

    controller->selectPreset(10);
    const int entries = undoCount();
    // From 10 the next selectable slot is 13, skipping the empty 11 and 12, and the step adds one
    // undo entry. 13 is the last, so the next step fails, while previous goes back past 12 and 11
    // to 10.
    EXPECT_TRUE(controller->selectNextPreset());
    EXPECT_EQ(manager().currentPreset, 13);
    EXPECT_EQ(undoCount(), entries + 1);
    EXPECT_FALSE(controller->selectNextPreset());
    EXPECT_EQ(undoCount(), entries + 1) << "a step that finds nothing leaves no entry";
    EXPECT_TRUE(controller->selectPreviousPreset());
    EXPECT_EQ(manager().currentPreset, 10);
}

TEST_F(PresetStorageTest, DeletingAUserPresetPrunesItsHistory)
{
    // Writes user presets to slots 12 and 15 straight through the manager.
    for (int slot : { 12, 15 })
    {
        manager().currentPreset = slot;
        ASSERT_TRUE(manager().saveCurrentPresetToFile(kConf));
    }
    restart();

    controller->selectPreset(12);
    // Each action is 2000 apart on now, and the five actions leave five undo entries.
    now += 2000;
    edit(kGain1, 1.0);
    now += 2000;
    controller->selectPreset(15);
    now += 2000;
    edit(kGain1, 2.0);
    now += 2000;
    edit(EqParam::outGainParam, 1.0);
    ASSERT_EQ(undoCount(), 5);
    // Deleting 15 selects 12, clears redo and keeps only the entries made before 15 was selected.
    ASSERT_TRUE(controller->deleteCurrentUserPreset());

    EXPECT_EQ(manager().currentPreset, 12);
    EXPECT_FALSE(manager().presetSlots[15].loaded);
    EXPECT_EQ(redoCount(), 0);
    ASSERT_EQ(undoCount(), 2) << "the selection of 12 and the edit made in 12";
    const auto& history = controller->getHistory();
    EXPECT_EQ(history.at(0).kind, HistoryEntry::kindPresetChange);
    EXPECT_EQ(history.at(0).presetIndex, 0);
    EXPECT_EQ(history.at(1).kind, HistoryEntry::kindParameter);
    EXPECT_EQ(history.at(1).parameterIndex, kGain1);

    auto file = readFile();
    int deleted = 0;
    // Counts the entries numbered 1004, slot 15, that carry the deleted mark; exactly one is
    // expected.
    for (auto* p : file->getChildByName("presets")->getChildIterator())
        if (p->getStringAttribute("_No_") == "1004")
            deleted += p->getStringAttribute("_Deleted_") == "1" ? 1 : 0;
    EXPECT_EQ(deleted, 1);
    // 11 was never used, so it is still the first free slot.
    EXPECT_EQ(manager().findFreeUserSlot(kConf), 11);

    restart();
    EXPECT_TRUE(manager().isSelectable(12));
    EXPECT_FALSE(manager().isSelectable(15));

    // Slot 0 and factory slots cannot be deleted.
    controller->selectPreset(3);
    EXPECT_FALSE(controller->deleteCurrentUserPreset());
    EXPECT_EQ(manager().currentPreset, 3);
}

TEST_F(PresetStorageTest, TwoInstancesShareOneSettingsFile)
{
    // other is made before any save, so everything it sees later was written after it started.
    auto other = makeController();
    ASSERT_TRUE(controller->setSetting("ui_scale", "scale", "1.25"));

    edit(kGain1, 1.0);
    ASSERT_TRUE(controller->saveAsUserPreset(manager().findFreeUserSlot(kConf), "First"));
    const int slot = other->getManager().findFreeUserSlot(kConf);
    // controller's save took 11; other finds 12.
    EXPECT_EQ(slot, 12) << "the other instance sees the number taken";
    ASSERT_TRUE(other->saveAsUserPreset(slot, "Second"));

    // A setting written by either instance keeps both presets, and both see it.
    ASSERT_TRUE(other->setSetting("refreshRate", "fps", "30"));
    juce::String out;
    EXPECT_TRUE(controller->getSetting("refreshRate", "fps", {}, out));
    EXPECT_EQ(out, "30");
    EXPECT_TRUE(controller->getSetting("ui_scale", "scale", {}, out));
    EXPECT_EQ(out, "1.25");

    // A third instance, made last, finds both presets by name.
    auto third = makeController();
    EXPECT_EQ(third->getPresetName(11), "First");
    EXPECT_EQ(third->getPresetName(12), "Second");
    EXPECT_TRUE(third->getManager().isSelectable(12));
}

TEST_F(PresetStorageTest, FailedSavesReportAndChangeNothing)
{
    ASSERT_TRUE(orvtest::settingsFolder().createDirectory());
    // The text ends inside a tag, so it cannot be parsed.
    const juce::String broken = "<Orvanel><presets><preset _No_=\"1000\" _Name_=\"x\"";
    ASSERT_TRUE(confFile().replaceWithText(broken));
    restart();

    // A damaged file still leaves 11 as the first free slot.
    EXPECT_EQ(manager().findFreeUserSlot(kConf), 11);
    edit(kGain1, 2.0);
    EXPECT_FALSE(controller->saveAsUserPreset(11, "Lost"));
    EXPECT_TRUE(controller->presetFileDamaged()) << "told as damaged, not as a file it could not write";
    EXPECT_TRUE(controller->settingsFileDamaged());
    // After the failed save the selection, slot 11 and its default name "USER001" stay as before,
    // and the edited value is kept. Saving or reverting the default fails the same way, and the
    // damaged file is left byte for byte.
    EXPECT_EQ(manager().currentPreset, 0);
    EXPECT_FALSE(manager().presetSlots[11].loaded);
    EXPECT_EQ(controller->getPresetName(11), "USER001");
    EXPECT_EQ(value(kGain1), 2.0);
    EXPECT_FALSE(controller->saveAsDefaultPreset());
    EXPECT_EQ(manager().presetSlots[0].values[kGain1], 0.0);
    EXPECT_EQ(manager().currentPreset, 0);
    EXPECT_FALSE(controller->revertDefaultPreset());
    EXPECT_EQ(value(kGain1), 2.0);
    EXPECT_EQ(confFile().loadFileAsString(), broken);

    // An unwritable target: the folder is fine, the file cannot be replaced.
    ASSERT_TRUE(confFile().deleteFile());
    // A folder now has the file's name, so the settings folder is usable but the file itself
    // cannot be written.
    ASSERT_TRUE(confFile().createDirectory());
    EXPECT_FALSE(controller->saveAsUserPreset(11, "Lost"));
    EXPECT_FALSE(manager().presetSlots[11].loaded);
}

TEST_F(PresetStorageTest, OverwriteAndRenameOfAUserPreset)
{
    using Outcome = orv::ParamController::OverwriteOutcome;
    edit(kGain1, 1.0);
    ASSERT_TRUE(controller->saveAsUserPreset(11, "Kick"));
    ASSERT_TRUE(controller->saveAsUserPreset(12, "Snare"));

    // Names a user may not give: the preset, its file entry and the history stay as they are.
    const int entries = undoCount();
    now += 5000;
    edit(kGain1, 3.0);
    // Refused: empty, blank, another preset's name in any case, and this preset's own name in
    // another case. The exact own name is accepted below.
    for (const char* refused : { "", "   ", "Kick", "kick", "SNARE" })
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(controller->overwriteCurrentUserPreset(refused).result, Outcome::refused);
        EXPECT_EQ(controller->getPresetName(12), "Snare");
        EXPECT_TRUE(controller->presetModified);
        // entries + 1 is the edit to 3.0; a refusal adds nothing.
        EXPECT_EQ(undoCount(), entries + 1);
    }
    const auto file = readFile();
    auto* snare = file->getChildByName("presets")->getChildByAttribute("_Name_", "Snare");
    ASSERT_NE(snare, nullptr);
    EXPECT_EQ(snare->getStringAttribute("bandGain1"), "1.0");

    // Its own name: the values are written, nothing else changes.
    auto outcome = controller->overwriteCurrentUserPreset("Snare");
    EXPECT_EQ(outcome.result, Outcome::saved);
    EXPECT_EQ(outcome.previousName, "Snare");
    EXPECT_FALSE(controller->presetModified);
    EXPECT_EQ(undoCount(), entries + 1);

    // A new name: values and name written, and no undo step, as for a save: the file holds the
    // new name, and an undo of the edit before it leaves the name as the file has it.
    now += 5000;
    edit(kGain1, -2.0);
    outcome = controller->overwriteCurrentUserPreset("Snare Tight");
    EXPECT_EQ(outcome.result, Outcome::savedAndRenamed);
    EXPECT_EQ(outcome.previousName, "Snare");
    EXPECT_FALSE(controller->presetModified);
    // The edit to -2.0 is the only new entry; the rename adds none, so undoing the edit keeps the
    // name the file holds.
    EXPECT_EQ(undoCount(), entries + 2);
    EXPECT_EQ(newest().kind, HistoryEntry::kindParameter);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->getPresetName(12), "Snare Tight");
    ASSERT_TRUE(controller->redo());

    restart();
    EXPECT_EQ(controller->getPresetName(11), "Kick");
    EXPECT_EQ(controller->getPresetName(12), "Snare Tight");
    EXPECT_EQ(manager().presetSlots[12].values[kGain1], -2.0);

    // Neither a factory preset nor the default can be overwritten this way.
    for (int slot : { 0, 3 })
    {
        controller->selectPreset(slot);
        EXPECT_EQ(controller->overwriteCurrentUserPreset("Anything").result, Outcome::refused);
    }
}

TEST_F(PresetStorageTest, FailedOverwriteLeavesTheUserPresetIntact)
{
    using Outcome = orv::ParamController::OverwriteOutcome;
    edit(kGain1, 1.0);
    ASSERT_TRUE(controller->saveAsUserPreset(11, "Kick"));
    const juce::String saved = confFile().loadFileAsString();

    // Another program left the file broken: it is never overwritten.
    const juce::String broken = saved.substring(0, saved.length() / 2);
    ASSERT_TRUE(confFile().replaceWithText(broken));
    now += 5000;
    edit(kGain1, 4.0);
    const int entries = undoCount();
    const auto outcome = controller->overwriteCurrentUserPreset("Kick Hard");
    // notSaved leaves the name, the modified flag, the edited value, the history and the broken
    // file as they were, and previousName still reports "Kick".
    EXPECT_EQ(outcome.result, Outcome::notSaved);
    EXPECT_EQ(outcome.previousName, "Kick");
    EXPECT_EQ(controller->getPresetName(11), "Kick");
    EXPECT_TRUE(controller->presetModified) << "the edit is still unsaved";
    EXPECT_EQ(value(kGain1), 4.0);
    EXPECT_EQ(undoCount(), entries);
    EXPECT_EQ(confFile().loadFileAsString(), broken);

    // Once the file is sound again, the same overwrite goes through.
    ASSERT_TRUE(confFile().replaceWithText(saved));
    // With the saved text back, the same call saves and renames.
    EXPECT_EQ(controller->overwriteCurrentUserPreset("Kick Hard").result, Outcome::savedAndRenamed);
    restart();
    EXPECT_EQ(controller->getPresetName(11), "Kick Hard");
    EXPECT_EQ(manager().presetSlots[11].values[kGain1], 4.0);
}

TEST_F(PresetStorageTest, RenameThatCannotBeWrittenKeepsTheSavedValuesUnderTheOldName)
{
    using Outcome = orv::ParamController::OverwriteOutcome;
    edit(kGain1, 1.0);
    ASSERT_TRUE(controller->saveAsUserPreset(11, "Kick"));
    now += 5000;
    edit(kGain1, 4.0);
    const int entries = undoCount();

    // The values fit in the file as it is; the long new name does not.
    const juce::String longName = juce::String::repeatedString("Kick Drum ", 200);
    Outcome outcome;
    {
        // The file may grow at most 512 bytes past its current size, and active tells whether that
        // limit was set. The braces keep limit to the overwrite call alone.
        orvtest::FileSizeLimit limit(rlim_t(confFile().getSize() + 512));
        ASSERT_TRUE(limit.active);
        outcome = controller->overwriteCurrentUserPreset(longName);
    }
    // notRenamed: the values were written under the old name, so the preset is no longer modified
    // and no history entry is added.
    EXPECT_EQ(outcome.result, Outcome::notRenamed);
    EXPECT_EQ(controller->getPresetName(11), "Kick");
    EXPECT_FALSE(controller->presetModified) << "the values were saved";
    EXPECT_EQ(undoCount(), entries) << "no undo step for a rename that did not happen";
    EXPECT_EQ(value(kGain1), 4.0);

    restart();
    EXPECT_EQ(controller->getPresetName(11), "Kick");
    EXPECT_EQ(manager().presetSlots[11].values[kGain1], 4.0);
}

TEST_F(PresetStorageTest, SnapSpecificationsComeFromTheFileAndMissingOnesAreWritten)
{
    // Writes default snap specs for parameters without one in the file's snap element: bandGain1
    // gets -8 to 8 in steps of 2, and stepped parameters get no entry.
    ASSERT_TRUE(controller->writeMissingSnapSpecs());
    auto file = readFile();
    ASSERT_NE(file, nullptr);
    auto* snap = file->getChildByName("snap");
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->getStringAttribute("bandGain1"), "-8.0,-6.0,-4.0,-2.0,0.0,2.0,4.0,6.0,8.0");
    EXPECT_FALSE(snap->hasAttribute("bandOn1")) << "stepped parameters have no snap points";

    // A hand edit while no instance runs replaces the default in the next one.
    snap->setAttribute("bandGain1", "-1.0,1.0");
    snap->removeAttribute("outGainParam");
    // parameterRange is eqRange's legacy id, so eqRange's entry moves under its legacy name;
    // outGainParam's entry is dropped.
    snap->setAttribute("parameterRange", "0,100");
    snap->removeAttribute("eqRange");
    ASSERT_TRUE(orv::ConfigFile::write(*file, confFile()));
    restart();
    controller->applySnapSpec(kGain1, "0", true);
    // The file's -1 and 1 come back with the range ends -8 and 8 added.
    EXPECT_EQ(param(kGain1).getSnapPoints(), (std::vector<double>{ -8.0, -1.0, 1.0, 8.0 }));
    controller->applySnapSpec(EqParam::eqRange, "0", true);
    EXPECT_EQ(param(EqParam::eqRange).getSnapPoints(), (std::vector<double>{ -200.0, 0.0, 200.0 }));
    // outGainParam is written back since it had no entry, while eqRange gets none because its
    // entry under the legacy name counts.
    ASSERT_TRUE(controller->writeMissingSnapSpecs());
    file = readFile();
    EXPECT_TRUE(file->getChildByName("snap")->hasAttribute("outGainParam"));
    EXPECT_FALSE(file->getChildByName("snap")->hasAttribute("eqRange")) << "kept under its legacy id";
}

// The saved default is one state: another instance's save or revert since this one read the file
// does not stop this one's, and the last one wins.
TEST_F(PresetStorageTest, TheLastInstanceToSaveOrRevertTheDefaultWins)
{
    // other is made before controller saves the default, so its own save comes after a change it
    // never loaded.
    auto other = makeController();
    edit(kGain1, 2.0);
    ASSERT_TRUE(controller->saveAsDefaultPreset());
    other->setParameterNormalised(kGain1, param(kGain1).valueToNormalised(-3.0));
    EXPECT_TRUE(other->saveAsDefaultPreset()) << "saved over the default the other saved";
    // A fresh instance shows what the file holds: other's -3 after its save, the factory 0 after
    // controller's revert, and -3 again after other saves once more.
    EXPECT_EQ(makeController()->getManager().presetSlots[0].values[kGain1], -3.0);
    EXPECT_TRUE(controller->revertDefaultPreset()) << "reverted whoever saved it";
    EXPECT_EQ(makeController()->getManager().presetSlots[0].values[kGain1], 0.0) << "the factory default";
    EXPECT_TRUE(other->saveAsDefaultPreset());
    EXPECT_EQ(makeController()->getManager().presetSlots[0].values[kGain1], -3.0);
}
