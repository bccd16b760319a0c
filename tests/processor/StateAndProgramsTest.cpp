#include <gtest/gtest.h>

#include "params/ConfigFile.h"
#include "processor/TestProcessor.h"

#include <cmath>
#include <functional>
#include <random>

using orv::EqParam::bandIndex;
using orvtest::TestProcessor;

namespace
{
const int kGain1 = bandIndex(1, orv::EqParam::bandGain);
const int kFreq2 = bandIndex(2, orv::EqParam::bandFreq);

// The block older versions wrote: the empty element and nothing else.
juce::MemoryBlock oldEmptyChunk()
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("ORVTessalyM"), block);
    return block;
}

struct ParameterListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override { changes.emplace_back(index, value); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<std::pair<int, float>> changes;
};

std::vector<double> valuesOf(TestProcessor& p)
{
    std::vector<double> values;
    auto& m = p.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        values.push_back(m.getParameter(i).getValue());
    return values;
}

// What a fresh instance plays once the host picks a program: the oracle for "as built".
std::vector<double> freshProgramValues(int program)
{
    TestProcessor fresh;
    fresh.setCurrentProgram(program);
    return valuesOf(fresh);
}

// A preset as "Reset to Original State" brings it back in a fresh instance.
std::vector<double> freshRevertedValues(int program)
{
    TestProcessor fresh;
    fresh.setCurrentProgram(program);
    fresh.getParamController().revertToOriginalState();
    return valuesOf(fresh);
}

juce::MemoryBlock stateOf(TestProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
}

juce::MemoryBlock chunkOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

void restore(TestProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());
}

int programNamed(TestProcessor& p, const juce::String& name)
{
    const int program = p.programNamed(name);
    if (program < 0)
        ADD_FAILURE() << "no program " << name;
    return std::max(program, 0);
}

void expectAtDefault(TestProcessor& p)
{
    auto& m = p.getParamManager();
    EXPECT_EQ(m.currentPreset, 0);
    EXPECT_TRUE(m.abLinked);
    EXPECT_FALSE(m.bActive);
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        EXPECT_DOUBLE_EQ(m.getParameter(i).getValue(), m.presetSlots[0].valueAt(i)) << i;
        EXPECT_DOUBLE_EQ(m.getParameter(i).getDefault(), m.presetSlots[0].defaultAt(i)) << i;
    }
}
} // namespace

TEST(StateChunk, OldEmptyFormIsTheDocumented62Bytes)
{
    const juce::MemoryBlock block = oldEmptyChunk();
    ASSERT_EQ(block.getSize(), 62u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(block.getData()), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(block.getData(), 4)), 53u);
}

TEST(StateChunk, RoundTripBringsBackEveryParameterIntoAFreshInstance)
{
    juce::MemoryBlock chunk;
    std::vector<double> saved;
    {
        TestProcessor p;
        p.setParameterFromEditor(kGain1, 0.8f);
        p.setParameterFromEditor(kFreq2, 0.3f);
        p.setParameterFromEditor(orv::EqParam::qualityParam, 1.0f);
        chunk.setSize(1000);
        chunk.fillWith(0xAB);
        p.getStateInformation(chunk);
        for (int i = 0; i < p.getParamManager().getNumParameters(); ++i)
            saved.push_back(p.getParamManager().getParameter(i).getValue());
    }
    ASSERT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(chunk.getData(), 4)), chunk.getSize() - 9);

    TestProcessor restored;
    ParameterListener listener;
    restored.getHostAdapters()[(size_t) kGain1]->addListener(&listener);
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    auto& m = restored.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        if ((m.getParameter(i).getFlags() & orv::ParamFlags::notSaved) == 0)
        {
            EXPECT_NEAR(m.getParameter(i).getValue(), saved[(size_t) i], 1e-6) << m.getParameter(i).getId();
        }
    }

    // The host's view follows, and the engine receives every value at the next flush.
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_NEAR(listener.changes[0].second, m.getParameter(kGain1).getNormalisedValue(), 1e-6);
    EXPECT_TRUE(m.getParameter(kFreq2).hasChangeFlags(orv::ChangeFlags::engine));
    EXPECT_FALSE(restored.getParamController().getHistoryTexts().undoCount > 0);
    restored.getHostAdapters()[(size_t) kGain1]->removeListener(&listener);
}

TEST(StateChunk, EmptyForeignAndOldChunksRestoreDefault)
{
    const juce::MemoryBlock old = oldEmptyChunk();
    const juce::MemoryBlock garbage("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    juce::MemoryBlock truncated = old;
    truncated.setSize(30);

    struct Case
    {
        const char* what;
        const void* data;
        int size;
    };
    for (const Case c : { Case{ "old", old.getData(), (int) old.getSize() }, Case{ "empty", nullptr, 0 },
                          Case{ "random", garbage.getData(), (int) garbage.getSize() },
                          Case{ "truncated", truncated.getData(), (int) truncated.getSize() } })
    {
        SCOPED_TRACE(c.what);
        TestProcessor p;
        p.setCurrentProgram(3);
        p.setParameterFromEditor(kGain1, 0.9f);
        p.getParamController().switchToB();
        p.setStateInformation(c.data, c.size);
        expectAtDefault(p);
    }
}

TEST(Programs, OnlyFactorySlotsAndLoadedUserSlotsCanBeSelected)
{
    TestProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 31);
    EXPECT_EQ(p.getProgramName(0), "Default");

    struct ParameterCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++parameters; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
        {
            programs += d.programChanged;
        }
        int parameters = 0;
        int programs = 0;
    } host;
    p.addListener(&host);

    p.setCurrentProgram(3);
    EXPECT_EQ(p.getCurrentProgram(), 3);
    EXPECT_EQ(host.programs, 1);
    EXPECT_GT(host.parameters, 0) << "the host hears the values the program changed";

    for (int index : { 15, -1, 31 })
    {
        p.setCurrentProgram(index);
        EXPECT_EQ(p.getCurrentProgram(), 3) << index;
    }
    EXPECT_EQ(host.programs, 1);

    // A user preset saved in this session stays selectable after a project is opened.
    ASSERT_TRUE(p.getParamController().saveAsUserPreset(15, "Mine"));
    const juce::MemoryBlock old = oldEmptyChunk();
    p.setStateInformation(old.getData(), (int) old.getSize());
    p.setCurrentProgram(15);
    EXPECT_EQ(p.getCurrentProgram(), 15);
    EXPECT_EQ(p.getProgramName(15), "Mine");
    EXPECT_TRUE(p.getParamController().deleteCurrentUserPreset());
    p.removeListener(&host);
}

// A project saved on a preset opens in that preset, with the values as they were saved, while
// every other slot keeps what it was built with: picking "Default" from the host's menu then
// plays "Default", not the saved preset.
TEST(StateChunk, ReopenedStateKeepsItsSlotAndLeavesEveryOtherSlotAsBuilt)
{
    const int kSoftBells = 3;
    const int kUserSlot = 11;
    struct Case
    {
        const char* what;
        int slot;
        bool edited;
    };
    for (const Case c : { Case{ "factory preset", kSoftBells, false },
                          Case{ "factory preset edited", kSoftBells, true }, Case{ "user preset", kUserSlot, false },
                          Case{ "user preset edited", kUserSlot, true }, Case{ "Default edited", 0, true } })
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock chunk;
        std::vector<double> saved;
        bool savedModified = false;
        {
            TestProcessor p;
            if (c.slot == kUserSlot)
            {
                p.setCurrentProgram(kSoftBells);
                // A switch: its text in the settings file reads back exactly.
                p.setParameterFromEditor(orv::EqParam::highPassOn, 1.0f);
                ASSERT_TRUE(p.getParamController().saveAsUserPreset(kUserSlot, "Mine"));
            }
            p.setCurrentProgram(c.slot);
            ASSERT_EQ(p.getCurrentProgram(), c.slot);
            if (c.edited)
            {
                p.setParameterFromEditor(kGain1, 0.83f);
                p.setParameterFromEditor(orv::EqParam::outGainParam, 0.61f);
            }
            saved = valuesOf(p);
            savedModified = p.getParamController().presetModified;
            chunk = stateOf(p);
        }

        TestProcessor q;
        restore(q, chunk);
        auto& m = q.getParamManager();
        EXPECT_EQ(q.getCurrentProgram(), c.slot);
        EXPECT_EQ(m.currentPresetChanged.load(), true) << "the window shows the slot";
        EXPECT_EQ(valuesOf(q), saved);
        EXPECT_EQ(q.getParamController().presetModified.load(), savedModified);
        for (int i = 0; i < m.getNumParameters(); ++i)
            if ((m.getParameter(i).getFlags() & orv::ParamFlags::keptOnLoad) == 0)
            {
                EXPECT_EQ(m.getParameter(i).getDefault(), m.initialPresetSlots[(size_t) c.slot].defaultAt(i)) << i;
            }

        // Picking the slot that is current keeps what is playing; "Default" plays "Default".
        q.setCurrentProgram(c.slot);
        EXPECT_EQ(valuesOf(q), saved);
        q.setCurrentProgram(0);
        EXPECT_EQ(q.getCurrentProgram(), 0);
        if (c.slot != 0)
        {
            EXPECT_EQ(valuesOf(q), freshProgramValues(0));
            // Back in the slot it plays what the session played there: the values were the
            // slot's own when saved.
            q.setCurrentProgram(c.slot);
            EXPECT_EQ(valuesOf(q), saved);
        }
        // "Reset to Original State" brings back the slot's own preset.
        q.getParamController().revertToOriginalState();
        EXPECT_EQ(valuesOf(q), freshRevertedValues(c.slot));

        if (c.slot == kUserSlot)
        {
            q.setCurrentProgram(kUserSlot);
            EXPECT_TRUE(q.getParamController().deleteCurrentUserPreset());
        }
    }
}

// A state written before the chunk named its slot, kept as a host saved it: it opens as it
// always did, with every value in "Default".
TEST(StateChunk, StateSavedWithoutItsSlotOpensInDefaultAsBefore)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE(juce::File(ORV_TEST_DATA_DIR)
                    .getChildFile("state")
                    .getChildFile("soft-bells-edited-without-slot.chunk")
                    .loadFileAsData(chunk));
    const auto xml = xmlOf(chunk);
    ASSERT_NE(xml, nullptr);
    ASSERT_FALSE(xml->hasAttribute("_No_"));

    TestProcessor q;
    q.setCurrentProgram(5);
    restore(q, chunk);
    auto& m = q.getParamManager();
    EXPECT_EQ(q.getCurrentProgram(), 0);
    EXPECT_EQ(q.getProgramName(0), "Default");
    EXPECT_TRUE(m.abLinked);
    EXPECT_FALSE(m.bActive);
    const auto* logical = xml->getChildByName("logical");
    ASSERT_NE(logical, nullptr);
    for (int i = 0; i < m.getNumParameters(); ++i)
    {
        const auto& p = m.getParameter(i);
        EXPECT_EQ(p.getValue(), logical->getDoubleAttribute(p.getId())) << p.getId();
        EXPECT_EQ(p.getDefault(), m.presetSlots[0].defaultAt(i)) << p.getId();
    }
    EXPECT_EQ(m.getParameter(kGain1).valueToText(m.getParameter(kGain1).getValue()), "4.8");
    EXPECT_TRUE(q.getParamController().presetModified.load());
    for (int slot = 1; slot < (int) m.presetSlots.size(); ++slot)
        EXPECT_EQ(m.presetSlots[(size_t) slot].values, m.initialPresetSlots[(size_t) slot].values) << slot;
}

// The slot a chunk names may be gone or hold another preset when the project is opened
// elsewhere or later: a slot still known by its name takes the values, else they come back in
// "Default" as with older states, and no other slot changes.
TEST(StateChunk, SlotThatIsGoneOrRenamedFallsBackWithTheValues)
{
    const int kSoftBells = 3;
    juce::MemoryBlock chunk;
    std::vector<double> saved;
    {
        TestProcessor p;
        p.setCurrentProgram(kSoftBells);
        p.setParameterFromEditor(kGain1, 0.83f);
        saved = valuesOf(p);
        chunk = stateOf(p);
    }
    const auto original = xmlOf(chunk);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->getStringAttribute("_No_"), "4");
    EXPECT_EQ(original->getStringAttribute("_Name_"), "Soft Bells");

    struct Case
    {
        const char* what;
        const char* number;
        const char* name;
        int expectedSlot;
    };
    for (const Case c :
         { Case{ "as saved", "4", "Soft Bells", kSoftBells },
           Case{ "moved, found by its name", "7", "Soft Bells", kSoftBells },
           Case{ "out of range, found by its name", "5000", "Soft Bells", kSoftBells },
           Case{ "another preset's name now", "4", "Gone Preset", 0 }, Case{ "empty user slot", "1003", "Mine", 0 },
           Case{ "out of range", "99", "Nothing", 0 }, Case{ "negative", "-2", "", 0 },
           Case{ "not a number", "x", "Soft bells", 0 }, Case{ "Default", "1", "Default", 0 } })
    {
        SCOPED_TRACE(c.what);
        auto xml = std::make_unique<juce::XmlElement>(*original);
        xml->setAttribute("_No_", c.number);
        xml->setAttribute("_Name_", c.name);
        TestProcessor q;
        restore(q, chunkOf(*xml));
        auto& m = q.getParamManager();
        EXPECT_EQ(q.getCurrentProgram(), c.expectedSlot);
        EXPECT_EQ(valuesOf(q), saved);
        for (int slot = 0; slot < (int) m.presetSlots.size(); ++slot)
        {
            EXPECT_EQ(m.presetSlots[(size_t) slot].name, m.initialPresetSlots[(size_t) slot].name) << slot;
            EXPECT_EQ(m.presetSlots[(size_t) slot].values, m.initialPresetSlots[(size_t) slot].values) << slot;
        }
        if (c.expectedSlot != 0)
        {
            q.setCurrentProgram(0);
            EXPECT_EQ(valuesOf(q), freshProgramValues(0));
        }
        else
        {
            // The values were "Soft Bells"'s own, not "Default"'s: after a round trip "Default"
            // plays as built, unless the state was saved on "Default" itself.
            const bool savedOnDefault = juce::String(c.name) == "Default";
            q.setCurrentProgram(programNamed(q, "Boiler Plate"));
            q.setCurrentProgram(0);
            EXPECT_EQ(valuesOf(q), savedOnDefault ? saved : freshProgramValues(0));
        }
    }
}

namespace
{
// The chunk as an earlier build wrote it: the slot by number and name, but not whether its values
// were the slot's own, nor the identity of its user preset in the settings file.
juce::MemoryBlock asEarlierBuildWroteIt(const juce::MemoryBlock& chunk)
{
    auto xml = xmlOf(chunk);
    if (xml == nullptr)
        return {};
    xml->removeAttribute("_PresetId_");
    xml->removeAttribute("_Values_");
    xml->removeAttribute("_Changed_");
    return chunkOf(*xml);
}

// What a slot plays after the state is opened in a new instance and left for "Default" and back.
std::vector<double> valuesAfterARoundTrip(const juce::MemoryBlock& state, int slot)
{
    TestProcessor r;
    restore(r, state);
    r.setCurrentProgram(0);
    r.setCurrentProgram(slot);
    return valuesOf(r);
}

// What plays: the values, the slot and whether the preset box marks the slot as modified.
struct Played
{
    std::vector<double> values;
    int slot = 0;
    bool marked = false;

    explicit Played(TestProcessor& p)
        : values(valuesOf(p)), slot(p.getCurrentProgram()), marked(p.getParamManager().playsOtherThanCurrentPreset())
    {
    }
    bool operator==(const Played& other) const
    {
        return values == other.values && slot == other.slot && marked == other.marked;
    }
};

void PrintTo(const Played& played, std::ostream* out)
{
    *out << "slot " << played.slot << (played.marked ? " marked" : " unmarked") << ", Band 1 Gain "
         << played.values[(size_t) kGain1] << ", Output Gain " << played.values[(size_t) orv::EqParam::outGainParam];
}

// Everything of an instance a user or a host can reach: what plays (values, defaults, extras,
// the changed-since-restore marks and the restored values), the slot with its mark, the A and B
// states with their marks, every slot's record and the programs the host lists.
struct Whole
{
    explicit Whole(TestProcessor& p)
    {
        auto& m = p.getParamManager();
        for (int i = 0; i < m.getNumParameters(); ++i)
        {
            values.push_back(m.getParameter(i).getValue());
            defaults.push_back(m.getParameter(i).getDefault());
        }
        extras = m.currentExtras;
        restored = m.getRestoredState();
        marks = m.getChangedMarks();
        slot = m.currentPreset;
        chosen = m.presetChosen;
        marked = m.playsOtherThanCurrentPreset();
        bActive = m.bActive;
        abLinked = m.abLinked;
        stateA = m.stateA;
        stateB = m.stateB;
        changedA = m.changedA;
        changedB = m.changedB;
        slots = m.presetSlots;
        for (int i = 0; i < p.getNumPrograms(); ++i)
            programs.add(p.getProgramName(i));
    }

    std::vector<double> values, defaults;
    orv::ExtrasMap extras;
    orv::RestoredState restored;
    std::vector<bool> marks;
    int slot = 0;
    bool chosen = false, marked = false, bActive = false, abLinked = true;
    orv::PresetRecord stateA, stateB;
    std::vector<bool> changedA, changedB;
    std::vector<orv::PresetRecord> slots;
    juce::StringArray programs;
};

bool sameRecord(const orv::PresetRecord& a, const orv::PresetRecord& b)
{
    return a.holdsTheSameAs(b) && a.modified == b.modified;
}

// The parts in which two instances differ, by name; empty when they hold the same. `skipSlot`
// leaves one slot's record and program name out (one the settings file changed meanwhile).
std::string differences(const Whole& a, const Whole& b, int skipSlot = -1)
{
    std::string d;
    auto add = [&d](bool differs, const std::string& what) {
        if (differs)
            d += (d.empty() ? "" : ", ") + what;
    };
    add(a.values != b.values, "values");
    add(a.defaults != b.defaults, "defaults");
    add(a.extras != b.extras, "extras");
    add(a.restored.playing != b.restored.playing, "restored state playing");
    add(a.restored.playing && b.restored.playing && a.restored.values != b.restored.values, "restored values");
    // The changed-since-restore marks say something only while a restored state plays.
    const bool marksCount = a.restored.playing || b.restored.playing;
    add(marksCount && a.marks != b.marks, "changed marks");
    add(a.slot != b.slot, "slot");
    add(a.chosen != b.chosen, "slot chosen");
    add(a.marked != b.marked, "modified mark");
    add(a.bActive != b.bActive, "A/B live");
    add(a.abLinked != b.abLinked, "A/B linked");
    add(! sameRecord(a.stateA, b.stateA), "state A");
    add(! sameRecord(a.stateB, b.stateB), "state B");
    add(marksCount && a.changedA != b.changedA, "marks of A");
    add(marksCount && a.changedB != b.changedB, "marks of B");
    add(a.slots.size() != b.slots.size(), "slot count");
    for (size_t i = 0; i < a.slots.size() && i < b.slots.size(); ++i)
        add((int) i != skipSlot && ! sameRecord(a.slots[i], b.slots[i]), "slot " + std::to_string(i));
    add(a.programs.size() != b.programs.size(), "program count");
    for (int i = 0; i < a.programs.size() && i < b.programs.size(); ++i)
        add(i != skipSlot && a.programs[i] != b.programs[i], "program " + std::to_string(i) + " listed");
    return d;
}

// The states a host hands back, as saved on a factory preset (edited there: Band 1 Gain):
// values that were the slot's own, and values a restore had left in the slot (a host's preset
// loaded, then saved again as another), untouched or changed there since (Output Gain).
enum class Saved
{
    slotsOwnEdits,
    restoredState,
    restoredStateEditedSince,
    earlierBuild
};

juce::MemoryBlock savedState(int slot, Saved saved)
{
    TestProcessor p;
    p.setCurrentProgram(slot);
    p.setParameterFromEditor(kGain1, 0.83f);
    juce::MemoryBlock chunk = stateOf(p);
    if (saved == Saved::slotsOwnEdits)
        return chunk;
    chunk = asEarlierBuildWroteIt(chunk);
    if (saved == Saved::earlierBuild)
        return chunk;
    TestProcessor host;
    restore(host, chunk);
    if (saved == Saved::restoredStateEditedSince)
        host.setParameterFromEditor(orv::EqParam::outGainParam, 0.3f);
    return stateOf(host);
}
} // namespace

// A state comes back as it was when saved. Values that were their slot's own (edited in it) stay
// the slot's: another preset and then the slot bring them back, as they did in the session. A
// restored state not yet its slot's (a host's preset, a project saved while one played, any
// state of an earlier build) plays in the slot without becoming the slot's: coming back plays
// the slot's preset with only what was changed since the restore, then or now.
TEST(StateChunk, RestoredValuesStayTheSlotsOnlyWhereTheyWereWhenSaved)
{
    struct Case
    {
        const char* what;
        Saved saved;
        const char* savedOn;
        const char* pickedBetween;
        int editAfter; // 0: none, 1: in the window, 2: by the host (its controls, its automation)
    };
    for (const Case c : {
             Case{ "the slot's own edits", Saved::slotsOwnEdits, "FX: Stereo Smear", "Soft Bells", 0 },
             Case{ "the slot's own edits of Default", Saved::slotsOwnEdits, "Default", "Boiler Plate", 0 },
             Case{ "the slot's own edits, edited after the restore", Saved::slotsOwnEdits, "Soft Bells", "Boiler Plate",
                   1 },
             Case{ "a restored state", Saved::restoredState, "FX: Stereo Smear", "Soft Bells", 0 },
             Case{ "a restored state of Default", Saved::restoredState, "Default", "Boiler Plate", 0 },
             Case{ "a restored state changed before the save", Saved::restoredStateEditedSince, "FX: Stereo Smear",
                   "Soft Bells", 0 },
             Case{ "a restored state edited in the window", Saved::restoredState, "FX: Stereo Smear", "Boiler Plate",
                   1 },
             Case{ "a restored state edited by the host", Saved::restoredState, "FX: Stereo Smear", "Boiler Plate", 2 },
             Case{ "an earlier build's state", Saved::earlierBuild, "Soft Bells", "Boiler Plate", 0 },
         })
    {
        SCOPED_TRACE(c.what);
        TestProcessor q;
        const int slot = programNamed(q, c.savedOn);
        const juce::MemoryBlock chunk = savedState(slot, c.saved);
        std::vector<double> saved;
        {
            TestProcessor p;
            restore(p, chunk);
            saved = valuesOf(p);
        }
        // The state comes back where the host played something else (its program and its
        // controls, no step of the user's).
        q.setCurrentProgram(programNamed(q, "Soft Bells"));
        q.getParameters()[orv::EqParam::outGainParam]->setValue(0.7f);
        restore(q, chunk);
        EXPECT_EQ(q.getCurrentProgram(), slot);
        EXPECT_EQ(valuesOf(q), saved);
        EXPECT_TRUE(q.getParamManager().playsOtherThanCurrentPreset()) << "the window marks the slot";

        std::vector<double> expected = freshProgramValues(slot);
        if (c.saved == Saved::slotsOwnEdits)
            expected = saved;
        if (c.saved == Saved::restoredStateEditedSince)
            expected[(size_t) orv::EqParam::outGainParam] = saved[(size_t) orv::EqParam::outGainParam];
        if (c.editAfter != 0)
        {
            if (c.editAfter == 1)
                q.setParameterFromEditor(orv::EqParam::outGainParam, 0.2f);
            else
                q.getParameters()[orv::EqParam::outGainParam]->setValue(0.2f);
            expected[(size_t) orv::EqParam::outGainParam] =
                q.getParamManager().getParameter(orv::EqParam::outGainParam).getValue();
        }
        // Picked again while it plays, the slot keeps what plays.
        q.setCurrentProgram(slot);
        EXPECT_EQ(valuesOf(q)[(size_t) kGain1], saved[(size_t) kGain1]);

        q.setCurrentProgram(programNamed(q, c.pickedBetween));
        q.setCurrentProgram(slot);
        EXPECT_EQ(valuesOf(q), expected);
        EXPECT_EQ(q.getParamManager().playsOtherThanCurrentPreset(), expected != freshProgramValues(slot))
            << "what is not the preset is marked";

        // A project saved now and reopened plays the same, and behaves the same on a round trip.
        TestProcessor reopened;
        restore(reopened, stateOf(q));
        EXPECT_EQ(valuesOf(reopened), expected);
        reopened.setCurrentProgram(programNamed(reopened, c.pickedBetween));
        reopened.setCurrentProgram(slot);
        EXPECT_EQ(valuesOf(reopened), expected);
    }
}

// Undo after a pick brings back exactly what played before it, a restored state too (values,
// slot, mark), and that state goes on as it was: leaving it again keeps of it what it kept
// before. Redo makes the pick again.
TEST(StateChunk, UndoAfterAPickBringsBackWhatPlayed)
{
    const int kSoftBells = 3;
    struct Case
    {
        const char* what;
        Saved saved;
        int editAfter; // 0: none, 1: in the window, 2: by the host
        bool stepToNext;
    };
    for (const Case c : { Case{ "the slot's own edits", Saved::slotsOwnEdits, 0, false },
                          Case{ "the slot's own edits, next preset", Saved::slotsOwnEdits, 0, true },
                          Case{ "a restored state", Saved::restoredState, 0, false },
                          Case{ "a restored state changed before the save", Saved::restoredStateEditedSince, 0, false },
                          Case{ "an earlier build's state, edited in the window", Saved::earlierBuild, 1, false },
                          Case{ "an earlier build's state, edited by the host", Saved::earlierBuild, 2, true } })
    {
        SCOPED_TRACE(c.what);
        TestProcessor q;
        restore(q, savedState(kSoftBells, c.saved));
        if (c.editAfter == 1)
            q.setParameterFromEditor(orv::EqParam::outGainParam, 0.2f);
        else if (c.editAfter == 2)
            q.getParameters()[orv::EqParam::outGainParam]->setValue(0.2f);
        const Played before(q);
        // The slot after a round trip through another preset, the undo left out.
        const std::vector<double> roundTrip = valuesAfterARoundTrip(stateOf(q), kSoftBells);

        auto& controller = q.getParamController();
        if (c.stepToNext)
            ASSERT_TRUE(controller.selectNextPreset());
        else
            q.setCurrentProgram(programNamed(q, "Boiler Plate"));
        const Played picked(q);
        ASSERT_NE(picked.slot, kSoftBells);

        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(controller.undo());
            EXPECT_EQ(Played(q), before);
            ASSERT_TRUE(controller.redo());
            EXPECT_EQ(Played(q), picked);
        }
        ASSERT_TRUE(controller.undo());
        q.setCurrentProgram(0);
        q.setCurrentProgram(kSoftBells);
        EXPECT_EQ(valuesOf(q), roundTrip);
    }
}

namespace
{
// Where a state comes back: into an instance opened with it (a project; the instance's own state
// in a new instance, as the framework's LV2 hosting does on every preparation and some hosts on
// a change of rate; a host's preset before anything was heard or done), or over what the user
// hears (a plug-in that played, touched only through the host; the user's work in a new
// instance, or in one opened from a project).
enum class Into
{
    projectOpen,
    projectOpenAfterALatencyBlock,
    ownStateInNewInstance,
    hostPresetBeforeAnyAction,
    hostPresetAfterPlaying,
    hostPresetAfterActions,
    hostPresetAfterReopenAndActions
};

bool isOpening(Into into)
{
    return into == Into::projectOpen || into == Into::projectOpenAfterALatencyBlock
           || into == Into::ownStateInNewInstance || into == Into::hostPresetBeforeAnyAction;
}

// Plays `blocks` blocks of `size` frames of silence at `rate`.
void play(TestProcessor& p, int blocks, int size, double rate = 44100.0)
{
    p.prepareToPlay(rate, size);
    juce::AudioBuffer<float> buffer(2, size);
    buffer.clear();
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
        p.processBlock(buffer, midi);
}

// What the host or the user did before the restore, and what the state holds: edits, or a pick.
void actBefore(TestProcessor& p, Into into, bool edits, int savedSlot)
{
    const int kGain2 = bandIndex(2, orv::EqParam::bandGain);
    auto& controller = p.getParamController();
    switch (into)
    {
        case Into::projectOpen:
            // Ardour opening a session: its last preset from the program, then its controls.
            p.setCurrentProgram(savedSlot);
            p.getParameters()[kGain2]->setValue(0.6f);
            break;
        case Into::projectOpenAfterALatencyBlock:
            // Ardour opening a session with the LV2: one block of its largest size to read the
            // latency, then its last preset and its controls.
            play(p, 1, 8192);
            p.setCurrentProgram(savedSlot);
            p.getParameters()[kGain2]->setValue(0.6f);
            break;
        case Into::ownStateInNewInstance: p.prepareToPlay(44100.0, 64); break;
        case Into::hostPresetAfterPlaying:
            // A plug-in inserted and listened to for a while (1.5 s), then the host's preset.
            play(p, 1034, 64);
            [[fallthrough]];
        case Into::hostPresetBeforeAnyAction:
            // The host's menu and its own controls.
            if (edits)
                p.getParameters()[kGain2]->setValue(0.6f);
            else
                p.setCurrentProgram(programNamed(p, "Boiler Plate"));
            break;
        case Into::hostPresetAfterReopenAndActions:
            restore(p, savedState(programNamed(p, "Soft Bells"), Saved::restoredState));
            if (edits)
                p.setParameterFromEditor(kGain2, 0.62f);
            else
                controller.selectPreset(programNamed(p, "Boiler Plate"));
            break;
        case Into::hostPresetAfterActions:
            // Each edit follows a pick, so no two merge into one step whatever the clock says.
            controller.selectPreset(programNamed(p, "Soft Bells"));
            if (edits)
            {
                p.setParameterFromEditor(kGain2, 0.62f);
                controller.selectPreset(programNamed(p, "Boiler Plate"));
                p.setParameterFromEditor(kGain2, 0.41f);
            }
            break;
    }
}

// A and B unlinked and apart: B copied from A, made live and edited (Band 3 Gain), so what A
// holds plays only after a switch.
void unlinkAB(TestProcessor& p)
{
    auto& controller = p.getParamController();
    controller.copyAToB();
    controller.switchToB();
    p.setParameterFromEditor(bandIndex(3, orv::EqParam::bandGain), 0.7f);
}

// Both instances switch to the state that does not play and compare all they hold; then back.
void expectTheOtherABStateAlike(TestProcessor& q, TestProcessor& twin, int skipSlot = -1)
{
    for (TestProcessor* p : { &q, &twin })
    {
        if (p->getParamManager().bActive)
            p->getParamController().switchToA();
        else
            p->getParamController().switchToB();
    }
    EXPECT_EQ(differences(Whole(q), Whole(twin), skipSlot), "") << "after switching to the other state";
    ASSERT_TRUE(q.getParamController().undo());
    ASSERT_TRUE(twin.getParamController().undo());
}

// The same work in a twin, then in q, each on the settings file as both listed it when built.
// Sharing the file as it is, q would find the twin's writes (its overwrite of a preset, the number
// its "Save As New" took) and start from other than the twin did.
void eachOnTheFileAsBothListedIt(TestProcessor& twin, TestProcessor& q, const std::function<void(TestProcessor&)>& work)
{
    const juce::File settings(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName));
    juce::MemoryBlock listed;
    ASSERT_TRUE(settings.loadFileAsData(listed));
    work(twin);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(settings.replaceWithData(listed.getData(), listed.getSize()));
    work(q);
}
} // namespace

// A state restored before anything of the user's comes back as saved, its slot's own edits kept,
// with no undo step. Restored over the user's work it is one undo step: undo brings back exactly
// what played and what the slots held, redo the state again, and the steps before it undo as if
// it had never come; its values are never the slot's, so the slot picked again from the host's
// menu plays as built.
TEST(StateChunk, RestoreComesBackAsSavedOrAsOneUndoStep)
{
    for (const Into into : { Into::projectOpen, Into::projectOpenAfterALatencyBlock, Into::ownStateInNewInstance,
                             Into::hostPresetBeforeAnyAction, Into::hostPresetAfterPlaying,
                             Into::hostPresetAfterActions, Into::hostPresetAfterReopenAndActions })
        for (const bool edits : { true, false })
            for (const bool ab : { false, true })
            {
                // A and B in use are the user's steps: an instance is no longer opened then.
                if (ab && isOpening(into))
                    continue;
                SCOPED_TRACE(std::to_string((int) into) + (edits ? " edits" : " a pick")
                             + (ab ? ", A/B unlinked" : ""));
                TestProcessor q;
                const int slot = programNamed(q, "FX: Stereo Smear");
                juce::MemoryBlock chunk;
                std::vector<double> saved;
                {
                    TestProcessor p;
                    p.setCurrentProgram(slot);
                    if (edits)
                        p.setParameterFromEditor(kGain1, 0.83f);
                    saved = valuesOf(p);
                    chunk = stateOf(p);
                }
                const std::vector<double> asBuilt = freshProgramValues(slot);
                ASSERT_EQ(saved == asBuilt, ! edits);

                // The same instance without the restore: what undo must come back to.
                TestProcessor twin;
                actBefore(q, into, edits, slot);
                actBefore(twin, into, edits, slot);
                if (ab)
                {
                    unlinkAB(q);
                    unlinkAB(twin);
                }
                const Played before(q);
                ASSERT_EQ(before, Played(twin));
                ASSERT_EQ(differences(Whole(q), Whole(twin)), "");

                restore(q, chunk);
                const Played loaded(q);
                const Whole loadedWhole(q);
                EXPECT_EQ(loaded.values, saved);
                EXPECT_EQ(loaded.slot, slot);
                EXPECT_EQ(loaded.marked, edits);

                auto& controller = q.getParamController();
                if (isOpening(into))
                {
                    EXPECT_EQ(controller.getHistory().getUndoCount(), 0);
                    EXPECT_EQ(controller.getHistory().getRedoCount(), 0);
                    EXPECT_FALSE(controller.undo());
                    // All of it as in an instance opened with the state and nothing else.
                    TestProcessor opened;
                    restore(opened, chunk);
                    EXPECT_EQ(differences(Whole(q), Whole(opened)), "");
                    // Its slot's own edits stay the slot's.
                    q.setCurrentProgram(programNamed(q, "Boiler Plate"));
                    q.setCurrentProgram(slot);
                    EXPECT_EQ(valuesOf(q), saved);
                    continue;
                }

                ASSERT_TRUE(controller.undo());
                EXPECT_EQ(Played(q), before);
                EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "undone";
                ASSERT_TRUE(controller.redo());
                EXPECT_EQ(Played(q), loaded);
                EXPECT_EQ(differences(Whole(q), loadedWhole), "") << "redone";
                EXPECT_FALSE(controller.redo());
                ASSERT_TRUE(controller.undo());
                EXPECT_EQ(Played(q), before);
                EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "undone again";
                expectTheOtherABStateAlike(q, twin);

                // What the slots held before comes back too: the edits left in "Soft Bells".
                const int kSoftBells = programNamed(q, "Soft Bells");
                q.setCurrentProgram(kSoftBells);
                twin.setCurrentProgram(kSoftBells);
                EXPECT_EQ(Played(q), Played(twin));
                // Every earlier step undoes as it does where no restore came.
                while (twin.getParamController().undo())
                {
                    ASSERT_TRUE(controller.undo());
                    EXPECT_EQ(Played(q), Played(twin));
                    EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "an earlier step undone";
                }
                EXPECT_FALSE(controller.undo());

                // Loaded again, then another preset and the slot from the host's menu: as built.
                actBefore(q, into, edits, slot);
                restore(q, chunk);
                EXPECT_EQ(valuesOf(q), saved);
                q.setCurrentProgram(programNamed(q, "Boiler Plate"));
                q.setCurrentProgram(slot);
                EXPECT_EQ(Played(q).values, asBuilt);
                EXPECT_FALSE(Played(q).marked);
                // An edit left in another preset before the load is still that preset's.
                if (into == Into::hostPresetAfterActions && edits)
                {
                    q.setCurrentProgram(kSoftBells);
                    const auto& gain2 = q.getParamManager().getParameter(bandIndex(2, orv::EqParam::bandGain));
                    EXPECT_EQ(gain2.getNormalisedValue(), 0.62f);
                }
            }
}

namespace
{
// The user's presets as the settings file holds them: what a new instance lists and plays.
struct FileView
{
    explicit FileView(TestProcessor& p)
    {
        auto& m = p.getParamManager();
        for (int slot = m.factoryPresetCount; slot < (int) m.presetSlots.size(); ++slot)
            if (m.presetSlots[(size_t) slot].loaded)
                presets.emplace_back(m.presetSlots[(size_t) slot].name, m.presetSlots[(size_t) slot].values);
    }
    bool operator==(const FileView& other) const { return presets == other.presets; }
    std::vector<std::pair<juce::String, std::vector<double>>> presets;
};

void PrintTo(const FileView& view, std::ostream* out)
{
    for (const auto& [name, values] : view.presets)
        *out << "\"" << name << "\" ";
}

// The edits and A/B use made before a host's preset, the same in an instance and its twin.
void workBeforeALoad(TestProcessor& p)
{
    p.getParamController().selectPreset(programNamed(p, "Soft Bells"));
    p.setParameterFromEditor(bandIndex(2, orv::EqParam::bandGain), 0.6f);
    unlinkAB(p);
}

void deleteUserPresetNamed(const juce::String& name)
{
    TestProcessor p;
    for (int slot = p.getParamManager().factoryPresetCount; slot < p.getNumPrograms(); ++slot)
        if (p.getParamManager().presetSlots[(size_t) slot].loaded && p.getProgramName(slot) == name)
        {
            p.getParamController().selectPreset(slot);
            EXPECT_TRUE(p.getParamController().deleteCurrentUserPreset()) << name;
        }
}
} // namespace

// Undo of a host's preset gives back what the load replaced in memory and leaves what the
// settings file holds as it is then: a user preset saved, overwritten, renamed or deleted after
// the load stays so, in the list and in the slot, and its name stays taken. A rename stays also
// where a step made before it (a reset of the preset) is undone.
TEST(StateChunk, UndoOfALoadLeavesTheUsersPresetsAsTheSettingsFileHoldsThem)
{
    enum class After
    {
        savedNew,
        overwritten,
        renamed,
        resetThenRenamed,
        deleted
    };
    for (const After after :
         { After::savedNew, After::overwritten, After::renamed, After::resetThenRenamed, After::deleted })
    {
        SCOPED_TRACE((int) after);
        // The host's preset: saved on a factory preset, or on the user preset "Theirs", which the
        // load then makes current.
        int theirs = -1;
        juce::MemoryBlock hostPreset;
        {
            TestProcessor p;
            int savedOn = programNamed(p, "FX: Stereo Smear");
            if (after != After::savedNew)
            {
                theirs = p.getParamManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName);
                ASSERT_GE(theirs, 0);
                ASSERT_TRUE(p.getParamController().saveAsUserPreset(theirs, "Theirs"));
                savedOn = theirs;
            }
            hostPreset = savedState(savedOn, Saved::slotsOwnEdits);
        }

        TestProcessor q, twin;
        workBeforeALoad(q);
        workBeforeALoad(twin);
        auto& controller = q.getParamController();
        const int stepsBefore = controller.getHistory().getUndoCount();
        restore(q, hostPreset);
        q.setParameterFromEditor(kGain1, 0.2f);

        int changedSlot = theirs;
        switch (after)
        {
            case After::savedNew:
                changedSlot = q.getParamManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName);
                ASSERT_TRUE(controller.saveAsUserPreset(changedSlot, "Mine"));
                break;
            case After::overwritten:
                ASSERT_EQ(q.getCurrentProgram(), theirs);
                ASSERT_EQ(controller.overwriteCurrentUserPreset("Theirs").result,
                          orv::ParamController::OverwriteOutcome::saved);
                break;
            case After::resetThenRenamed:
                controller.revertToOriginalState();
                q.setParameterFromEditor(kGain1, 0.3f);
                [[fallthrough]];
            case After::renamed:
                ASSERT_EQ(q.getCurrentProgram(), theirs);
                ASSERT_EQ(controller.overwriteCurrentUserPreset("Mine").result,
                          orv::ParamController::OverwriteOutcome::savedAndRenamed);
                break;
            case After::deleted:
                ASSERT_EQ(q.getCurrentProgram(), theirs);
                ASSERT_TRUE(controller.deleteCurrentUserPreset());
                break;
        }

        while (controller.getHistory().getUndoCount() > stepsBefore)
            ASSERT_TRUE(controller.undo());
        ASSERT_GT(controller.getHistory().getRedoCount(), 0);

        // What a new instance reads from the file is what this one lists and holds.
        TestProcessor fresh;
        EXPECT_EQ(FileView(q), FileView(fresh));
        if (after != After::overwritten && after != After::deleted)
        {
            EXPECT_TRUE(controller.presetNameExists("Mine", true));
            EXPECT_EQ(q.getProgramName(changedSlot), "Mine");
        }
        // Everything else as in the twin that never had the load.
        EXPECT_EQ(differences(Whole(q), Whole(twin), changedSlot), "");
        expectTheOtherABStateAlike(q, twin, changedSlot);

        deleteUserPresetNamed("Mine");
        deleteUserPresetNamed("Theirs");
    }
}

// Deleting the user preset that played before a host's preset was loaded keeps the load's undo
// step, the only holder of what the load replaced: undone, it gives back the A and B states and
// the other slots as a twin holds them that deleted the preset with no load between, and every
// step before it undoes as it does in the twin.
TEST(StateChunk, DeletingThePresetThatPlayedBeforeALoadKeepsTheLoadsStep)
{
    int theirs = -1;
    juce::MemoryBlock hostPreset;
    {
        TestProcessor p;
        theirs = p.getParamManager().findFreeUserSlot(orv::OrvanelAudioProcessor::kSettingsFileName);
        ASSERT_GE(theirs, 0);
        p.setParameterFromEditor(kGain1, 0.4f);
        ASSERT_TRUE(p.getParamController().saveAsUserPreset(theirs, "Theirs"));
        hostPreset = savedState(programNamed(p, "FX: Stereo Smear"), Saved::slotsOwnEdits);
    }

    TestProcessor q, twin;
    for (TestProcessor* p : { &q, &twin })
    {
        workBeforeALoad(*p);
        p->getParamController().selectPreset(theirs);
    }
    auto& controller = q.getParamController();
    const int stepsBefore = controller.getHistory().getUndoCount();
    restore(q, hostPreset);
    ASSERT_EQ(controller.getHistory().getUndoCount(), stepsBefore + 1) << "loaded over the user's work";
    for (TestProcessor* p : { &q, &twin })
    {
        p->getParamController().selectPreset(theirs);
        ASSERT_TRUE(p->getParamController().deleteCurrentUserPreset());
    }

    ASSERT_TRUE(controller.undo());
    EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "the load undone";
    expectTheOtherABStateAlike(q, twin);
    while (twin.getParamController().undo())
    {
        ASSERT_TRUE(controller.undo());
        EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "an earlier step undone";
    }
    EXPECT_FALSE(controller.undo());
    deleteUserPresetNamed("Theirs");
}

// Instances share the settings file and learn of each other's presets only through it: a name
// another instance saved is taken, for a new preset and for a rename, also where a host's preset
// was loaded first. A new instance then lists the name once.
TEST(StateChunk, TwoInstancesNeverSaveTwoPresetsOfOneName)
{
    using Outcome = orv::ParamController::OverwriteOutcome;
    const juce::String fileName = orv::OrvanelAudioProcessor::kSettingsFileName;
    for (const bool loadFirst : { false, true })
    {
        SCOPED_TRACE(loadFirst ? "a host's preset loaded first" : "no load");
        TestProcessor x;
        auto& controller = x.getParamController();
        if (loadFirst)
        {
            play(x, 1, 66150);
            restore(x, savedState(programNamed(x, "Soft Bells"), Saved::slotsOwnEdits));
        }
        const int mine = x.getParamManager().findFreeUserSlot(fileName);
        ASSERT_GE(mine, 0);
        ASSERT_TRUE(controller.saveAsUserPreset(mine, "Mine"));
        EXPECT_FALSE(controller.presetNameExists("Shared", true));
        int shared = -1;
        {
            TestProcessor y;
            shared = y.getParamManager().findFreeUserSlot(fileName);
            ASSERT_GE(shared, 0);
            ASSERT_TRUE(y.getParamController().saveAsUserPreset(shared, "Shared"));
        }

        EXPECT_TRUE(controller.presetNameExists("shared", true));
        const int free = x.getParamManager().findFreeUserSlot(fileName);
        ASSERT_GE(free, 0);
        EXPECT_FALSE(controller.saveAsUserPreset(free, "Shared"));
        ASSERT_EQ(x.getCurrentProgram(), mine);
        EXPECT_EQ(controller.overwriteCurrentUserPreset("SHARED").result, Outcome::refused);
        EXPECT_EQ(x.getProgramName(mine), "Mine");
        // A host's preset loaded now reads the file the other instance wrote: its preset is on
        // offer here too.
        play(x, 1, 66150);
        restore(x, savedState(programNamed(x, "Boiler Plate"), Saved::slotsOwnEdits));
        EXPECT_EQ(x.getProgramName(shared), "Shared");

        TestProcessor fresh;
        int listed = 0;
        for (int slot = 0; slot < fresh.getNumPrograms(); ++slot)
            if (fresh.getProgramName(slot).equalsIgnoreCase("Shared"))
                ++listed;
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(fresh.getProgramName(mine), "Mine");

        deleteUserPresetNamed("Shared");
        deleteUserPresetNamed("SHARED");
        deleteUserPresetNamed("Mine");
    }
}

namespace
{
// Where the instance stands before its A/B work: played for a while with nothing restored, opened
// with a project this build saved, or given a host's preset over what it played.
enum class Before
{
    playedOnly,
    openedWithAProject,
    hostPresetOverWork
};

// A/B work: B apart from A and edited, A playing or B; B only switched to (still linked); B's
// values copied back onto A.
enum class ABWorkDone
{
    bEditedThenBackToA,
    bEditedAndPlaying,
    switchedToB,
    bCopiedOntoA
};

// The block `stands` leaves as the one last restored (empty when none is).
juce::MemoryBlock stand(TestProcessor& p, Before stands)
{
    juce::MemoryBlock restored;
    if (stands == Before::openedWithAProject)
        restored = savedState(programNamed(p, "Soft Bells"), Saved::slotsOwnEdits);
    else
        play(p, 1, 66150);
    if (stands == Before::hostPresetOverWork)
        restored = savedState(programNamed(p, "FX: Stereo Smear"), Saved::slotsOwnEdits);
    if (! restored.isEmpty())
        restore(p, restored);
    return restored;
}

void doABWork(TestProcessor& p, ABWorkDone work)
{
    auto& controller = p.getParamController();
    if (work == ABWorkDone::switchedToB)
    {
        controller.switchToB();
        return;
    }
    unlinkAB(p);
    if (work != ABWorkDone::bEditedAndPlaying)
        controller.switchToA();
    if (work == ABWorkDone::bCopiedOntoA)
        controller.copyBToA();
}

std::string describe(Before stands, ABWorkDone work)
{
    static const char* const stands_[] = { "played only", "opened with a project", "a host's preset over work" };
    static const char* const works[] = { "B edited, back to A", "B edited and playing", "B switched to",
                                         "B copied onto A" };
    return std::string(stands_[(int) stands]) + ", " + works[(int) work];
}
} // namespace

// A state holds what plays, not the A/B states. A host that reads the state, after any A/B work,
// and hands it straight back (also again and again) changes nothing and makes no step: the
// instance holds all a twin holds that never saw the round trip, both A/B states and the history.
TEST(StateChunk, ARoundTripAfterABWorkChangesNothing)
{
    for (const Before stands : { Before::playedOnly, Before::openedWithAProject, Before::hostPresetOverWork })
        for (const ABWorkDone work : { ABWorkDone::bEditedThenBackToA, ABWorkDone::bEditedAndPlaying,
                                       ABWorkDone::switchedToB, ABWorkDone::bCopiedOntoA })
        {
            SCOPED_TRACE(describe(stands, work));
            TestProcessor q, twin;
            for (TestProcessor* p : { &q, &twin })
            {
                stand(*p, stands);
                doABWork(*p, work);
            }
            const auto& history = q.getParamController().getHistory();
            const auto& twinHistory = twin.getParamController().getHistory();
            for (int trip = 0; trip < 2; ++trip)
            {
                restore(q, stateOf(q));
                EXPECT_EQ(history.getUndoCount(), twinHistory.getUndoCount()) << "trip " << trip;
                EXPECT_EQ(history.getRedoCount(), 0);
                EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "trip " << trip;
            }
            expectTheOtherABStateAlike(q, twin);
            // The steps before it undo as in the twin.
            while (twin.getParamController().undo())
            {
                ASSERT_TRUE(q.getParamController().undo());
                EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "a step undone";
            }
            EXPECT_FALSE(q.getParamController().undo());
        }
}

// A/B work is work all the same: the state last restored (a host's preset, or the project the
// instance opened with), handed again after it, is loaded over it with one undo step that gives
// the A/B states back, as in a twin that was never handed it, whatever the host read between;
// handed again with nothing done since, it changes nothing.
TEST(StateChunk, TheSameHostPresetAfterABWorkIsALoad)
{
    for (const Before stands : { Before::openedWithAProject, Before::hostPresetOverWork })
        for (const ABWorkDone work : { ABWorkDone::bEditedThenBackToA, ABWorkDone::bEditedAndPlaying,
                                       ABWorkDone::switchedToB, ABWorkDone::bCopiedOntoA })
        {
            SCOPED_TRACE(describe(stands, work));
            TestProcessor q, twin;
            juce::MemoryBlock restored;
            for (TestProcessor* p : { &q, &twin })
                restored = stand(*p, stands);
            auto& controller = q.getParamController();
            const int steps = controller.getHistory().getUndoCount();
            restore(q, restored);
            EXPECT_EQ(controller.getHistory().getUndoCount(), steps) << "handed again with nothing done";
            EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "handed again with nothing done";

            // A host that read the state before the work hands back no round trip after it; nor
            // does one that reads it after the work (an autosave), and then hands the preset.
            stateOf(q);
            for (TestProcessor* p : { &q, &twin })
                doABWork(*p, work);
            stateOf(q);
            const int stepsWorked = controller.getHistory().getUndoCount();
            restore(q, restored);
            EXPECT_EQ(controller.getHistory().getUndoCount(), stepsWorked + 1);
            EXPECT_TRUE(q.getParamManager().abLinked);
            ASSERT_TRUE(controller.undo());
            EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "undone";
            expectTheOtherABStateAlike(q, twin);
        }
}

namespace
{
int envInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

enum class HostStep
{
    play,
    hostPick,
    pick,
    edit,
    copyAToB,
    copyBToA,
    toA,
    toB,
    hostPreset,
    read,
    restoreRead,
    restoreLastAgain,
    undo,
    redo,
    count
};

const char* hostStepName(HostStep s)
{
    static const char* const names[] = { "play", "hostPick",   "pick", "edit",        "A>B",   "B>A",  "A",
                                         "B",    "hostPreset", "read", "restoreRead", "again", "undo", "redo" };
    return names[(int) s];
}
} // namespace

// Seeded walks of what a host and a user do to an instance: audio played, the host's program
// picks and the user's, edits, A/B work, a host's presets (saved by this build and by an earlier
// one), the host reading the state and handing back a block it read earlier or the one it
// restored last, the user's undo and redo. The instance also reads its state after every step,
// as a host's autosave or its own undo snapshots would; a twin takes the same steps without those
// reads and must hold the same after every step, its history too, and read the same bytes.
// ORV_STATE_WALKS, ORV_STATE_WALK_STEPS and ORV_STATE_WALK_SEED run more or other walks;
// ORV_STATE_WALK_ONLY replays the one a failure names.
TEST(StateChunk, AHostsReadsOfTheStateChangeNothing)
{
    const int walks = envInt("ORV_STATE_WALKS", 50);
    const int steps = envInt("ORV_STATE_WALK_STEPS", 30);
    const int seed = envInt("ORV_STATE_WALK_SEED", 7);
    const int only = envInt("ORV_STATE_WALK_ONLY", -1);
    const int editable[] = { kGain1, kFreq2, bandIndex(3, orv::EqParam::bandGain), orv::EqParam::outGainParam };
    // Host's presets saved elsewhere: on a factory preset with an edit, as a restored state edited
    // since, and as an earlier build wrote one.
    const juce::MemoryBlock presets[] = { savedState(3, Saved::slotsOwnEdits),
                                          savedState(5, Saved::restoredStateEditedSince),
                                          savedState(4, Saved::earlierBuild) };
    int broken = 0;
    for (int walk = only >= 0 ? only : 0; walk < (only >= 0 ? only + 1 : walks); ++walk)
    {
        TestProcessor q, twin;
        // What each read in the steps both took, and the block each was handed last.
        std::vector<juce::MemoryBlock> readByQ, readByTwin;
        juce::MemoryBlock lastGivenQ, lastGivenTwin;
        std::mt19937 random((unsigned) seed * 1000003u + (unsigned) walk);
        std::string trail;
        for (int step = 0; step < steps; ++step)
        {
            const auto what = (HostStep) (random() % (unsigned) HostStep::count);
            const unsigned draw = (unsigned) random();
            const int index = editable[draw % std::size(editable)];
            const float value = (float) (draw % 101) / 100.0f;
            trail += std::string(" ") + hostStepName(what);
            bool results[2] = {};
            for (TestProcessor* p : { &q, &twin })
            {
                const bool isQ = p == &q;
                auto& reads = isQ ? readByQ : readByTwin;
                auto& lastGiven = isQ ? lastGivenQ : lastGivenTwin;
                auto& c = p->getParamController();
                bool result = true;
                switch (what)
                {
                    case HostStep::play: play(*p, 1, 66150); break;
                    case HostStep::hostPick: p->setCurrentProgram((int) (draw % 11)); break;
                    case HostStep::pick: c.selectPreset((int) (draw % 11)); break;
                    case HostStep::edit:
                        // A drag on a control: one step whatever time passed since the last edit
                        // (edits of one value within a second are one step, and the two
                        // instances take their steps at other times).
                        c.beginGesture(index);
                        p->setParameterFromEditor(index, value);
                        c.endGesture(index);
                        break;
                    case HostStep::copyAToB: c.copyAToB(); break;
                    case HostStep::copyBToA: c.copyBToA(); break;
                    case HostStep::toA: c.switchToA(); break;
                    case HostStep::toB: c.switchToB(); break;
                    case HostStep::hostPreset:
                        lastGiven = presets[draw % std::size(presets)];
                        restore(*p, lastGiven);
                        break;
                    case HostStep::read: reads.push_back(stateOf(*p)); break;
                    case HostStep::restoreRead:
                        result = ! reads.empty();
                        if (result)
                        {
                            lastGiven = reads[draw % reads.size()];
                            restore(*p, lastGiven);
                        }
                        break;
                    case HostStep::restoreLastAgain:
                        result = ! lastGiven.isEmpty();
                        if (result)
                            restore(*p, lastGiven);
                        break;
                    case HostStep::undo: result = c.undo(); break;
                    case HostStep::redo: result = c.redo(); break;
                    case HostStep::count: break;
                }
                results[isQ ? 0 : 1] = result;
                // The host's autosave, or its own undo snapshot: the twin never reads.
                if (isQ)
                    stateOf(q);
            }
            trail += results[0] ? "" : "(none)";
            std::string d = differences(Whole(q), Whole(twin));
            const auto& h = q.getParamController().getHistory();
            const auto& th = twin.getParamController().getHistory();
            if (results[0] != results[1])
                d += "the twin's step went otherwise";
            if (h.getUndoCount() != th.getUndoCount() || h.getRedoCount() != th.getRedoCount())
                d += (d.empty() ? "" : ", ") + std::string("history");
            if (what == HostStep::read
                && ! readByQ.back().matches(readByTwin.back().getData(), readByTwin.back().getSize()))
                d += (d.empty() ? "" : ", ") + std::string("the block read");
            if (! d.empty())
            {
                ++broken;
                ADD_FAILURE() << "seed " << seed << " walk " << walk << " (ORV_STATE_WALK_SEED=" << seed
                              << " ORV_STATE_WALK_ONLY=" << walk << "), steps" << trail << ": " << d;
                break;
            }
        }
    }
    EXPECT_EQ(broken, 0) << "walks broken of " << (only >= 0 ? 1 : walks);
}

// A save the settings file refuses (a folder stands where the file goes, which fails for root
// too) changes nothing: what plays, both A/B states with their marks and every slot, as in a
// twin that never tried.
TEST(StateChunk, AFailedSaveGivesBackAllItTouched)
{
    const juce::File settings(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName));
    const juce::File aside = settings.getSiblingFile(settings.getFileName() + ".aside");
    TestProcessor q, twin;
    workBeforeALoad(q);
    workBeforeALoad(twin);
    ASSERT_EQ(differences(Whole(q), Whole(twin)), "");

    const bool hadFile = settings.existsAsFile();
    if (hadFile)
    {
        ASSERT_TRUE(settings.moveFileTo(aside));
    }
    ASSERT_TRUE(settings.createDirectory());
    const int freeSlot = q.getParamManager().factoryPresetCount + 3;
    EXPECT_FALSE(q.getParamController().saveAsUserPreset(freeSlot, "Mine"));
    EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "after a failed save as a user preset";
    EXPECT_FALSE(q.getParamController().saveAsDefaultPreset());
    EXPECT_EQ(differences(Whole(q), Whole(twin)), "") << "after a failed save as the default";
    expectTheOtherABStateAlike(q, twin);

    EXPECT_TRUE(settings.deleteRecursively());
    if (hadFile)
    {
        EXPECT_TRUE(aside.moveFileTo(settings));
    }
}

// "Heard" is a second of time, whatever rates the instance played at: played at one rate and
// prepared at another, a host's preset is loaded over what the user heard (one undo step, the
// slot's own values kept), and a host preset before that second is the state the instance opens
// with. The second is counted to the frame.
TEST(StateChunk, ASecondHeardIsTimeWhateverTheRates)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, int>> played; // rate, frames
        double preparedLast;
        bool heard;
        int blockSize = 0; // 0: all frames of a rate in one block
    };
    for (const Case& c :
         { Case{ "1.5 s at 44.1 kHz, then 192 kHz", { { 44100.0, 66150 } }, 192000.0, true },
           Case{ "3 s at 44.1 kHz, then 192 kHz", { { 44100.0, 132300 } }, 192000.0, true },
           Case{ "0.5 s at 44.1 kHz and 0.5 s at 192 kHz", { { 44100.0, 22050 }, { 192000.0, 96000 } }, 48000.0, true },
           Case{ "0.5 s at 192 kHz and a frame short of 0.5 s at 44.1 kHz",
                 { { 192000.0, 96000 }, { 44100.0, 22049 } },
                 44100.0,
                 false },
           Case{ "a second at 44.1 kHz", { { 44100.0, 44100 } }, 44100.0, true },
           Case{ "a frame short of a second at 44.1 kHz", { { 44100.0, 44099 } }, 44100.0, false },
           Case{ "1.5 s at 192 kHz, then 44.1 kHz", { { 192000.0, 288000 } }, 44100.0, true },
           // Blocks of one frame: a block's time is no whole number of nanoseconds.
           Case{ "a second at 384 kHz in blocks of 1", { { 384000.0, 384000 } }, 384000.0, true, 1 },
           Case{ "a frame short of a second at 96 kHz in blocks of 1", { { 96000.0, 95999 } }, 96000.0, false, 1 } })
    {
        SCOPED_TRACE(c.what);
        TestProcessor q;
        const int slot = programNamed(q, "FX: Stereo Smear");
        const juce::MemoryBlock hostPreset = savedState(slot, Saved::slotsOwnEdits);
        for (const auto& [rate, frames] : c.played)
            if (c.blockSize > 0)
                play(q, frames / c.blockSize, c.blockSize, rate);
            else
                play(q, 1, frames, rate);
        q.prepareToPlay(c.preparedLast, 512);
        // The host's controls only: nothing done.
        q.getParameters()[kGain1]->setValue(0.6f);
        restore(q, hostPreset);
        EXPECT_EQ(q.getParamController().getHistory().getUndoCount(), c.heard ? 1 : 0);
        // Loaded over what was heard its values are never the slot's; opened with, they are.
        const std::vector<double> loaded = valuesOf(q);
        q.setCurrentProgram(programNamed(q, "Boiler Plate"));
        q.setCurrentProgram(slot);
        EXPECT_EQ(valuesOf(q) == loaded, ! c.heard);
    }
}

// A host's preset saved on a preset the user edited here: picked again after another one, that
// preset plays as the user left it in this instance, none of the host's preset's values.
TEST(StateChunk, AHostPresetLeavesThePresetItWasSavedOnAsTheUserMadeIt)
{
    const int kGain3 = bandIndex(3, orv::EqParam::bandGain);
    TestProcessor q;
    const int slot = programNamed(q, "FX: Stereo Smear");
    const juce::MemoryBlock hostPreset = savedState(slot, Saved::slotsOwnEdits);
    auto& controller = q.getParamController();
    controller.selectPreset(slot);
    q.setParameterFromEditor(kGain3, 0.7f);
    const std::vector<double> usersOwn = valuesOf(q);
    controller.selectPreset(programNamed(q, "Boiler Plate"));

    TestProcessor opened;
    restore(opened, hostPreset);
    restore(q, hostPreset);
    EXPECT_EQ(valuesOf(q), valuesOf(opened));
    ASSERT_NE(valuesOf(q), usersOwn);
    q.setCurrentProgram(programNamed(q, "Boiler Plate"));
    q.setCurrentProgram(slot);
    EXPECT_EQ(valuesOf(q), usersOwn);
}

// Over a restored state, A and B each keep what was changed since the restore in them: a switch,
// its undo and a copy onto the state that plays bring the marks of the state they make live.
// What differs between A and B is no change in the other, so A, left for another preset and
// picked again, plays the preset as built, and a project saved then lists no change.
TEST(StateChunk, ABStatesOverARestoredStateKeepTheirOwnChanges)
{
    const int kFreq1 = bandIndex(1, orv::EqParam::bandFreq);
    const std::vector<int> changedInB = { kGain1, kFreq1, kFreq2 };
    enum class Back
    {
        switchToA,
        undoOfTheSwitchToB,
        copyOfBOntoAAfterAChange,
        undoOfACopyOntoA
    };
    for (const Back back :
         { Back::switchToA, Back::undoOfTheSwitchToB, Back::copyOfBOntoAAfterAChange, Back::undoOfACopyOntoA })
    {
        SCOPED_TRACE((int) back);
        TestProcessor q;
        const int kSlot = programNamed(q, "FX: Stereo Smear");
        restore(q, savedState(kSlot, Saved::restoredState));
        const std::vector<double> restored = valuesOf(q);
        const std::vector<double> asBuilt = freshProgramValues(kSlot);
        ASSERT_EQ(asBuilt[(size_t) kGain1], 0.0);
        ASSERT_NEAR(restored[(size_t) kGain1], 5.28, 0.005);

        auto& controller = q.getParamController();
        auto changeInB = [&] {
            controller.switchToB();
            for (int index : changedInB)
                q.setParameterFromEditor(index, 0.3f);
        };
        controller.copyAToB();
        switch (back)
        {
            case Back::switchToA:
                changeInB();
                controller.switchToA();
                break;
            case Back::undoOfTheSwitchToB:
                changeInB();
                controller.switchToA();
                controller.switchToB();
                ASSERT_TRUE(controller.undo());
                break;
            case Back::copyOfBOntoAAfterAChange:
                for (int index : changedInB)
                    q.setParameterFromEditor(index, 0.3f);
                controller.copyBToA();
                break;
            case Back::undoOfACopyOntoA:
                changeInB();
                controller.switchToA();
                controller.copyBToA();
                ASSERT_TRUE(controller.undo());
                break;
        }
        ASSERT_FALSE(q.getParamManager().bActive);
        EXPECT_EQ(valuesOf(q), restored);

        const auto saved = xmlOf(stateOf(q));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->getStringAttribute("_Values_"), "restored");
        EXPECT_EQ(saved->getStringAttribute("_Changed_"), "");

        q.setCurrentProgram(programNamed(q, "Boiler Plate"));
        q.setCurrentProgram(kSlot);
        EXPECT_EQ(valuesOf(q), asBuilt);
    }
}

// The revert after a restore and its undo: the restored state plays again as one, its values
// not the slot's; redo reverts again.
TEST(StateChunk, RevertThenUndoAfterARestoreLeavesTheValuesARestoredState)
{
    const int kSoftBells = 3;
    for (const Saved saved : { Saved::restoredState, Saved::restoredStateEditedSince, Saved::earlierBuild })
    {
        TestProcessor q;
        restore(q, savedState(kSoftBells, saved));
        const Played before(q);
        const std::vector<double> roundTrip = valuesAfterARoundTrip(stateOf(q), kSoftBells);
        auto& controller = q.getParamController();
        controller.revertToOriginalState();
        EXPECT_EQ(valuesOf(q), freshRevertedValues(kSoftBells));
        ASSERT_TRUE(controller.undo());
        EXPECT_EQ(Played(q), before);
        ASSERT_TRUE(controller.redo());
        EXPECT_EQ(valuesOf(q), freshRevertedValues(kSoftBells));
        ASSERT_TRUE(controller.undo());
        EXPECT_EQ(Played(q), before);
        q.setCurrentProgram(0);
        q.setCurrentProgram(kSoftBells);
        EXPECT_EQ(valuesOf(q), roundTrip);
    }
}

// A value set after a restore back to exactly the value the restore brought is the user's edit
// all the same: the slot keeps it. Undone back to it, or written without moving, it is no edit.
TEST(StateChunk, AValueSetBackToItsRestoredValueIsTheSlotsEdit)
{
    const int kSoftBells = 3;
    const int kChoice = orv::EqParam::highPassOn;
    juce::MemoryBlock chunk;
    double restored = 0.0;
    {
        TestProcessor p;
        p.setCurrentProgram(kSoftBells);
        ASSERT_EQ(valuesOf(p)[(size_t) kChoice], 0.0) << "the preset leaves the high pass off";
        p.setParameterFromEditor(kChoice, 1.0f);
        restored = valuesOf(p)[(size_t) kChoice];
        chunk = asEarlierBuildWroteIt(stateOf(p));
    }
    struct Case
    {
        const char* what;
        int by; // 1: the window, 2: the host, 3: the window, then undo, 4: a click, 5: the host as it is
        bool kept;
    };
    for (const Case c :
         { Case{ "in the window", 1, true }, Case{ "by the host", 2, true },
           Case{ "off in the window, then undone", 3, false }, Case{ "clicked in the window without moving", 4, false },
           Case{ "written by the host as it is", 5, false } })
    {
        SCOPED_TRACE(c.what);
        TestProcessor q;
        restore(q, chunk);
        ASSERT_EQ(valuesOf(q)[(size_t) kChoice], restored);
        const float current = q.getParamManager().getParameter(kChoice).getNormalisedValue();
        if (c.by == 2)
        {
            q.getParameters()[kChoice]->setValue(0.0f);
            q.getParameters()[kChoice]->setValue(1.0f);
        }
        else if (c.by == 4)
        {
            q.getParamController().beginGesture(kChoice);
            q.setParameterFromEditor(kChoice, current);
            q.getParamController().endGesture(kChoice);
        }
        else if (c.by == 5)
        {
            q.getParameters()[kChoice]->setValue(current);
        }
        else
        {
            q.setParameterFromEditor(kChoice, 0.0f);
            if (c.by == 1)
                q.setParameterFromEditor(kChoice, 1.0f);
            else
                ASSERT_TRUE(q.getParamController().undo());
        }
        ASSERT_EQ(valuesOf(q)[(size_t) kChoice], restored);
        q.setCurrentProgram(0);
        q.setCurrentProgram(kSoftBells);
        EXPECT_EQ(valuesOf(q)[(size_t) kChoice], c.kept ? restored : 0.0);
    }
}

// A project opens without an undo step the user never made. Ardour reopening a session first
// picks its last preset through the program, writes its controls, then restores the state.
TEST(StateChunk, OpeningAProjectLeavesNoUndoStep)
{
    const int kSoftBells = 3;
    const juce::MemoryBlock chunk = savedState(kSoftBells, Saved::slotsOwnEdits);
    TestProcessor q;
    q.setCurrentProgram(kSoftBells);
    q.getParameters()[kGain1]->setValue(0.6f);
    restore(q, chunk);
    EXPECT_EQ(q.getParamController().getHistory().getUndoCount(), 0);
    EXPECT_FALSE(q.getParamController().undo());
    EXPECT_EQ(q.getCurrentProgram(), kSoftBells);

    // A host's preset loaded later is no project open: the user's steps stay, and the load is
    // one more.
    q.setCurrentProgram(0);
    restore(q, chunk);
    EXPECT_EQ(q.getParamController().getHistory().getUndoCount(), 2);
}

// A host may restore the state it opens a project with twice. Any state, also one an earlier build
// wrote (which reads back other than it would be saved now), handed back again while nothing
// changed is no step; handed back after a change it is a load like any other.
TEST(StateChunk, TheSameStateRestoredTwiceIsNoStep)
{
    const int kSoftBells = 3;
    for (const Saved saved : { Saved::slotsOwnEdits, Saved::restoredState, Saved::earlierBuild })
    {
        SCOPED_TRACE((int) saved);
        const juce::MemoryBlock chunk = savedState(kSoftBells, saved);
        TestProcessor q;
        restore(q, chunk);
        const Whole opened(q);
        restore(q, chunk);
        EXPECT_EQ(q.getParamController().getHistory().getUndoCount(), 0);
        EXPECT_EQ(differences(Whole(q), opened), "");

        q.setParameterFromEditor(kFreq2, 0.3f);
        restore(q, chunk);
        EXPECT_EQ(q.getParamController().getHistory().getUndoCount(), 2);
        EXPECT_EQ(valuesOf(q), opened.values);
    }
}

// Hosts may restore the state a project opens with more than once. The same block again, with
// nothing moved since, changes nothing and is no undo step, also when an earlier build wrote it
// in a form this build no longer writes; after a step of the user's it is a load like any other.
TEST(StateChunk, TheSameStateRestoredAgainBeforeAnythingMovedIsNoStep)
{
    juce::MemoryBlock withoutSlot;
    ASSERT_TRUE(juce::File(ORV_TEST_DATA_DIR)
                    .getChildFile("state")
                    .getChildFile("soft-bells-edited-without-slot.chunk")
                    .loadFileAsData(withoutSlot));
    const int kSoftBells = 3;
    const std::pair<const char*, juce::MemoryBlock> chunks[] = {
        { "no slot (kept from an earlier version)", withoutSlot },
        { "a slot but not whether its values were the slot's", savedState(kSoftBells, Saved::earlierBuild) },
        { "the empty element of older versions", oldEmptyChunk() },
        { "this build's, of a restored state", savedState(kSoftBells, Saved::restoredState) },
        { "this build's, of the slot's own edits", savedState(kSoftBells, Saved::slotsOwnEdits) },
    };
    for (const auto& [what, chunk] : chunks)
    {
        SCOPED_TRACE(what);
        TestProcessor q;
        auto& history = q.getParamController().getHistory();
        restore(q, chunk);
        const Played opened(q);
        restore(q, chunk);
        EXPECT_EQ(history.getUndoCount(), 0);
        EXPECT_EQ(Played(q), opened);
        EXPECT_FALSE(q.getParamController().undo());

        // After an edit the same block is a load over it: undo gives the edit back.
        q.setParameterFromEditor(kFreq2, 0.3f);
        const Played edited(q);
        const int steps = history.getUndoCount();
        restore(q, chunk);
        EXPECT_EQ(history.getUndoCount(), steps + 1);
        ASSERT_TRUE(q.getParamController().undo());
        EXPECT_EQ(Played(q), edited);
    }
}

// A save ends the restored state that plays: its values become the slot's. An undo back past the
// save may bring the restored state back, as it played then; the redo after it ends it again, as
// in a twin that never undid. The step is a pick of the slot that plays the restored state (a
// user preset, where a host's preset saved on it comes back), which keeps what plays.
TEST(StateChunk, ARedoAfterASaveLeavesTheRestoredStateEnded)
{
    const auto fileName = orv::OrvanelAudioProcessor::kSettingsFileName;
    juce::MemoryBlock hostPreset;
    {
        TestProcessor p;
        const int mine = p.getParamManager().findFreeUserSlot(fileName);
        p.getParamController().selectPreset(programNamed(p, "Soft Bells"));
        p.setParameterFromEditor(kGain1, 0.7f);
        ASSERT_TRUE(p.getParamController().saveAsUserPreset(mine, "Mine"));
        p.setParameterFromEditor(kGain1, 0.8f);
        hostPreset = asEarlierBuildWroteIt(stateOf(p));
    }
    enum class Repick
    {
        fromTheWindow,
        fromTheHostsMenu
    };
    for (const Repick repick : { Repick::fromTheWindow, Repick::fromTheHostsMenu })
    {
        SCOPED_TRACE((int) repick);
        TestProcessor q, twin;
        ASSERT_NO_FATAL_FAILURE(eachOnTheFileAsBothListedIt(twin, q, [&](TestProcessor& p) {
            play(p, 1, 66150);
            restore(p, hostPreset);
            ASSERT_TRUE(p.getParamManager().isRestoredStatePlaying());
            p.setParameterFromEditor(kFreq2, 0.3f);
            const int mine = programNamed(p, "Mine");
            if (repick == Repick::fromTheWindow)
                p.getParamController().selectPreset(mine);
            else
                p.setCurrentProgram(mine);
            ASSERT_TRUE(p.getParamController().saveCurrentPreset());
        }));
        ASSERT_TRUE(q.getParamController().undo());
        ASSERT_TRUE(q.getParamController().redo());
        EXPECT_FALSE(q.getParamManager().isRestoredStatePlaying());
        EXPECT_EQ(differences(Whole(q), Whole(twin)), "");
        expectTheOtherABStateAlike(q, twin);
    }
    deleteUserPresetNamed("Mine");
}

// "Save As New" puts back the preset it leaves, with no step of its own. An undo, then a redo, of
// the pick made before it give back what the save left: the redo leaves the preset as saved, as in
// a twin that never undid, and the edits the save put away stay away.
TEST(StateChunk, ARedoOfAPickBeforeASaveAsNewLeavesTheLeftPresetAsSaved)
{
    const int kSoftBells = 3;
    for (const Saved saved : { Saved::slotsOwnEdits, Saved::restoredState, Saved::restoredStateEditedSince })
    {
        SCOPED_TRACE((int) saved);
        const juce::MemoryBlock chunk = savedState(kSoftBells, saved);
        TestProcessor q, twin;
        ASSERT_NO_FATAL_FAILURE(eachOnTheFileAsBothListedIt(twin, q, [&](TestProcessor& p) {
            restore(p, chunk);
            p.setParameterFromEditor(kFreq2, 0.3f);
            p.getParamController().selectPreset(kSoftBells);
            ASSERT_GE(p.getParamController().saveAsNewUserPreset("New"), 0);
        }));
        ASSERT_TRUE(q.getParamController().undo());
        ASSERT_TRUE(q.getParamController().redo());
        EXPECT_EQ(differences(Whole(q), Whole(twin)), "");
        expectTheOtherABStateAlike(q, twin);
        deleteUserPresetNamed("New");
    }
}

// Saving the current slot after a restore keeps what plays in that slot from then on.
TEST(StateChunk, SavingARestoredStateMakesItTheSlots)
{
    const int kUserSlot = 12;
    juce::MemoryBlock chunk;
    {
        TestProcessor p;
        p.setCurrentProgram(3);
        ASSERT_TRUE(p.getParamController().saveAsUserPreset(kUserSlot, "Kept"));
        // A switch: its text in the settings file reads back exactly.
        const bool on = p.getParamManager().getParameter(orv::EqParam::highPassOn).getValue() > 0.5;
        p.setParameterFromEditor(orv::EqParam::highPassOn, on ? 0.0f : 1.0f);
        chunk = stateOf(p);
    }
    TestProcessor q;
    restore(q, chunk);
    ASSERT_EQ(q.getCurrentProgram(), kUserSlot);
    const auto restored = valuesOf(q);
    ASSERT_TRUE(q.getParamController().saveCurrentPreset());
    q.setCurrentProgram(0);
    q.setCurrentProgram(kUserSlot);
    EXPECT_EQ(valuesOf(q), restored);
    EXPECT_EQ(freshProgramValues(kUserSlot), restored);
    EXPECT_TRUE(q.getParamController().deleteCurrentUserPreset());
}

// The user's presets live in the settings file: restoring a state that names one, and playing
// on from there, never writes that file.
TEST(StateChunk, RestoringNeverWritesTheStoredPresets)
{
    const int kUserSlot = 11;
    const juce::File settings(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName));
    juce::MemoryBlock chunk;
    {
        TestProcessor p;
        p.setCurrentProgram(3);
        ASSERT_TRUE(p.getParamController().saveAsUserPreset(kUserSlot, "Stored"));
        p.setParameterFromEditor(kGain1, 0.83f);
        chunk = stateOf(p);
    }
    juce::MemoryBlock before;
    ASSERT_TRUE(settings.loadFileAsData(before));

    TestProcessor q;
    restore(q, chunk);
    ASSERT_EQ(q.getCurrentProgram(), kUserSlot);
    q.setCurrentProgram(kUserSlot);
    q.setCurrentProgram(0);
    q.setCurrentProgram(kUserSlot);
    restore(q, chunk);
    juce::MemoryBlock after;
    ASSERT_TRUE(settings.loadFileAsData(after));
    EXPECT_EQ(after, before);

    q.setCurrentProgram(kUserSlot);
    EXPECT_TRUE(q.getParamController().deleteCurrentUserPreset());
}

// The plain numbers in a state bring back every value exactly, awkward doubles included.
TEST(StateChunk, PlainNumbersRoundTripEveryDouble)
{
    const int kGain2 = bandIndex(2, orv::EqParam::bandGain);
    struct Case
    {
        int index;
        double value;
    };
    for (const Case c :
         { Case{ kFreq2, 120.00000000000001 }, Case{ kFreq2, std::nextafter(120.0, 0.0) }, Case{ kFreq2, 1000.0 / 3.0 },
           Case{ kFreq2, 1234.5678901234567 }, Case{ kGain1, 0.1 + 0.2 }, Case{ kGain1, -1.0 / 3.0 },
           Case{ kGain1, 1.0e-300 }, Case{ kGain1, -std::nextafter(0.0, 1.0) * 0x1p60 }, Case{ kGain2, 2.0 / 7.0 },
           Case{ kGain2, std::nextafter(4.8, 5.0) } })
    {
        SCOPED_TRACE(juce::String(c.value, 20).toStdString() + " in " + std::to_string(c.index));
        TestProcessor p;
        p.getParamManager().getParameter(c.index).setValue(c.value, true);
        ASSERT_EQ(p.getParamManager().getParameter(c.index).getValue(), c.value) << "within the range";
        TestProcessor q;
        restore(q, stateOf(p));
        EXPECT_EQ(q.getParamManager().getParameter(c.index).getValue(), c.value);
    }
}

// The host picks a program by the number it last listed. A preset another instance deleted or
// replaced there since is not played under the name the host showed: the list follows the file,
// the host reads it again, and the next pick plays what it lists.
TEST(HostPrograms, AProgramTheHostPicksIsWhatTheFileHoldsUnderItsNumber)
{
    juce::File(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName)).deleteFile();
    orvtest::TestProcessor x;
    const int mine = x.getParamController().saveAsNewUserPreset("Mine");
    ASSERT_GE(mine, 0);
    x.getParamController().selectPreset(0);
    {
        orvtest::TestProcessor y;
        y.getParamController().selectPreset(mine);
        ASSERT_TRUE(y.getParamController().deleteCurrentUserPreset());
    }
    ASSERT_EQ(x.getProgramName(mine), "Mine") << "not looked at the file since";
    x.setCurrentProgram(mine);
    EXPECT_EQ(x.getCurrentProgram(), 0) << "nothing saved there to play";
    EXPECT_NE(x.getProgramName(mine), "Mine");

    {
        orvtest::TestProcessor y;
        y.getParamController().selectPreset(y.programNamed("Soft Bells"));
        ASSERT_EQ(y.getParamController().saveAsNewUserPreset("Theirs"), mine);
    }
    x.setCurrentProgram(mine);
    EXPECT_EQ(x.getCurrentProgram(), 0) << "the host listed another preset under the number";
    EXPECT_EQ(x.getProgramName(mine), "Theirs");
    x.setCurrentProgram(mine);
    EXPECT_EQ(x.getCurrentProgram(), mine) << "picked as the host lists it now";
    juce::File(orv::getConfigFilePath(orv::OrvanelAudioProcessor::kSettingsFileName)).deleteFile();
}
