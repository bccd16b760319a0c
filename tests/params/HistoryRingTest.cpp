/*
 * Tests HistoryRing, an undo and redo history of entries for 81 parameters whose time stamps come
 * from a clock function the test controls. makeRing passes a lambda that reads a caller's
 * variable, so a test moves time by assigning it. The tests cover the 255-entry limit while
 * wrapping, recording over a redo range, withdrawing the newest entry, and what each kind of entry
 * stores.
 */
#include <gtest/gtest.h>

#include "params/HistoryRing.h"

using orv::HistoryEntry;
using orv::HistoryRing;

namespace
{
// The lambda captures clockValue by reference, so that variable must outlive the ring; each test
// keeps both in the same scope.
HistoryRing makeRing(juce::uint32& clockValue)
{
    return HistoryRing(81, [&clockValue] { return clockValue; });
}
} // namespace

TEST(HistoryRing, HoldsAtMost255UndoableEntries)
{
    juce::uint32 now = 1000;
    HistoryRing ring = makeRing(now);
    // 256 pushes, one more than the ring keeps.
    for (int i = 0; i < 256; ++i)
        ring.pushPresetChange(i);

    EXPECT_EQ(ring.getUndoCount(), 255);
    EXPECT_EQ(ring.getRedoCount(), 0);
    EXPECT_EQ(ring.newest().presetIndex, 255);
    // The first recording (preset 0) fell out; the oldest undoable one is preset 1.
    EXPECT_EQ(ring.at(ring.getOldestIndex()).presetIndex, 1);

    // 300 more pushes wrap the ring again; the newest is 1000 + 299 = 1299 and the count stays at
    // 255.
    for (int i = 0; i < 300; ++i)
        ring.pushPresetChange(1000 + i);
    EXPECT_EQ(ring.getUndoCount(), 255);
    EXPECT_EQ(ring.newest().presetIndex, 1299);
}

TEST(HistoryRing, RecordingDropsTheRedoRange)
{
    juce::uint32 now = 0;
    HistoryRing ring = makeRing(now);
    // Records true, false, true.
    for (int i = 0; i < 3; ++i)
        ring.pushABSwitch(i % 2 == 0);
    // Two steps back leave 1 undoable entry and 2 redoable ones.
    ring.stepBack();
    ring.stepBack();
    EXPECT_EQ(ring.getUndoCount(), 1);
    EXPECT_EQ(ring.getRedoCount(), 2);

    ring.pushParameterChange(4, 0.25f);
    EXPECT_EQ(ring.getUndoCount(), 2);
    EXPECT_EQ(ring.getRedoCount(), 0);
    EXPECT_EQ(ring.newest().kind, HistoryEntry::kindParameter);
}

TEST(HistoryRing, PopLastWithdrawsOnlyTheJustRecordedEntry)
{
    juce::uint32 now = 0;
    HistoryRing ring = makeRing(now);
    ring.popLast(); // empty history: nothing happens
    EXPECT_EQ(ring.getUndoCount(), 0);
    EXPECT_EQ(ring.getRedoCount(), 0);

    ring.pushPresetChange(1);
    ring.pushPresetChange(2);
    // After presets 1 and 2, this leaves 1 undo and 1 redo entry; pushing 3 drops the redo entry
    // and makes 2 undo entries, and popLast returns to 1.
    ring.stepBack(); // one redo entry
    ring.pushPresetChange(3);
    ring.popLast();
    EXPECT_EQ(ring.getUndoCount(), 1);
    EXPECT_EQ(ring.getRedoCount(), 0) << "the redo range dropped by the recording stays dropped";
    EXPECT_EQ(ring.newest().presetIndex, 1);

    // Across the wrap point as well.
    for (int i = 0; i < 600; ++i)
        ring.pushPresetChange(i);
    ring.popLast();
    EXPECT_EQ(ring.getUndoCount(), 254);
    EXPECT_EQ(ring.newest().presetIndex, 598);
}

TEST(HistoryRing, EntriesCarryTheirPayloadAndTimeStamp)
{
    juce::uint32 now = 4242;
    HistoryRing ring = makeRing(now);

    ring.pushParameterChange(7, 0.5f);
    EXPECT_EQ(ring.newest().parameterIndex, 7);
    EXPECT_FLOAT_EQ(ring.newest().oldNormalisedValue, 0.5f);
    EXPECT_EQ(ring.newest().timeStamp, 4242u);

    // Moving the clock shows each entry takes the time at which it was pushed.
    now = 5000;
    std::vector<double> values(90, 1.5); // more than the parameter count: only 81 are kept
    ring.pushPresetValues("Tight Control", values, { { "k", "v" } });
    const HistoryEntry& entry = ring.newest();
    EXPECT_EQ(entry.kind, HistoryEntry::kindPresetValues);
    EXPECT_EQ(entry.text, "Tight Control");
    EXPECT_EQ(entry.values.size(), 81u);
    EXPECT_EQ(entry.extras.at("k"), "v");
    EXPECT_EQ(entry.timeStamp, 5000u);

    // A short value list is padded rather than read past its end.
    ring.pushPresetValues("x", { 2.0 }, {});
    EXPECT_EQ(ring.newest().values.size(), 81u);
    EXPECT_EQ(ring.newest().values[0], 2.0);
    EXPECT_EQ(ring.newest().values[80], 0.0);
}
