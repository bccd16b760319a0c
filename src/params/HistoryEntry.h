#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

#include "params/PresetRecord.h"

namespace orv
{
// What one undoable operation overwrote, enough to bring it back.
struct HistoryEntry
{
    enum Kind
    {
        kindEmpty = 0,
        kindParameter = 1,    // one parameter changed
        kindPresetChange = 2, // the current preset changed
        kindPresetValues = 3, // a whole state replaced
        kindABSwitch = 4,
        kindCopyAToB = 5,
        kindCopyBToA = 6,
        kindRename = 7,
        kindParameters = 8 // several parameters changed at once
    };

    HistoryEntry() = default;
    explicit HistoryEntry(juce::uint32 now) : timeStamp(now) {}

    // True when the entry brings back the given parameter (kinds 1 and 8).
    bool holdsParameter(int index) const;

    juce::String text;
    int parameterIndex = 0;
    float oldNormalisedValue = 0.0f;
    std::vector<double> values;
    int presetIndex = 0;
    bool bWasActive = false;
    bool abLinked = false;
    std::map<int, float> changedValues;
    ExtrasMap extras;
    // Kinds 2 and 3: the restored state that played, if one did. A kind-2 entry then also holds
    // what played in `values` and `extras`: the slot's record never held it.
    RestoredState restored;
    int kind = kindEmpty;
    juce::uint32 timeStamp = 0;
};
} // namespace orv
