#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "params/ParamList.h"
#include "params/PresetRecord.h"

namespace orv
{
// The parameters of one processor with its preset slots, A/B states and the extra texts of the
// current state. Slot 0 is "Default", 1 to 10 the factory presets, 11 to 30 the user slots.
// No lock of its own: callers hold their ParamController's lock.
class ParamManager : public ParamList
{
public:
    static constexpr int kNumParameters = 81;
    static constexpr int kFactoryPresetCount = 11;
    static constexpr int kUserPresetCount = 20;
    static constexpr int kNumSlots = kFactoryPresetCount + kUserPresetCount;

    ParamManager();
    ~ParamManager() override;

    std::vector<PresetRecord> makePresetSlots() const;

    // Preset text: one attribute per parameter id with its display text, the extras, and on
    // request a "logical" child with the plain numbers.
    void writeRecordToXml(const PresetRecord& record, juce::XmlElement& element, bool withLogical) const;
    void readRecordFromXml(PresetRecord& record, const juce::XmlElement& element) const;
    // Display texts are rounded to the shown decimals; the plain number saved beside one (under
    // `name` in `logical`) is the exact value, taken into `value` while it is in range and still
    // reads as `text` (a text edited by hand wins).
    static bool readExactValue(const Parameter& p, const juce::XmlElement* logical, const juce::String& name,
                               const juce::String& text, double& value);

    void captureCurrentState();
    // Captures what plays into the live A/B state (both while they are linked) with its marks.
    void captureABState();

    // A restored state (a reopened project, a preset of the host's) plays in its slot without
    // becoming the slot's: leaving the slot keeps of it only what was changed since, so a later
    // pick of the slot plays it as the user left it, not as the project or host preset had it.
    // Picking another slot, reverting or saving ends it. A state whose values were its slot's own
    // when it was saved does not start one.
    void beginRestoredState();
    void endRestoredState() { restoredStatePlaying = false; }
    bool isRestoredStatePlaying() const { return restoredStatePlaying; }
    // The restored state as it plays now, and the same put back after its values were (an undo,
    // a failed save): what had changed since the restore counts as changed again, nothing else.
    RestoredState getRestoredState() const;
    void resumeRestoredState(const RestoredState& state);
    // Marks a parameter as changed since the restore, as if set by hand.
    void markChangedSinceRestore(int index);
    // Every parameter's changed-since-restore mark, and the same put back after values were
    // written over them (an A/B switch, a copy, an undo), which marks every moved value.
    std::vector<bool> getChangedMarks() const;
    void setChangedMarks(const std::vector<bool>& marks);
    // Captures the current state, then makes A (toB false) or B the live one: its values
    // (without notifying), defaults, extras and changed marks.
    void makeABStateLive(bool toB);
    void applyRecordValues(const PresetRecord& record);
    void loadRecord(const PresetRecord& record);
    void revertCurrentPreset();
    bool isStateEqualToOtherAB() const;
    bool isCurrentPresetModified() const;
    // What plays is not the current slot's preset: a value or an extra differs, leaving out the
    // parameters that presets do not set.
    bool playsOtherThanCurrentPreset() const;

    // Presets in the product settings file. The saving and deleting operations return whether
    // the file now holds the change; nothing is marked loaded that was not written. Each checks,
    // under the file's lock and on the document it writes, that the slot still holds the preset
    // this instance listed (none, for a new one) and that no other preset there has the name:
    // another instance or process may have deleted it, saved its own under the freed number or
    // renamed it since. Then nothing is written, changedElsewhere is set and the list follows
    // the file.
    bool saveCurrentPresetToFile(const juce::String& fileName);
    void reloadCurrentPresetFromFile(const juce::String& fileName);
    bool markPresetDeletedInFile(const juce::String& fileName, int slot);
    int findFreeUserSlot(const juce::String& fileName) const;
    // Makes the list what the file holds: every user slot and the saved default whose preset in
    // the file is no longer the one this instance listed takes the file's (its placeholder when
    // the file holds none); the others keep what this instance made of them. What plays stays:
    // when the user preset that plays is one of them, it plays on as `gone`, no slot's preset.
    // Returns whether a slot changed.
    bool followFile(const juce::String& fileName);
    // The identity of the preset in the settings file this instance lists in `slot` (0: none):
    // a digest of its whole entry, which every write stamps afresh, so it names that very preset
    // whatever its number and name, in any instance or process that reads the file.
    juce::uint64 identityListed(int slot) const
    {
        return slot >= 0 && slot < (int) listedIdentity.size() ? listedIdentity[(size_t) slot] : 0;
    }
    // Whether the file holds, in `slot`, the preset `identity` names or what this instance made of
    // it by its own saves since (an overwrite, a rename): false when another instance or process
    // overwrote, renamed or deleted it, or saved its own under the number.
    bool holdsPresetOf(int slot, juce::uint64 identity) const;
    // The identity of the user preset that plays: the one it was while gone, else the one listed.
    juce::uint64 identityPlaying() const { return gone.active ? gone.identity : identityListed(currentPreset); }
    // What played in user slot `slot` of the preset `identity`, which the file held then under
    // `nameThen`, as it is now: gone when the file holds another preset there (not this instance's
    // own save of it) or none, else inactive.
    GoneFromFile goneSince(int slot, const juce::String& nameThen, juce::uint64 identity) const;
    // Puts back a gone state a step kept: what the number holds is told as the file holds it now
    // (freed, or taken by another preset since the step was made).
    void resumeGone(const GoneFromFile& kept);
    // Set by followFile while the user preset that played is no longer in the file as listed, by
    // a restored state that names such a preset, and by an undo or redo that brings back what
    // played of one (a step keeps it, or goneSince finds it); ended by any pick, by a save that
    // makes what plays a preset again and by a restore from the slots as built. Everything else
    // only reads it: identityPlaying and goneSince are where its identity and its making are
    // worked out.
    GoneFromFile gone;
    // Whether the last save or deletion was refused because the file no longer held what this
    // instance listed; whether the last save was refused for a name the file holds elsewhere.
    bool changedElsewhere = false;
    bool nameTakenInFile = false;
    // Whether the last save or deletion wrote nothing because another process held the settings
    // folder's lock past the wait.
    bool fileBusy = false;
    // Whether the last save or deletion wrote nothing because the file does not parse (it is left
    // as it is: it may hold presets a repair can bring back).
    bool fileDamaged = false;
    // The settings file is there but does not parse: its user presets cannot be listed.
    bool isFileDamaged(const juce::String& fileName);
    // Called between the checks of a save or deletion and its write (and between the choice of a
    // new preset's number and its save), under the file's lock. Tests
    // that run several processes at once widen the gap with it, so a check made outside the lock
    // would be caught every time.
    static void (*betweenCheckAndWrite)();

    // Reads every saved user preset and a saved default into their slots, so presets saved in
    // earlier sessions are offered again. A saved default becomes the current state when slot 0
    // is current. Returns false when the file exists but cannot be read.
    bool loadSavedPresetsFromFile(const juce::String& fileName);
    // The slot whose saved preset in the file is named name (in any letter case with
    // ignoreCase), leaving out exceptSlot; -1 when none is. Instances sharing the file learn of each other's presets only
    // through it, so a name is free only when the file does not hold it either.
    int findSlotNamedInFile(const juce::String& fileName, const juce::String& name, int exceptSlot, bool ignoreCase);

    // Reads the factory presets (root "presets" with "preset" children) into the slots.
    void readFactoryPresets(const juce::XmlElement& root);

    // Sets every parameter's value (forced) and default from the record, whatever its flags,
    // and takes its extras.
    void setAllFromRecord(const PresetRecord& record);
    // Puts the current values and extras into a record (not the A/B states).
    void captureInto(PresetRecord& record) const;

    bool isSelectable(int slot) const;
    bool isValidSlot(int slot) const { return slot >= 0 && slot < (int) presetSlots.size(); }

    static int slotNumber(int slot);
    static int slotForNumber(int number);

    std::set<juce::String> extraKeys;
    ExtrasMap currentExtras;
    ExtrasMap defaultExtras;
    std::vector<PresetRecord> presetSlots;
    std::vector<PresetRecord> initialPresetSlots;
    // The slot as last read from or written to the settings file: a saved default or user preset
    // tests as modified against this, not against the placeholder it was built as.
    std::vector<PresetRecord> savedPresetSlots;
    int factoryPresetCount = kFactoryPresetCount;
    int userPresetCount = kUserPresetCount;
    int currentPreset = 0;
    bool presetChosen = false;
    PresetRecord stateA;
    PresetRecord stateB;
    // The changed-since-restore marks of each A/B state: what differs between A and B is not a
    // change since the restore in the other.
    std::vector<bool> changedA = std::vector<bool>((size_t) kNumParameters, false);
    std::vector<bool> changedB = std::vector<bool>((size_t) kNumParameters, false);
    bool bActive = false;
    bool abLinked = true;
    // Read and cleared by the window without the lock.
    std::atomic<bool> presetListChanged{ false };
    std::atomic<bool> currentPresetChanged{ true };
    bool restoredStatePlaying = false;
    // The values as the state restored them. What was changed since, by whatever hand (the
    // window, the host's controls or automation, a pasted state), each parameter tells by its
    // mark, so a value set back to exactly its restored value by hand still counts.
    std::vector<double> restoredValues = std::vector<double>((size_t) kNumParameters, 0.0);

private:
    // What the settings file held the last time this manager read it, and the records its saved
    // presets give when read over their slots as built. A host's preset load asks for them again:
    // parsing twenty presets costs milliseconds on the host's thread under the controller's lock,
    // so the file is parsed again only when its bytes changed.
    struct SavedInFile
    {
        bool valid = false;
        juce::uint64 key = 0;
        bool readable = true;
        std::vector<PresetRecord> records;    // by slot
        std::vector<juce::uint64> identities; // by slot: 0 when the file holds none there
    };
    // The caller holds the file's lock.
    const SavedInFile& savedInFile(const juce::String& fileName);
    SavedInFile fileRead;
    // By slot: the identity of the preset in the file this instance lists there (0: none). A
    // digest of the whole element, with the stamp every write gives it, so a number reused for
    // another preset, a rename or an overwrite never passes for the preset listed.
    std::vector<juce::uint64> listedIdentity = std::vector<juce::uint64>((size_t) kNumSlots, 0);
    // Each preset this instance wrote over, to what the write made of it.
    std::map<juce::uint64, juce::uint64> ownRewrites;
    bool isFileSlot(int slot) const { return slot == 0 || (slot >= factoryPresetCount && isValidSlot(slot)); }
    void takeFromFile(int slot, const SavedInFile& read);

    void captureTo(PresetRecord& target) const;
    void captureEditsSinceRestore(PresetRecord& target) const;
    bool comparesWithSaved(int slot) const;
    // wholeRecord: the slot's name and every parameter count, else only what a preset sets.
    bool differsFromCurrentPreset(bool wholeRecord) const;
};

// Builds a processor's manager: the 81 parameters, the slots and the factory presets, with
// "Default" loaded. Returns null when the parameters cannot be built.
std::unique_ptr<ParamManager> createParamManager();
} // namespace orv
