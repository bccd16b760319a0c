#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "params/HistoryEntry.h"
#include "params/MillisecondClock.h"

namespace orv
{
// The undo history: a fixed ring of entries. Slots from oldest up to current are undoable,
// slots from current up to write are redoable. It holds at most capacity - 1 undoable
// entries, so a full ring can always still tell "empty" from "full".
class HistoryRing
{
public:
    static constexpr int kDefaultCapacity = 256;

    HistoryRing(int parameterCount, MillisecondClock clock = systemMillisecondClock(), int capacity = kDefaultCapacity);

    void push(const HistoryEntry& entry);
    void pushParameterChange(int parameterIndex, float oldNormalisedValue);
    void pushPresetChange(int presetIndex);
    void pushPresetValues(const juce::String& name, const std::vector<double>& values, const ExtrasMap& extras);
    void pushABSwitch(bool bWasActive);

    // Withdraws the entry just recorded (a gesture without change, a step that found nothing).
    void popLast();

    int getUndoCount() const { return wrap(current - oldest); }
    int getRedoCount() const { return wrap(write - current); }

    // The entry undo would apply next; only meaningful while the undo count is not 0.
    HistoryEntry& newest() { return entries[(size_t) wrap(current - 1)]; }
    const HistoryEntry& newest() const { return entries[(size_t) wrap(current - 1)]; }
    bool hasNewest() const { return getUndoCount() != 0; }

    HistoryEntry& at(int slot) { return entries[(size_t) wrap(slot)]; }
    const HistoryEntry& at(int slot) const { return entries[(size_t) wrap(slot)]; }

    // Undo and redo move entries across the current index, replacing each applied entry by
    // its inverse; these two steps do the index arithmetic.
    void stepBack() { current = wrap(current - 1); }
    void stepForward() { current = wrap(current + 1); }

    // Drops the redo range.
    void dropRedo() { write = current; }

    // Replaces the whole history by the given entries, oldest first (at most capacity - 1),
    // with the first `undoable` of them undoable and nothing to redo.
    void rebuild(const std::vector<HistoryEntry>& kept, int undoable);

    juce::uint32 now() const { return clock(); }
    int getCapacity() const { return capacity; }
    int getParameterCount() const { return parameterCount; }
    int getWriteIndex() const { return write; }
    int getCurrentIndex() const { return current; }
    int getOldestIndex() const { return oldest; }

private:
    int wrap(int index) const { return ((index % capacity) + capacity) % capacity; }

    MillisecondClock clock;
    std::vector<HistoryEntry> entries;
    int capacity;
    int parameterCount;
    int write = 0;
    int current = 0;
    int oldest = 0;
};
} // namespace orv
