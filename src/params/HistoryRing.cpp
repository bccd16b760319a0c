/*
 * A fixed-size circular undo buffer. push stores at current and moves it forward, which drops any
 * redo entries, and it moves oldest forward when the ring is full. The typed helpers stamp each
 * entry with the clock's time.
 */
#include "params/HistoryRing.h"

#include <algorithm>

namespace orv
{
HistoryRing::HistoryRing(int parameterCount_, MillisecondClock clock_, int capacity_)
    : clock(clock_ ? std::move(clock_) : systemMillisecondClock()),
      capacity(std::max(2, capacity_)),
      parameterCount(std::max(0, parameterCount_))
{
    // The capacity is at least 2, a missing clock falls back to the system clock, and every slot
    // starts empty with one shared stamp.
    entries.assign((size_t) capacity, HistoryEntry(clock()));
}

void HistoryRing::push(const HistoryEntry& entry)
{
    write = current;
    entries[(size_t) current] = entry;
    current = wrap(current + 1);
    write = current;
    // When full, the oldest entry is dropped. With capacity 4, the fourth push wraps current onto
    // oldest 0, so oldest becomes 1.
    if (current == oldest)
        oldest = wrap(oldest + 1);
}

void HistoryRing::pushParameterChange(int parameterIndex, float oldNormalisedValue)
{
    HistoryEntry entry(now());
    entry.kind = HistoryEntry::kindParameter;
    entry.parameterIndex = parameterIndex;
    entry.oldNormalisedValue = oldNormalisedValue;
    push(entry);
}

void HistoryRing::pushPresetChange(int presetIndex)
{
    HistoryEntry entry(now());
    entry.kind = HistoryEntry::kindPresetChange;
    entry.presetIndex = presetIndex;
    push(entry);
}

void HistoryRing::pushPresetValues(const juce::String& name, const std::vector<double>& values, const ExtrasMap& extras)
{
    HistoryEntry entry(now());
    entry.kind = HistoryEntry::kindPresetValues;
    entry.text = name;
    entry.values.assign((size_t) parameterCount, 0.0);
    // Values shorter than the parameter count are padded with 0.0, and longer ones are cut off.
    std::copy_n(values.begin(), std::min(values.size(), (size_t) parameterCount), entry.values.begin());
    entry.extras = extras;
    push(entry);
}

void HistoryRing::pushABSwitch(bool bWasActive)
{
    HistoryEntry entry(now());
    entry.kind = HistoryEntry::kindABSwitch;
    entry.bWasActive = bWasActive;
    push(entry);
}

void HistoryRing::popLast()
{
    // Does nothing when no entry is left to drop.
    if (write != oldest)
    {
        write = wrap(write - 1);
        current = write;
    }
}

void HistoryRing::rebuild(const std::vector<HistoryEntry>& kept, int undoable)
{
    const juce::uint32 stamp = now();
    // At most capacity - 1 entries are kept, leaving the one free slot the ring needs.
    const int keep = std::min((int) kept.size(), capacity - 1);
    for (int i = 0; i < capacity; ++i)
        entries[(size_t) i] = i < keep ? kept[(size_t) i] : HistoryEntry(stamp);
    oldest = 0;
    // undoable is clamped to the kept count; the kept entries past it become redo steps.
    current = write = std::clamp(undoable, 0, keep);
}
} // namespace orv
