#include "ParamControllerTestSupport.h"

#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>

using orv::HistoryEntry;
namespace EqParam = orv::EqParam;

namespace
{
constexpr int kUndoGain1 = EqParam::bandIndex(1, EqParam::bandGain);
constexpr int kGain2 = EqParam::bandIndex(2, EqParam::bandGain);

class UndoHistoryTest : public orvtest::ControllerTest
{
protected:
    // Starts afresh, playing a new user preset "Mine" with Band 2 Gain edited to 3 dB: its slot.
    int playEditedMine()
    {
        SetUp();
        const int mine = controller->saveAsNewUserPreset("Mine");
        now += 2000;
        edit(kGain2, 3.0);
        now += 2000;
        return mine;
    }
};
} // namespace

TEST_F(UndoHistoryTest, EditsCloseTogetherMergeByTheClock)
{
    // A run of edits 30 ms apart is one step holding the value from before the run.
    for (int i = 1; i <= 10; ++i)
    {
        edit(kUndoGain1, 0.5 * i);
        now += 30;
    }
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(newest().kind, HistoryEntry::kindParameter);
    EXPECT_TRUE(controller->undo());
    EXPECT_EQ(value(kUndoGain1), 0.0);

    struct Case
    {
        juce::uint32 gap;
        int entries;
        int newestKind;
    };
    // Two different parameters: merged up to 49 ms, apart from 50 ms.
    for (const Case c : { Case{ 20, 1, HistoryEntry::kindParameters }, Case{ 49, 1, HistoryEntry::kindParameters },
                          Case{ 50, 2, HistoryEntry::kindParameter }, Case{ 60, 2, HistoryEntry::kindParameter } })
    {
        SetUp();
        edit(kUndoGain1, 1.0);
        now += c.gap;
        edit(kGain2, 1.0);
        EXPECT_EQ(undoCount(), c.entries) << c.gap;
        EXPECT_EQ(newest().kind, c.newestKind) << c.gap;
    }
    EXPECT_EQ(controller->getHistory().newest().kind, HistoryEntry::kindParameter);

    // The same parameter: up to 999 ms only refreshes the entry, from 1000 ms a new one.
    for (const Case c : { Case{ 800, 1, HistoryEntry::kindParameter }, Case{ 999, 1, HistoryEntry::kindParameter },
                          Case{ 1000, 2, HistoryEntry::kindParameter } })
    {
        SetUp();
        edit(kUndoGain1, 1.0);
        now += c.gap;
        edit(kUndoGain1, 2.0);
        EXPECT_EQ(undoCount(), c.entries) << c.gap;
        if (c.entries == 1)
        {
            EXPECT_EQ(newest().timeStamp, now);
        }
    }
}

TEST_F(UndoHistoryTest, GesturesAndExclusions)
{
    controller->beginGesture(kUndoGain1);
    for (int i = 1; i <= 5; ++i)
    {
        edit(kUndoGain1, i);
        now += 200;
    }
    controller->endGesture(kUndoGain1);
    EXPECT_EQ(undoCount(), 1);

    controller->beginGesture(kGain2);
    controller->endGesture(kGain2);
    EXPECT_EQ(undoCount(), 1) << "a click without change leaves nothing";

    now += 5000;
    edit(EqParam::displayScaleParam, 3); // not recorded in the history
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(value(EqParam::displayScaleParam), 3.0);

    controller->undoEnabled = false;
    edit(kGain2, 4.0);
    EXPECT_EQ(value(kGain2), 4.0);
    EXPECT_EQ(undoCount(), 1);
    EXPECT_FALSE(controller->undo());
    EXPECT_FALSE(controller->redo());
    controller->undoEnabled = true;

    // Indices outside the list are ignored.
    controller->beginGesture(81);
    controller->setParameterNormalised(-1, 0.5f);
    controller->endGesture(500);
    EXPECT_EQ(undoCount(), 1);
}

TEST_F(UndoHistoryTest, UndoAndRedoOfParameterEdits)
{
    edit(kUndoGain1, 2.5);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Change \"Band 1 Gain\" parameter value back to 0.0 dB");
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(kUndoGain1), 0.0);
    EXPECT_EQ(controller->getHistoryTexts().redoText, "Change \"Band 1 Gain\" parameter value back to 2.5 dB");
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(value(kUndoGain1), 2.5);
    EXPECT_FALSE(controller->redo());

    // Seven parameters changed at once: one step, listing six of them.
    now += 5000;
    std::vector<std::pair<int, float>> batch;
    for (int band = 1; band <= 6; ++band)
        batch.push_back({ EqParam::bandIndex(band, EqParam::bandFreq), 0.9f });
    batch.push_back({ EqParam::outGainParam, 0.75f });
    controller->setParametersNormalised(batch, true);
    ASSERT_EQ(undoCount(), 2);
    ASSERT_EQ(newest().kind, HistoryEntry::kindParameters);
    const juce::String text = controller->describeHistoryEntry(newest());
    EXPECT_TRUE(text.startsWith("Change \"Band 1 Freq\" to 80 Hz and \"Band 2 Freq\" to 120 Hz")) << text;
    EXPECT_TRUE(text.endsWith("\"Band 6 Freq\" to 6000 Hz <...>")) << text;
    EXPECT_FALSE(text.contains("Output Gain"));

    ASSERT_TRUE(controller->undo());
    for (int band = 1; band <= 6; ++band)
        EXPECT_NEAR(value(EqParam::bandIndex(band, EqParam::bandFreq)),
                    manager().presetSlots[0].values[(size_t) EqParam::bandIndex(band, EqParam::bandFreq)], 0.01);
    EXPECT_EQ(value(EqParam::outGainParam), 0.0);
}

// A click that writes several parameters is one step by itself: the clock never moves here, yet
// the group neither joins the edit before it nor takes in the edit after it.
TEST_F(UndoHistoryTest, GroupedEditsAreOneStepWithoutTheClock)
{
    const int width1 = EqParam::bandIndex(1, EqParam::bandStereoWidth);
    const int balance1 = EqParam::bandIndex(1, EqParam::bandStereoBalance);
    const auto norm = [this](int index, double v) { return param(index).valueToNormalised(v); };

    edit(kUndoGain1, 3.0);
    controller->setParametersNormalised({ { width1, norm(width1, 2.0) }, { balance1, norm(balance1, -1.0) } }, true);
    ASSERT_EQ(undoCount(), 2);
    EXPECT_EQ(newest().kind, HistoryEntry::kindParameters);
    EXPECT_EQ(newest().changedValues.size(), 2u);

    // The same click again at once is a step of its own too.
    controller->setParametersNormalised({ { width1, norm(width1, 4.0) }, { balance1, norm(balance1, -2.0) } }, true);
    EXPECT_EQ(undoCount(), 3);

    const struct
    {
        double gain, width, balance;
    } afterUndo[] = { { 3.0, 2.0, -1.0 }, { 3.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 } };
    for (const auto& expected : afterUndo)
    {
        ASSERT_TRUE(controller->undo());
        EXPECT_EQ(value(kUndoGain1), expected.gain);
        EXPECT_NEAR(value(width1), expected.width, 1e-4);
        EXPECT_NEAR(value(balance1), expected.balance, 1e-4);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(controller->redo());
    EXPECT_NEAR(value(width1), 4.0, 1e-4);
    EXPECT_NEAR(value(balance1), -2.0, 1e-4);
    EXPECT_EQ(value(kUndoGain1), 3.0);
}

TEST_F(UndoHistoryTest, GroupedEditsRecordOnlyWhatChanged)
{
    const int width2 = EqParam::bandIndex(2, EqParam::bandStereoWidth);
    const float gainUp = param(kGain2).valueToNormalised(5.0);

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> changes;
        bool withUndo;
    };
    const Case cases[] = {
        { "unchanged values", { { kGain2, param(kGain2).getNormalisedValue() } }, true },
        { "without undo", { { kGain2, gainUp }, { width2, 0.9f } }, false },
        { "indices outside the list", { { -1, 0.5f }, { 81, 0.5f } }, true },
        { "a parameter that keeps no undo", { { EqParam::displayScaleParam, 1.0f } }, true },
    };
    for (const auto& c : cases)
    {
        SetUp();
        controller->setParametersNormalised(c.changes, c.withUndo);
        EXPECT_EQ(undoCount(), 0) << c.what;
    }

    // Without undo the values still reach every consumer, the engine's included.
    SetUp();
    controller->setParametersNormalised({ { kGain2, gainUp }, { width2, 0.9f } }, false);
    EXPECT_EQ(value(kGain2), 5.0);
    EXPECT_TRUE(param(kGain2).testAndClearChangeFlags(orv::ChangeFlags::engine));
    EXPECT_TRUE(param(width2).testAndClearChangeFlags(orv::ChangeFlags::host));

    // A parameter being dragged keeps its drag's entry; the rest of the group is one step.
    SetUp();
    controller->beginGesture(kUndoGain1);
    controller->setParametersNormalised({ { kUndoGain1, 0.9f }, { kGain2, gainUp } }, true);
    EXPECT_EQ(undoCount(), 2);
    EXPECT_EQ(newest().kind, HistoryEntry::kindParameter);
    EXPECT_EQ(newest().parameterIndex, kGain2);
    controller->endGesture(kUndoGain1);
}

TEST_F(UndoHistoryTest, RingHolds255Steps)
{
    for (int i = 0; i < 256; ++i)
    {
        now += 2000;
        edit(kUndoGain1, (i % 2 == 0) ? 1.0 : -1.0);
    }
    EXPECT_EQ(undoCount(), 255);
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(controller->undo()) << i;
    EXPECT_FALSE(controller->undo());
    EXPECT_EQ(redoCount(), 255);
    EXPECT_EQ(value(kUndoGain1), 1.0) << "the state after the first, forgotten, edit";
}

TEST_F(UndoHistoryTest, UndoOfPresetSelectionStateAndRename)
{
    controller->selectPreset(4);
    EXPECT_EQ(manager().currentPreset, 4);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Change the current preset back to \"Default\"");

    controller->renamePreset(4, "Boiler Room");
    EXPECT_EQ(controller->getPresetName(4), "Boiler Room");
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Restore the preset name back to \"Boiler Plate\"");

    auto text = juce::parseXML("<ORVTessalyM outGainParam=\"4.0\"/>");
    controller->applyStateXml(*text, false);
    EXPECT_EQ(value(EqParam::outGainParam), 4.0);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Restore \"Boiler Room\" preset values");

    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(EqParam::outGainParam), 0.0);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(controller->getPresetName(4), "Boiler Plate");
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(manager().currentPreset, 0);
    EXPECT_EQ(value(EqParam::highPassOn), 0.0);

    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(manager().currentPreset, 4);
    EXPECT_EQ(value(EqParam::highPassOn), 2.0);
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(controller->getPresetName(4), "Boiler Room");
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(value(EqParam::outGainParam), 4.0);

    // A rename that keeps the name, and one of slot 0 before any choice, record nothing.
    const int before = undoCount();
    controller->renamePreset(4, "Boiler Room");
    EXPECT_EQ(undoCount(), before);
}

TEST_F(UndoHistoryTest, RenamingDefaultNeedsAChoiceFirst)
{
    controller->renamePreset(0, "Start");
    EXPECT_EQ(controller->getPresetName(0), "Default");
    EXPECT_EQ(undoCount(), 0);
    controller->selectPreset(0);
    controller->renamePreset(0, "Start");
    EXPECT_EQ(controller->getPresetName(0), "Start");
    EXPECT_TRUE(controller->presetNameExists("start", true));
    EXPECT_FALSE(controller->presetNameExists("start", false));
    EXPECT_EQ(controller->getPresetName(20), "USER010");
}

TEST_F(UndoHistoryTest, UndoOfABSwitchAndCopies)
{
    // Linked at first: B shows what A holds.
    controller->switchToB();
    EXPECT_TRUE(manager().bActive);
    EXPECT_EQ(value(kUndoGain1), 0.0);

    // Copying separates the states; with A live the copy changes nothing audible.
    controller->switchToA();
    controller->copyAToB();
    EXPECT_FALSE(manager().abLinked);
    EXPECT_TRUE(controller->stateEqualsOtherAB);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Revert A>B to initial state");

    now += 2000;
    edit(kUndoGain1, 3.0);
    EXPECT_FALSE(controller->stateEqualsOtherAB);
    controller->switchToB();
    EXPECT_EQ(value(kUndoGain1), 0.0);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Restore A/B back to A");
    now += 2000;
    edit(kGain2, -2.0);

    // B live: copying A onto it changes the live parameters; undo brings B back.
    controller->copyAToB();
    EXPECT_EQ(value(kUndoGain1), 3.0);
    EXPECT_EQ(value(kGain2), 0.0);
    EXPECT_EQ(controller->getHistoryTexts().undoText, "Restore overwritten values by copy A>B operation");
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(kUndoGain1), 0.0);
    EXPECT_EQ(value(kGain2), -2.0);

    // A live: undoing a copy B>A changes only the stored A.
    controller->switchToA();
    EXPECT_EQ(value(kUndoGain1), 3.0);
    controller->copyBToA();
    EXPECT_EQ(value(kUndoGain1), 0.0) << "A is live, so the copy shows at once";
    controller->switchToB();
    controller->copyAToB();          // both hold B's values now; B live
    ASSERT_TRUE(controller->undo()); // B live, copy A>B undone: B's own values come back live
    EXPECT_EQ(value(kGain2), -2.0);
    ASSERT_TRUE(controller->undo()); // the switch to B undone: A live again
    EXPECT_FALSE(manager().bActive);
    EXPECT_EQ(value(kGain2), -2.0);
    ASSERT_TRUE(controller->undo()); // copy B>A undone while A is live: live values return
    EXPECT_EQ(value(kUndoGain1), 3.0);
    EXPECT_EQ(value(kGain2), 0.0);
}

TEST_F(UndoHistoryTest, UndoOfCopyWhileTheTargetIsStoredChangesOnlyTheStore)
{
    controller->copyAToB(); // separate them
    now += 2000;
    edit(kUndoGain1, 1.0);
    controller->switchToB();
    now += 2000;
    edit(kUndoGain1, -1.0);
    controller->switchToA();
    controller->copyAToB(); // A live, B stored
    EXPECT_EQ(manager().stateB.values[kUndoGain1], 1.0);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(kUndoGain1), 1.0);
    EXPECT_EQ(manager().stateB.values[kUndoGain1], -1.0);
}

TEST_F(UndoHistoryTest, PreviewEndsAsOneStep)
{
    orv::PresetRecord snapshot(81);
    controller->captureState(snapshot);
    controller->undoEnabled = false;
    for (int band = 1; band <= 6; ++band)
        edit(EqParam::bandIndex(band, EqParam::bandGain), band);
    orv::PresetRecord result(81);
    controller->captureState(result);
    controller->applyStateWithUndo(snapshot);
    controller->undoEnabled = true;
    controller->applyStateWithUndo(result);

    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(value(EqParam::bandIndex(6, EqParam::bandGain)), 6.0);
    ASSERT_TRUE(controller->undo());
    for (int band = 1; band <= 6; ++band)
        EXPECT_EQ(value(EqParam::bandIndex(band, EqParam::bandGain)), 0.0);

    // A cancelled preview leaves neither a step nor a change.
    controller->captureState(snapshot);
    controller->undoEnabled = false;
    edit(kUndoGain1, 5.0);
    controller->applyStateWithUndo(snapshot);
    controller->undoEnabled = true;
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(value(kUndoGain1), 0.0);
}

TEST_F(UndoHistoryTest, FullStateTextResetsUnnamedParameters)
{
    edit(kGain2, 3.0);
    auto text = juce::parseXML("<ORVTessalyM outGainParam=\"1.5\"/>");
    controller->applyStateXml(*text, true);
    EXPECT_EQ(value(EqParam::outGainParam), 1.5);
    EXPECT_EQ(value(kGain2), 0.0);
    EXPECT_EQ(value(EqParam::bandIndex(1, EqParam::bandOn)), 0.0) << "declared default, not the preset's";
    EXPECT_EQ(value(EqParam::lowPassFreq), 60000.0);

    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(value(kGain2), 3.0);
    EXPECT_EQ(value(EqParam::bandIndex(1, EqParam::bandOn)), 1.0);

    text->setAttribute("_Partial_", "yes");
    controller->applyStateXml(*text, true);
    EXPECT_EQ(value(kGain2), 3.0) << "a partial text keeps what it does not name";
}

TEST_F(UndoHistoryTest, SampleRateChangeRaisesOnlyRateDependentParameters)
{
    for (int i = 0; i < 81; ++i)
        param(i).testAndClearChangeFlags(orv::ChangeFlags::allConsumers);
    controller->setSampleRate(48000.0);
    EXPECT_TRUE(param(EqParam::hpFreqParam).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_TRUE(param(EqParam::centerFilterAmount).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_FALSE(param(EqParam::lfExciterFreq).hasChangeFlags(orv::ChangeFlags::engine));
    param(EqParam::hpFreqParam).testAndClearChangeFlags(orv::ChangeFlags::allConsumers);
    controller->setSampleRate(48000.0);
    EXPECT_FALSE(param(EqParam::hpFreqParam).hasChangeFlags(orv::ChangeFlags::engine));
}

namespace
{
// Everything of a controller that the user can reach, as it plays: the values with their
// defaults and extras, the slot, both A/B states as a switch would find them (the one that plays
// is what plays, with its defaults; a linked pair is what plays twice), every slot as leaving it would keep it, the
// restored state with its marks, and the history position.
struct Reached
{
    explicit Reached(orv::ParamController& c)
    {
        auto& m = c.getManager();
        const int n = m.getNumParameters();
        for (int i = 0; i < n; ++i)
        {
            values.push_back(m.getParameter(i).getValue());
            defaults.push_back(m.getParameter(i).getDefault());
        }
        extras = m.currentExtras;
        restored = m.getRestoredState();
        slot = m.currentPreset;
        chosen = m.presetChosen;
        bActive = m.bActive;
        linked = m.abLinked;
        auto asPlayed = [&](orv::PresetRecord record) {
            for (int i = 0; i < n && i < record.count; ++i)
            {
                record.values[(size_t) i] = values[(size_t) i];
                record.defaults[(size_t) i] = defaults[(size_t) i];
                record.setMask[(size_t) i] = true;
            }
            record.extras = extras;
            return record;
        };
        stateA = m.abLinked || ! m.bActive ? asPlayed(m.stateA) : m.stateA;
        stateB = m.abLinked || m.bActive ? asPlayed(m.stateB) : m.stateB;
        const std::vector<bool> marks = m.getChangedMarks();
        changedA = m.abLinked || ! m.bActive ? marks : m.changedA;
        changedB = m.abLinked || m.bActive ? marks : m.changedB;
        slots = m.presetSlots;
        if (m.isValidSlot(slot))
        {
            // Leaving the slot keeps what plays, or over a restored state what was changed since.
            orv::PresetRecord& current = slots[(size_t) slot];
            for (int i = 0; i < n && i < current.count; ++i)
            {
                if (restored.playing && ! marks[(size_t) i])
                    continue;
                current.values[(size_t) i] = values[(size_t) i];
                current.setMask[(size_t) i] = true;
            }
            if (! restored.playing)
                current.extras = extras;
        }
        // What a pick leaves as the user has it (the display's switches) is no part of a slot,
        // and a file's slot is loaded only while the file holds its preset (a placeholder's own
        // flag tells nothing).
        for (size_t s = 0; s < slots.size(); ++s)
            if (s == 0 || (int) s >= m.factoryPresetCount)
                slots[s].loaded = slots[s].loaded && m.savedPresetSlots[s].loaded;
        for (auto& record : slots)
            for (int i = 0; i < n && i < record.count; ++i)
                if ((m.getParameter(i).getFlags() & orv::ParamFlags::keptOnLoad) != 0)
                {
                    record.values[(size_t) i] = record.defaults[(size_t) i] = 0.0;
                    record.setMask[(size_t) i] = false;
                }
        if (! restored.playing)
            changedA = changedB = {};
        undoable = c.getHistory().getUndoCount();
        redoable = c.getHistory().getRedoCount();
        gone = m.gone;
        saved = m.savedPresetSlots;
        for (int slot = 0; slot < (int) m.presetSlots.size(); ++slot)
            identities.push_back(m.identityListed(slot));
    }

    std::vector<double> values, defaults;
    orv::ExtrasMap extras;
    orv::RestoredState restored;
    int slot = 0;
    bool chosen = false, bActive = false, linked = true;
    orv::PresetRecord stateA, stateB;
    std::vector<bool> changedA, changedB;
    std::vector<orv::PresetRecord> slots;
    int undoable = 0, redoable = 0;
    orv::GoneFromFile gone;
    // What the file held as last read, and the identity of each preset listed (compared by no
    // check: they tell which slots the file changed under a step).
    std::vector<orv::PresetRecord> saved;
    std::vector<juce::uint64> identities;
};

// The parts in which two controllers differ, with the first differing value of an A/B state.
std::string differences(const Reached& a, const Reached& b)
{
    std::string d;
    auto add = [&d](bool differs, const std::string& what) {
        if (differs)
            d += (d.empty() ? "" : ", ") + what;
    };
    auto state = [&add](const orv::PresetRecord& x, const orv::PresetRecord& y, const std::string& name) {
        if (x.holdsTheSameAs(y))
            return;
        int offs = 0;
        for (size_t i = 0; i < x.values.size() && i < y.values.size(); ++i)
            offs += x.values[i] != y.values[i] ? 1 : 0;
        std::string parts;
        parts += x.setMask != y.setMask ? " mask" : "";
        parts += x.defaults != y.defaults ? " defaults" : "";
        parts += x.extras != y.extras ? " extras" : "";
        parts += x.name != y.name ? " name" : "";
        parts += x.loaded != y.loaded || x.partial != y.partial ? " flags" : "";
        add(true, name + " (" + std::to_string(offs) + " values off" + parts + ")");
    };
    if (a.values != b.values)
        for (size_t i = 0; i < a.values.size(); ++i)
            if (a.values[i] != b.values[i])
            {
                char t[128];
                std::snprintf(t, sizeof t, "value %d %.17g vs %.17g", (int) i, a.values[i], b.values[i]);
                add(true, t);
            }
    add(a.defaults != b.defaults, "defaults");
    add(a.extras != b.extras, "extras");
    add(a.restored.playing != b.restored.playing, "restored state playing");
    add(a.restored.playing && b.restored.playing
            && (a.restored.values != b.restored.values || a.restored.changed != b.restored.changed),
        "restored state");
    add(a.slot != b.slot, "slot");
    add(a.chosen != b.chosen, "slot chosen");
    add(a.bActive != b.bActive, "A/B live");
    add(a.linked != b.linked, "A/B linked");
    state(a.stateA, b.stateA, "state A");
    state(a.stateB, b.stateB, "state B");
    add(a.changedA != b.changedA, "marks of A");
    add(a.changedB != b.changedB, "marks of B");
    for (size_t i = 0; i < a.slots.size() && i < b.slots.size(); ++i)
    {
        const auto& x = a.slots[i];
        const auto& y = b.slots[i];
        if (x.holdsTheSameAs(y))
            continue;
        std::string f;
        for (size_t k = 0; k < x.values.size() && k < y.values.size(); ++k)
            if (x.values[k] != y.values[k])
                f += " value " + std::to_string(k) + " " + std::to_string(x.values[k]) + "/"
                     + std::to_string(y.values[k]);
        f += x.setMask != y.setMask ? " mask" : "";
        f += x.defaults != y.defaults ? " defaults" : "";
        f += x.extras != y.extras ? " extras" : "";
        f += x.name != y.name ? " name" : "";
        f += x.loaded != y.loaded ? " loaded" : "";
        f += x.partial != y.partial ? " partial" : "";
        add(true, "slot " + std::to_string(i) + " (" + f + ")");
    }
    add(a.undoable != b.undoable || a.redoable != b.redoable, "history position");
    add(a.gone.active != b.gone.active
            || (a.gone.active
                && (a.gone.slot != b.gone.slot || a.gone.name != b.gone.name || a.gone.deleted != b.gone.deleted)),
        "gone from the file");
    return d;
}

// Undoes every step, then redoes them one by one: each redo must give back exactly what played
// before its undo.
template <typename UndoCount>
void undoAllThenRedoEachToWhatPlayedBeforeItsUndo(orv::ParamController& controller, UndoCount undoCount)
{
    std::vector<Reached> beforeUndo;
    while (undoCount() > 0)
    {
        beforeUndo.emplace_back(controller);
        ASSERT_TRUE(controller.undo());
    }
    for (int k = (int) beforeUndo.size() - 1; k >= 0; --k)
    {
        ASSERT_TRUE(controller.redo());
        EXPECT_EQ(differences(Reached(controller), beforeUndo[(size_t) k]), "") << "redo " << beforeUndo.size() - k;
    }
}

// Undoes every step, then redoes as many: what was undone before stays undone.
void undoAllThenRedoAll(orv::ParamController& c)
{
    int undone = 0;
    while (c.undo())
        ++undone;
    while (undone-- > 0)
        c.redo();
}
} // namespace

// A redo gives back exactly the state before its undo: a copy onto the state that plays, redone,
// leaves the other state as the copy found it, not as a pick made while A and B were linked left
// it.
TEST_F(UndoHistoryTest, RedoOfACopyGivesBackBothABStates)
{
    const int kSoftBells = 3;
    auto twin = makeController();
    for (orv::ParamController* c : { controller.get(), twin.get() })
    {
        c->selectPreset(kSoftBells);
        now += 2000;
        c->setParameterNormalised(kGain2, c->getManager().getParameter(kGain2).valueToNormalised(4.5));
        now += 2000;
        c->copyBToA(); // A plays, and the pair was linked
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(controller->undo());
    EXPECT_EQ(manager().currentPreset, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(controller->redo());
    EXPECT_EQ(differences(Reached(*controller), Reached(*twin)), "");

    controller->switchToB();
    twin->switchToB();
    EXPECT_EQ(differences(Reached(*controller), Reached(*twin)), "") << "B, as the copy left it";
    EXPECT_EQ(value(kGain2), 4.5);
}

// Random picks, edits (one value, a click writing two, a pasted text), reverts, A/B copies and
// switches; after each step everything is undone and
// redone, and the instance must hold all a twin holds that never undid.
TEST_F(UndoHistoryTest, UndoAllRedoAllMatchesATwinThatNeverUndid)
{
    const int editable[] = { kUndoGain1, kGain2, EqParam::bandIndex(3, EqParam::bandGain),
                             EqParam::bandIndex(2, EqParam::bandFreq), EqParam::outGainParam };
    int broken = 0;
    constexpr int kWalks = 40, kSteps = 16;
    for (int walk = 0; walk < kWalks; ++walk)
    {
        SetUp();
        auto twin = makeController();
        std::mt19937 random(1234u + (unsigned) walk);
        std::string trail;
        for (int step = 0; step < kSteps; ++step)
        {
            const int what = (int) (random() % 10);
            const int slot = (int) (random() % 11);
            const int index = editable[random() % std::size(editable)];
            const double v = (double) (random() % 25) - 12.0;
            trail += std::to_string(what) + " ";
            for (orv::ParamController* c : { controller.get(), twin.get() })
            {
                now += 2000;
                auto& m = c->getManager();
                switch (what)
                {
                    case 0: c->selectPreset(slot); break;
                    case 1:
                    case 2: c->setParameterNormalised(index, m.getParameter(index).valueToNormalised(v)); break;
                    case 3: c->copyAToB(); break;
                    case 4: c->copyBToA(); break;
                    case 5: c->switchToA(); break;
                    case 6: c->switchToB(); break;
                    case 7: c->revertToOriginalState(); break;
                    case 8:
                        // One click writing two values.
                        c->setParametersNormalised({ { index, m.getParameter(index).valueToNormalised(v) },
                                                     { kUndoGain1, m.getParameter(kUndoGain1).valueToNormalised(-v) } },
                                                   true);
                        break;
                    default:
                    {
                        // A pasted text naming one value.
                        juce::XmlElement text("ORVTessalyM");
                        text.setAttribute(m.getParameter(index).getId(), juce::String(v));
                        text.setAttribute("_Partial_", "yes");
                        c->applyStateXml(text, true);
                        break;
                    }
                }
            }
            now += 2000;
            undoAllThenRedoAll(*controller);
            const std::string d = differences(Reached(*controller), Reached(*twin));
            if (! d.empty())
            {
                ++broken;
                ADD_FAILURE() << "walk " << walk << ", steps " << trail << ": " << d;
                break;
            }
        }
    }
    EXPECT_EQ(broken, 0) << "of " << kWalks;
}

// "Reset to Original State" gives the parameters its preset's defaults, and its undo gives back the
// ones it replaced, in its own slot only: a save as a new preset since moved to the new slot (with
// no step), whose defaults stay.
TEST_F(UndoHistoryTest, UndoOfARevertGivesBackTheDefaultsOnlyInItsSlot)
{
    const int kSoftBells = 3;
    const int kBoilerPlate = 4;
    controller->selectPreset(kSoftBells);
    now += 2000;
    controller->copyAToB();
    controller->switchToB();
    controller->selectPreset(kBoilerPlate); // B plays Boiler Plate's values and defaults
    controller->switchToA();
    now += 2000;
    controller->copyBToA(); // A too, in Soft Bells
    const std::vector<double> copied = Reached(*controller).defaults;
    now += 2000;
    controller->revertToOriginalState();
    const std::vector<double> reverted = Reached(*controller).defaults;
    ASSERT_NE(copied, reverted);
    ASSERT_TRUE(controller->undo());
    EXPECT_EQ(Reached(*controller).defaults, copied);
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(Reached(*controller).defaults, reverted);

    const int mine = manager().findFreeUserSlot(kConf);
    ASSERT_TRUE(controller->saveAsUserPreset(mine, "Mine"));
    const Reached saved(*controller);
    ASSERT_TRUE(controller->undo()); // the revert, made in Soft Bells
    EXPECT_EQ(manager().currentPreset, mine);
    EXPECT_EQ(Reached(*controller).defaults, saved.defaults);
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(differences(Reached(*controller), saved), "");
}

// Each A/B state plays with the defaults of what it played (its preset's, which a reset of a value
// and the host's default take): a switch brings them with the values, linked or apart, and an
// undo and a redo of the switch give back the defaults that played, also over a save as a new
// preset (which gives the parameters the new preset's defaults without a step).
TEST_F(UndoHistoryTest, ABStatesKeepTheDefaultsTheyPlayedWith)
{
    const int kSoftBells = 3;
    const int kBoilerPlate = 4;
    controller->selectPreset(kSoftBells);
    const Reached softBells(*controller);
    controller->switchToB(); // linked: B shows what A holds
    EXPECT_EQ(Reached(*controller).values, softBells.values);
    EXPECT_EQ(Reached(*controller).defaults, softBells.defaults);

    controller->copyAToB();
    controller->selectPreset(kBoilerPlate);
    const Reached boilerPlate(*controller);
    ASSERT_NE(boilerPlate.defaults, softBells.defaults);
    controller->switchToA();
    EXPECT_EQ(Reached(*controller).defaults, softBells.defaults);
    controller->switchToB();
    EXPECT_EQ(Reached(*controller).defaults, boilerPlate.defaults);

    ASSERT_TRUE(controller->saveAsUserPreset(manager().findFreeUserSlot(kConf), "Mine"));
    const Reached saved(*controller);
    ASSERT_TRUE(controller->undo()); // the switch to B
    EXPECT_EQ(Reached(*controller).defaults, softBells.defaults);
    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(differences(Reached(*controller), saved), "");
}

// "Revert Default State To Factory Setting" from another preset plays "Default" as built; its undo
// gives back what played in the slot it played in, with that slot's defaults and name, and its
// redo "Default" again. The saved default stays reverted.
TEST_F(UndoHistoryTest, UndoOfRevertDefaultGivesBackTheSlotThatPlayed)
{
    auto slotNamed = [this](const juce::String& name) {
        for (int slot = 0; slot < (int) manager().presetSlots.size(); ++slot)
            if (manager().presetSlots[(size_t) slot].name == name)
                return slot;
        return -1;
    };
    const int tight = slotNamed("Tight Control");
    const int softBells = slotNamed("Soft Bells");
    ASSERT_GE(tight, 1);
    ASSERT_GE(softBells, 1);
    const int kGain3 = EqParam::bandIndex(3, EqParam::bandGain);
    controller->selectPreset(tight);
    now += 2000;
    edit(kGain3, 5.0);
    ASSERT_TRUE(controller->saveAsDefaultPreset());
    now += 2000;
    controller->selectPreset(softBells);
    now += 2000;
    edit(kGain2, -4.0);
    now += 2000;
    const Reached before(*controller);
    ASSERT_TRUE(controller->revertDefaultPreset());
    const Reached reverted(*controller);
    EXPECT_EQ(reverted.slot, 0);
    EXPECT_EQ(reverted.values, manager().initialPresetSlots[0].values);

    ASSERT_TRUE(controller->undo());
    const Reached undone(*controller);
    EXPECT_EQ(undone.slot, softBells) << "the program that played";
    EXPECT_EQ(undone.values, before.values);
    EXPECT_EQ(undone.defaults, before.defaults) << "Soft Bells's defaults";
    EXPECT_EQ(controller->getPresetName(0), "Default");
    EXPECT_EQ(controller->getPresetName(softBells), "Soft Bells");
    EXPECT_TRUE(controller->presetModified.load());

    ASSERT_TRUE(controller->redo());
    EXPECT_EQ(differences(Reached(*controller), reverted), "");
    ASSERT_TRUE(controller->undo());
    controller->revertToOriginalState();
    EXPECT_EQ(Reached(*controller).values, manager().initialPresetSlots[(size_t) softBells].values)
        << "Reset to Original State plays Soft Bells";
}

namespace
{
int envInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

// A host's preset loaded over the user's work, as the processor loads one: a step that keeps
// everything it replaces, the list following the file, "Default" under the state, then the
// state's values in its slot as a restored state.
void hostLoad(orv::ParamController& c, const juce::String& confFileName, int slot, const orv::PresetRecord& record)
{
    std::lock_guard<orv::RecursivePiMutex> guard(c.lock);
    auto& m = c.getManager();
    c.recordWholeState();
    m.captureCurrentState();
    m.currentPreset = 0;
    m.bActive = false;
    m.endRestoredState();
    m.followFile(confFileName);
    m.setAllFromRecord(m.presetSlots[0]);
    m.stateA = m.presetSlots[0];
    m.stateB = m.presetSlots[0];
    m.changedA.assign(m.changedA.size(), false);
    m.changedB.assign(m.changedB.size(), false);
    m.abLinked = true;
    if (slot != 0)
        c.makeCurrent(slot);
    juce::XmlElement state("ORVTessalyM");
    m.writeRecordToXml(record, state, false);
    const bool undoWasEnabled = c.undoEnabled.exchange(false);
    c.applyStateXml(state, true);
    c.undoEnabled = undoWasEnabled;
    m.captureInto(m.stateA);
    m.captureInto(m.stateB);
    m.beginRestoredState();
    c.presetModified = m.isCurrentPresetModified();
}

} // namespace

// Another instance overwrites, renames or deletes the user preset that plays here, or deletes it
// and saves its own under the number and name. The undo of a host's preset loaded after that
// (whose load let the list follow the file), and the undo of a pick of another preset made before
// it once the menu has opened, give back what played, unsaved and marked gone; "Reset to Original
// State" finds the preset gone instead of playing what the file holds now: nothing done here then
// writes over the other's preset.
TEST_F(UndoHistoryTest, WhatPlayedOfAPresetChangedElsewhereComesBackGone)
{
    enum class Change
    {
        overwritten,
        renamed,
        deleted,
        replaced
    };
    enum class Then
    {
        hostLoadAndUndo,
        reset,
        pickAwayFollowAndUndo
    };
    static const char* const changeNames[] = { "overwritten", "renamed", "deleted", "replaced" };
    static const char* const thenNames[] = { "undo of a host's load", "reset", "undo of a pick away" };
    for (const Change change : { Change::overwritten, Change::renamed, Change::deleted, Change::replaced })
        for (const Then then : { Then::hostLoadAndUndo, Then::reset, Then::pickAwayFollowAndUndo })
        {
            SCOPED_TRACE(std::string(changeNames[(int) change]) + ", " + thenNames[(int) then]);
            const int mine = playEditedMine();
            ASSERT_GE(mine, 0);
            const Reached before(*controller);
            if (then == Then::pickAwayFollowAndUndo)
            {
                controller->selectPreset(3);
                now += 2000;
            }

            auto other = makeController();
            other->selectPreset(mine);
            other->setParameterNormalised(kGain2, other->getManager().getParameter(kGain2).valueToNormalised(-6.0));
            using Outcome = orv::ParamController::OverwriteOutcome;
            switch (change)
            {
                case Change::overwritten:
                    ASSERT_EQ(other->overwriteCurrentUserPreset("Mine").result, Outcome::saved);
                    break;
                case Change::renamed:
                    ASSERT_EQ(other->overwriteCurrentUserPreset("Theirs").result, Outcome::savedAndRenamed);
                    break;
                case Change::deleted: ASSERT_TRUE(other->deleteCurrentUserPreset()); break;
                case Change::replaced:
                    ASSERT_TRUE(other->deleteCurrentUserPreset());
                    ASSERT_EQ(other->saveAsNewUserPreset("Mine"), mine);
                    break;
            }
            const juce::String file = confFile().loadFileAsString();

            switch (then)
            {
                case Then::hostLoadAndUndo:
                    hostLoad(*controller, kConf, 3, manager().initialPresetSlots[3]);
                    ASSERT_TRUE(controller->undo());
                    EXPECT_EQ(Reached(*controller).values, before.values) << "what played comes back";
                    break;
                case Then::reset:
                    controller->revertToOriginalState();
                    EXPECT_EQ(Reached(*controller).values, before.values) << "nothing to revert to";
                    EXPECT_EQ(undoCount(), before.undoable) << "and no step";
                    break;
                case Then::pickAwayFollowAndUndo:
                    controller->followPresetFile(); // the preset menu opens
                    ASSERT_TRUE(controller->undo());
                    {
                        const Reached undone(*controller);
                        EXPECT_EQ(undone.values, before.values) << "what played comes back, no preset's";
                        EXPECT_EQ(undone.defaults, before.defaults);
                    }
                    // Redone and undone again, it comes back the same.
                    ASSERT_TRUE(controller->redo());
                    EXPECT_FALSE(controller->presetGoneFromFile().active);
                    ASSERT_TRUE(controller->undo());
                    EXPECT_EQ(Reached(*controller).values, before.values);
                    break;
            }
            const orv::GoneFromFile gone = controller->presetGoneFromFile();
            EXPECT_TRUE(gone.active);
            EXPECT_EQ(manager().currentPreset, mine);
            EXPECT_EQ(gone.name, "Mine");
            EXPECT_EQ(gone.deleted, change == Change::deleted);
            EXPECT_FALSE(controller->saveCurrentPreset());
            EXPECT_FALSE(controller->deleteCurrentUserPreset());
            controller->revertToOriginalState();
            EXPECT_EQ(Reached(*controller).values, before.values) << "no original to reset to";
            EXPECT_EQ(confFile().loadFileAsString(), file) << "the other's preset is untouched";
        }
}

// An undo and its redo taken after one step leave every later step as if neither was taken: the
// instance ends as a twin that took the same steps without them. Rows: "Default" edited, another
// preset picked and the pick undone and redone, then the default reverted from there and both
// steps undone ("Default" stays reverted, its edit too); a pick of the slot that plays, undone
// and redone in "Default", then a save as a new preset and the pick's undo; and a pick in B with
// A and B apart (a preset, or "Default" by its revert), undone and redone, then A, a save as a new
// preset (which gives A its defaults with no step) and both undone: A keeps the save's defaults,
// as in the twin.
TEST_F(UndoHistoryTest, AnUndoAndItsRedoChangeNothingLater)
{
    const int kGain3 = EqParam::bandIndex(3, EqParam::bandGain);
    using Steps = std::vector<std::function<void(orv::ParamController&)>>;
    auto editGain3 = [&](orv::ParamController& c) {
        c.setParameterNormalised(kGain3, c.getManager().getParameter(kGain3).valueToNormalised(7.0));
    };
    struct Row
    {
        const char* what;
        Steps steps;
        size_t pairAfter;
        bool revertsTheDefault = true;
    };
    const Row rows[] = {
        { "revert the default after a pick's undo and redo",
          { editGain3, [](orv::ParamController& c) { c.selectPreset(5); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.revertDefaultPreset()); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); } },
          1 },
        { "a pick of the slot that plays, then a save as new",
          { editGain3, [](orv::ParamController& c) { ASSERT_TRUE(c.saveAsDefaultPreset()); },
            [](orv::ParamController& c) { c.selectPreset(0); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.revertDefaultPreset()); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); },
            [](orv::ParamController& c) { ASSERT_GE(c.saveAsNewUserPreset("Mine"), 0); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); } },
          4 },
        { "a pick in B, then A, a save as new (A's defaults) and both undone",
          { [](orv::ParamController& c) { c.selectPreset(3); }, [](orv::ParamController& c) { c.copyAToB(); },
            [](orv::ParamController& c) { c.switchToB(); }, [](orv::ParamController& c) { c.selectPreset(4); },
            [](orv::ParamController& c) { c.switchToA(); },
            [](orv::ParamController& c) { ASSERT_GE(c.saveAsNewUserPreset("Mine"), 0); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); } },
          3,
          false },
        { "\"Default\" reverted in B, then A, a save as new and both undone",
          { [](orv::ParamController& c) { c.selectPreset(3); }, [](orv::ParamController& c) { c.copyAToB(); },
            [](orv::ParamController& c) { c.switchToB(); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.revertDefaultPreset()); },
            [](orv::ParamController& c) { c.switchToA(); },
            [](orv::ParamController& c) { ASSERT_GE(c.saveAsNewUserPreset("Mine"), 0); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); },
            [](orv::ParamController& c) { ASSERT_TRUE(c.undo()); } },
          3,
          false },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SetUp();
        auto twin = std::make_unique<orv::ParamController>(orv::createParamManager(), "ORV Tessaly M twin.conf",
                                                           [this] { return now; });
        for (size_t k = 0; k < row.steps.size(); ++k)
        {
            for (orv::ParamController* c : { controller.get(), twin.get() })
            {
                now += 2000;
                row.steps[k](*c);
            }
            now += 2000;
            if (k == row.pairAfter)
            {
                ASSERT_TRUE(controller->undo());
                ASSERT_TRUE(controller->redo());
            }
            EXPECT_EQ(differences(Reached(*controller), Reached(*twin)), "") << "after step " << k + 1;
        }
        if (row.revertsTheDefault)
        {
            EXPECT_EQ(value(kGain3), 0.0) << "\"Default\" as reverted";
        }
    }
}

// A text pasted over what plays of a preset gone from the file is a step that keeps it gone: its
// undo gives back what played, marked gone under the preset's name as before, also once a save
// as a new preset has taken the freed number; its redo what played before the undo.
TEST_F(UndoHistoryTest, APasteOverAPresetGoneFromTheFileUndoesGone)
{
    struct Row
    {
        const char* what;
        bool deleted;
        bool saveIntoTheFreedNumber;
    };
    const Row rows[] = { { "overwritten", false, false },
                         { "deleted", true, false },
                         { "deleted, then saved anew under its number", true, true } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const int mine = playEditedMine();
        ASSERT_GE(mine, 0);
        auto other = makeController();
        other->selectPreset(mine);
        if (row.deleted)
            ASSERT_TRUE(other->deleteCurrentUserPreset());
        else
            ASSERT_EQ(other->overwriteCurrentUserPreset("Mine").result, orv::ParamController::OverwriteOutcome::saved);
        controller->followPresetFile(); // the preset menu opens
        ASSERT_TRUE(controller->presetGoneFromFile().active);
        const Reached gone(*controller);

        juce::XmlElement text("ORVTessalyM");
        text.setAttribute(param(kGain2).getId(), "-4");
        text.setAttribute("_Partial_", "yes");
        controller->applyStateXml(text, true);
        ASSERT_EQ(value(kGain2), -4.0);
        if (row.saveIntoTheFreedNumber)
        {
            ASSERT_EQ(controller->saveAsNewUserPreset("Again"), mine);
            ASSERT_FALSE(controller->presetGoneFromFile().active);
        }
        const juce::String file = confFile().loadFileAsString();
        const Reached beforeUndo(*controller);

        ASSERT_TRUE(controller->undo());
        EXPECT_EQ(value(kGain2), 3.0);
        EXPECT_EQ(manager().currentPreset, mine);
        const orv::GoneFromFile undone = controller->presetGoneFromFile();
        EXPECT_TRUE(undone.active);
        EXPECT_EQ(undone.name, "Mine");
        EXPECT_EQ(undone.deleted, row.deleted && ! row.saveIntoTheFreedNumber) << "as the number is now";
        EXPECT_FALSE(controller->saveCurrentPreset());
        EXPECT_EQ(confFile().loadFileAsString(), file) << "nothing written over the file's preset";
        if (! row.saveIntoTheFreedNumber)
        {
            EXPECT_EQ(differences(Reached(*controller), gone), "history position");
        }

        ASSERT_TRUE(controller->redo());
        EXPECT_EQ(differences(Reached(*controller), beforeUndo), "") << "what played before the undo";
        EXPECT_EQ(controller->presetGoneFromFile().active, ! row.saveIntoTheFreedNumber);
    }
}

// This instance's own overwrite of the preset that plays is no change elsewhere: an undo back
// past it plays the values as before, in the preset it now holds, not gone.
TEST_F(UndoHistoryTest, AnUndoPastAnOwnOverwriteIsNotGone)
{
    const int mine = controller->saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    now += 2000;
    edit(kGain2, 3.0);
    now += 2000;
    controller->revertToOriginalState();
    now += 2000;
    edit(kGain2, -2.0);
    ASSERT_EQ(controller->overwriteCurrentUserPreset("Mine").result, orv::ParamController::OverwriteOutcome::saved);
    now += 2000;
    ASSERT_TRUE(controller->undo()); // the edit
    ASSERT_TRUE(controller->undo()); // the reset
    EXPECT_EQ(value(kGain2), 3.0);
    EXPECT_FALSE(controller->presetGoneFromFile().active);
    EXPECT_TRUE(controller->saveCurrentPreset());
}

namespace
{
enum class Step
{
    pick,
    edit,
    editTwo,
    copyAToB,
    copyBToA,
    toA,
    toB,
    hostLoad,
    saveAsNew,
    overwrite,
    overwriteRenamed,
    deletePreset,
    saveAsDefault,
    revert,
    revertDefault,
    follow,
    other,
    undo,
    redo,
    paste,
    count
};

const char* stepName(Step s)
{
    static const char* const names[] = { "pick",   "edit",   "edit2",       "A>B",     "B>A",
                                         "A",      "B",      "load",        "saveNew", "overwrite",
                                         "rename", "delete", "saveDefault", "revert",  "revertDefault",
                                         "follow", "other",  "undo",        "redo",    "paste" };
    return names[(int) s];
}
} // namespace

// Seeded random walks of picks, edits, A/B work, host's presets, saves, overwrites, renames,
// deletions, the default saved and reverted, reverts, pasted texts, another instance's changes to
// the file, the menu's follow of it, and the user's own undo and redo. After each step the
// instance undoes it and must be as before it, redoes it and then undoes and redoes everything,
// and must each time hold all that a twin holds which took the same steps on a settings file of
// its own without those extra undos and redos: what they give back must not depend on them.
// ORV_UNDO_WALK_ALL=0 leaves out the undo and redo of everything; ORV_UNDO_WALKS,
// ORV_UNDO_WALK_STEPS and ORV_UNDO_WALK_SEED run more or other walks; ORV_UNDO_WALK_ONLY replays
// the one a failure names.
TEST_F(UndoHistoryTest, WalksWithSavesAndHostLoadsUndoAndRedoToWhatPlayed)
{
    static constexpr const char* kTwinConf = "ORV Tessaly M twin.conf";
    using Outcome = orv::ParamController::OverwriteOutcome;
    const int walks = envInt("ORV_UNDO_WALKS", 40);
    const int steps = envInt("ORV_UNDO_WALK_STEPS", 40);
    const int seed = envInt("ORV_UNDO_WALK_SEED", 7);
    const int only = envInt("ORV_UNDO_WALK_ONLY", -1);
    const int editable[] = { kUndoGain1,
                             kGain2,
                             EqParam::bandIndex(3, EqParam::bandGain),
                             EqParam::bandIndex(5, EqParam::bandGain),
                             EqParam::bandIndex(2, EqParam::bandFreq),
                             EqParam::outGainParam };
    const char* const names[] = { "Alpha", "Beta", "Gamma", "Delta" };
    int broken = 0;
    for (int walk = only >= 0 ? only : 0; walk < (only >= 0 ? only + 1 : walks); ++walk)
    {
        SetUp();
        auto twin =
            std::make_unique<orv::ParamController>(orv::createParamManager(), kTwinConf, [this] { return now; });
        // A second instance on each settings file, which changes the user presets behind the
        // walker's back; both take the same steps, so the two files stay alike.
        auto other = makeController();
        auto otherTwin =
            std::make_unique<orv::ParamController>(orv::createParamManager(), kTwinConf, [this] { return now; });
        std::mt19937 random((unsigned) seed * 1000003u + (unsigned) walk);
        std::string trail;
        auto fail = [&](const std::string& when, const std::string& d) {
            ++broken;
            ADD_FAILURE() << "seed " << seed << " walk " << walk << " (ORV_UNDO_WALK_SEED=" << seed
                          << " ORV_UNDO_WALK_ONLY=" << walk << "), steps" << trail << "; " << when << ": " << d;
        };
        for (int step = 0; step < steps; ++step)
        {
            const Step what = (Step) (random() % (unsigned) Step::count);
            const int index = editable[random() % std::size(editable)];
            const double v = (double) (random() % 25) - 12.0;
            const juce::String name = names[random() % std::size(names)];
            const unsigned pickDraw = (unsigned) random();
            trail += std::string(" ") + stepName(what);
            const Reached before(*controller);
            bool results[2] = {};
            int r = 0;
            for (orv::ParamController* c : { controller.get(), twin.get() })
            {
                now += 2000;
                auto& m = c->getManager();
                const juce::String conf = c == twin.get() ? kTwinConf : kConf;
                bool result = true;
                switch (what)
                {
                    case Step::pick:
                    {
                        // A factory slot or a user preset the instance lists.
                        std::vector<int> selectable;
                        for (int slot = 0; slot < (int) m.presetSlots.size(); ++slot)
                            if (m.isSelectable(slot))
                                selectable.push_back(slot);
                        c->selectPreset(selectable[pickDraw % selectable.size()]);
                        break;
                    }
                    case Step::edit:
                        c->setParameterNormalised(index, m.getParameter(index).valueToNormalised(v));
                        break;
                    case Step::editTwo:
                        c->setParametersNormalised({ { index, m.getParameter(index).valueToNormalised(v) },
                                                     { kUndoGain1, m.getParameter(kUndoGain1).valueToNormalised(-v) } },
                                                   true);
                        break;
                    case Step::copyAToB: c->copyAToB(); break;
                    case Step::copyBToA: c->copyBToA(); break;
                    case Step::toA: c->switchToA(); break;
                    case Step::toB: c->switchToB(); break;
                    case Step::hostLoad:
                    {
                        // A host's preset saved on a factory preset with one edit.
                        const int slot = 1 + (int) (pickDraw % 10);
                        orv::PresetRecord record = m.initialPresetSlots[(size_t) slot];
                        record.values[(size_t) index] =
                            m.getParameter(index).normalisedToValue(m.getParameter(index).valueToNormalised(v));
                        hostLoad(*c, conf, slot, record);
                        break;
                    }
                    case Step::saveAsNew: result = c->saveAsNewUserPreset(name) >= 0; break;
                    case Step::overwrite:
                        result = c->overwriteCurrentUserPreset(c->getPresetName(m.currentPreset)).result
                                 == orv::ParamController::OverwriteOutcome::saved;
                        break;
                    case Step::overwriteRenamed:
                        result = c->overwriteCurrentUserPreset(name).result
                                 == orv::ParamController::OverwriteOutcome::savedAndRenamed;
                        break;
                    case Step::deletePreset: result = c->deleteCurrentUserPreset(); break;
                    case Step::saveAsDefault: result = c->saveAsDefaultPreset(); break;
                    case Step::revert: c->revertToOriginalState(); break;
                    case Step::revertDefault: result = c->revertDefaultPreset(); break;
                    case Step::follow: c->followPresetFile(); break; // the preset menu opened
                    case Step::other:
                    {
                        // The other instance renames, overwrites or deletes a user preset it
                        // lists, or deletes it and saves its own under the number and name.
                        orv::ParamController& o = c == twin.get() ? *otherTwin : *other;
                        auto& om = o.getManager();
                        o.followPresetFile();
                        std::vector<int> listed;
                        for (int slot = om.factoryPresetCount; slot < (int) om.presetSlots.size(); ++slot)
                            if (om.isSelectable(slot))
                                listed.push_back(slot);
                        if (listed.empty())
                        {
                            result = o.saveAsNewUserPreset(name) >= 0;
                            break;
                        }
                        const int slot = listed[pickDraw % listed.size()];
                        o.selectPreset(slot);
                        o.setParameterNormalised(index, om.getParameter(index).valueToNormalised(v));
                        const juce::String was = o.getPresetName(slot);
                        switch ((pickDraw / 7) % 4)
                        {
                            case 0: result = o.overwriteCurrentUserPreset(was).result == Outcome::saved; break;
                            case 1:
                                result = o.overwriteCurrentUserPreset(name + " 2").result != Outcome::refused;
                                break;
                            case 2: result = o.deleteCurrentUserPreset(); break;
                            default: result = o.deleteCurrentUserPreset() && o.saveAsNewUserPreset(was) == slot; break;
                        }
                        break;
                    }
                    // The user's own undo and redo, which the twin takes too: what they give back
                    // must not depend on the undo and redo the walker adds after every step.
                    case Step::undo: result = c->undo(); break;
                    case Step::redo: result = c->redo(); break;
                    case Step::paste:
                    {
                        // A pasted text naming one value: a step that replaces what plays at once,
                        // also in a preset gone from the file.
                        juce::XmlElement text("ORVTessalyM");
                        text.setAttribute(m.getParameter(index).getId(), juce::String(v));
                        text.setAttribute("_Partial_", "yes");
                        c->applyStateXml(text, true);
                        break;
                    }
                    case Step::count: break;
                }
                results[r++] = result;
            }
            trail += results[0] ? "" : "(refused)";
            if (results[0] != results[1])
            {
                fail("the step itself", "the twin's step went otherwise");
                break;
            }
            now += 2000;
            {
                // The step itself leaves what it leaves in the twin: the undo and redo taken after
                // every earlier step changed nothing it finds.
                const std::string d = differences(Reached(*controller), Reached(*twin));
                if (! d.empty())
                {
                    fail("the step", d);
                    break;
                }
            }
            // A step of its own gives back, undone, what played before it; any step but a file's
            // own (whose slot the file then holds otherwise) is checked whole. Undone and redone,
            // the newest step leaves what the twin holds, so nothing later steps see moved.
            const bool fileStep = what == Step::saveAsNew || what == Step::overwrite || what == Step::overwriteRenamed
                                  || what == Step::deletePreset || what == Step::saveAsDefault || what == Step::other;
            const bool userUndo = what == Step::undo || what == Step::redo;
            if (undoCount() > 0)
            {
                const bool ownStep = ! fileStep && ! userUndo && undoCount() == before.undoable + 1;
                ASSERT_TRUE(controller->undo());
                if (ownStep)
                {
                    Reached expected = before;
                    expected.redoable = 1;
                    Reached undone(*controller);
                    // A slot the file changed under the step (the saved default reverted, a
                    // preset another instance changed, taken in by a load) lists what it holds.
                    // "Default" reverted stays so, edits left in it too.
                    for (size_t slot = 0; slot < expected.slots.size(); ++slot)
                        if (! expected.saved[slot].holdsTheSameAs(undone.saved[slot])
                            || (slot == 0 && what == Step::revertDefault))
                            expected.slots[slot] = undone.slots[slot];
                    // What played there comes back; when the file no longer holds the user preset
                    // it played from, it is no preset's: gone, under that preset's name.
                    const auto s = (size_t) expected.slot;
                    // A gone mark tells whether the number is free as the file holds it now.
                    if (expected.gone.active && expected.gone.slot >= 0)
                        expected.gone.deleted = ! undone.saved[(size_t) expected.gone.slot].loaded;
                    if (! expected.gone.active && expected.slot >= orv::ParamManager::kFactoryPresetCount
                        && expected.saved[s].loaded && expected.identities[s] != undone.identities[s])
                        expected.gone =
                            orv::GoneFromFile{ true, expected.slot, expected.saved[s].name, ! undone.saved[s].loaded };
                    const std::string d = differences(undone, expected);
                    if (! d.empty())
                    {
                        fail("its undo", d);
                        break;
                    }
                }
                ASSERT_TRUE(controller->redo());
                const std::string d = differences(Reached(*controller), Reached(*twin));
                if (! d.empty())
                {
                    fail("its redo", d);
                    break;
                }
            }
            if (envInt("ORV_UNDO_WALK_ALL", 1) == 0)
                continue;
            undoAllThenRedoAll(*controller);
            const std::string d = differences(Reached(*controller), Reached(*twin));
            if (! d.empty())
            {
                fail("undo all, redo all", d);
                break;
            }
        }
    }
    EXPECT_EQ(broken, 0) << "walks broken of " << (only >= 0 ? 1 : walks);
}

// A pick redone after "Save As New" (which moved what plays to the new preset with no step)
// gives back what played before its undo, with the defaults A played with, not the new preset's.
TEST_F(UndoHistoryTest, RedoOfAPickBeforeASaveGivesBackTheDefaultsThatPlayed)
{
    const int kSoftBells = 3;
    const int kBoilerPlate = 4;
    const int kGain5 = EqParam::bandIndex(5, EqParam::bandGain);
    controller->selectPreset(kSoftBells);
    now += 2000;
    edit(kGain2, 4.5);
    now += 2000;
    controller->selectPreset(kBoilerPlate);
    now += 2000;
    controller->copyAToB();
    now += 2000;
    controller->switchToB();
    now += 2000;
    edit(kGain5, -3.0);
    ASSERT_GE(controller->saveAsNewUserPreset("Beta"), 0);
    now += 2000;

    undoAllThenRedoEachToWhatPlayedBeforeItsUndo(*controller, [this] { return undoCount(); });
}

// A deletion falls back to the slot picked before the deleted preset, as that slot was left: here
// with A's values, played in B. The pick into that slot (undone and redone once before, so it
// keeps the slot as it found it) gives back, undone and redone again, what played there after the
// deletion, not what the slot held when the pick first entered it.
TEST_F(UndoHistoryTest, RedoOfAPickBeforeADeletionGivesBackWhatTheDeletionLeft)
{
    const int kSoftBells = 3;
    const int kBoilerPlate = 4;
    const int mine = controller->saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    now += 2000;
    controller->selectPreset(kSoftBells);
    now += 2000;
    controller->copyAToB(); // A and B apart, both Soft Bells
    now += 2000;
    edit(kGain2, 4.5); // A only
    now += 2000;
    controller->switchToB();
    now += 2000;
    controller->selectPreset(kBoilerPlate); // B plays Boiler Plate
    now += 2000;
    ASSERT_TRUE(controller->undo());
    ASSERT_TRUE(controller->redo()); // the pick now keeps the slot as it found it
    now += 2000;
    controller->switchToA(); // A plays its Soft Bells edit in Boiler Plate's slot
    now += 2000;
    controller->selectPreset(mine); // leaving Boiler Plate's slot keeps A's values there
    now += 2000;
    controller->copyAToB();
    now += 2000;
    controller->switchToB();
    now += 2000;
    ASSERT_TRUE(controller->deleteCurrentUserPreset());
    ASSERT_EQ(manager().currentPreset, kBoilerPlate);
    now += 2000;

    undoAllThenRedoEachToWhatPlayedBeforeItsUndo(*controller, [this] { return undoCount(); });
}
