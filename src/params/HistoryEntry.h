#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

#include "params/PresetRecord.h"

namespace orv
{
// What a host's restore replaces in memory, kept so its undo gives it back (and what a failed save
// gives back): what plays and whether it is a restored state, the chosen slot, the A/B states
// with their marks, and what each slot held here. The settings file owns the user presets and the
// saved default: `saved` is the file's record of each slot as it was then, so a slot the file has
// changed since (a preset saved, overwritten, renamed or deleted after the restore) is left as it
// is now when the memento is put back.
struct WholeState
{
    std::vector<PresetRecord> slots;
    std::vector<PresetRecord> saved;
    PresetRecord stateA, stateB;
    // Per parameter of the A and B states: changed since the restore (see RestoredState).
    std::vector<bool> changedA, changedB;
    ExtrasMap extras;
    std::vector<double> values, defaults;
    // What plays: changed since the restore, per parameter.
    std::vector<bool> marks;
    int currentPreset = 0;
    bool presetChosen = false;
    bool bActive = false;
    bool abLinked = true;
    RestoredState restored;
    GoneFromFile gone;
    // The identity in the file of the user preset that played (see ParamManager::identityListed).
    juce::uint64 identity = 0;
};

// The A and B states as an A/B copy found them or left them, with what plays (values, defaults,
// extras, marks) captured into the live one, into both while they are linked. A copy's undo and
// its redo put both states back: a pick made while A and B were linked writes what plays into
// both, so the state a copy did not write may hold something else by the time it is redone.
struct ABPair
{
    PresetRecord stateA, stateB;
    std::vector<bool> changedA, changedB;
};

// A pick's undo or redo as it found things: the slot it entered, that slot's record and the file's
// record of it, and (an undo's) both A/B states as they were stored. The undo or redo after it leaves that
// slot and gives these back, so what came between with no step of its own ("Save As New" puts
// back the preset it leaves) stays as it was instead of being taken again from what played.
struct PickFound
{
    int slot = -1;
    PresetRecord record, saved;
    // Both A/B states as the undo found them, given back by its redo; an entry a redo made (the
    // pick itself again, undone later) holds none and leaves A and B as they stand, as the pick
    // the user made does: later steps with none of their own (a save moves the live state's
    // defaults) must find the same whether the pick was undone and redone between or not.
    bool holdsPair = false;
    ABPair pair;
    // The slot the entry itself enters, as the undo or redo that made the entry left it (with the
    // file's record of it then). Entering it gives that back, so a slot that changed with no step
    // of its own (a deletion falls back to the slot it left, as it left it) plays again what it
    // played, not what it held before.
    int enteredSlot = -1;
    PresetRecord entered, enteredSaved;
    // The identity in the file of the user preset in `slot` then (see ParamManager::identityListed).
    juce::uint64 identity = 0;
};

// What one undoable operation overwrote, enough to bring it back.
struct HistoryEntry
{
    enum Kind
    {
        kindEmpty = 0,
        kindParameter = 1,    // one parameter changed
        kindPresetChange = 2, // the current preset changed
        kindPresetValues = 3, // the values that play replaced at once (revert, pasted state, operation)
        kindABSwitch = 4,
        kindCopyAToB = 5,
        kindCopyBToA = 6,
        kindRename = 7,
        kindParameters = 8, // several parameters changed at once
        kindHostRestore = 9 // a state the host restored over the user's work
    };

    HistoryEntry() = default;
    explicit HistoryEntry(juce::uint32 now) : timeStamp(now) {}

    // True when the entry brings back the given parameter (kindParameter, kindParameters).
    bool holdsParameter(int index) const;

    juce::String text;
    int parameterIndex = 0;
    float oldNormalisedValue = 0.0f;
    std::vector<double> values;
    // kindPresetChange and kindPresetValues: the defaults that played (a revert gives the parameters its preset's
    // defaults, an A/B state brings its own) in the slot `presetIndex`. Only there do they come
    // back: a save that moved to another slot since (no step) leaves that slot's defaults.
    std::vector<double> defaults;
    int presetIndex = 0;
    // kindPresetChange: whether a preset had been chosen (renaming "Default" needs a choice first).
    bool presetChosen = true;
    bool bWasActive = false;
    bool abLinked = false;
    std::map<int, float> changedValues;
    // kindParameter and kindParameters: the exact values beside the normalised ones, by parameter, with whether each
    // was changed since a restore. A value taken back through single precision is not the value
    // that played (120 Hz came back as 120.0000025 Hz, and the preset read as modified), and a
    // value set by hand to exactly the restored one still counts as changed.
    struct ValueBefore
    {
        double value = 0.0;
        bool changedSinceRestore = false;
    };
    std::map<int, ValueBefore> exactValues;
    ExtrasMap extras;
    // kindPresetChange and kindPresetValues: the restored state that played, if one did. A
    // kindPresetChange entry then also holds what played in `values` and `extras`: the slot's
    // record never held it.
    RestoredState restored;
    // kindPresetChange: the preset that played had gone from the file (see GoneFromFile);
    // `values`, `defaults` and `extras` then hold what played.
    GoneFromFile gone;
    // kindPresetChange: the identity in the file of the user preset that played (0: a factory
    // slot, or a preset gone already); `values`, `defaults` and `extras` then hold what played, and
    // `nameInFile` the preset's name, given back as gone where the file holds it no longer.
    juce::uint64 identity = 0;
    // kindPresetValues, kindRename and kindPresetChange: the name the settings file held for the
    // slot when the entry was made, and
    // whether it held the slot at all. A name comes back only while the file still holds that
    // one: a preset renamed in the file since keeps the file's name here too.
    juce::String nameInFile;
    bool slotInFile = false;
    // kindHostRestore: what the restore replaced (shared, as entries are copied whole on every
    // undo and redo).
    std::shared_ptr<const WholeState> whole;
    // kindCopyAToB and kindCopyBToA: both A/B states as they stood (shared for the same reason).
    std::shared_ptr<const ABPair> pair;
    // kindPresetChange, made by an undo or redo: what it found (shared for the same reason).
    // kindPresetValues: the
    // slot the values played in, its record and the file's record of it, `pair` left empty: a
    // revert replaces the record, and over a restored state it held the user's edits of the slot.
    std::shared_ptr<const PickFound> found;
    int kind = kindEmpty;
    juce::uint32 timeStamp = 0;
};
} // namespace orv
