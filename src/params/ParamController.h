#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "params/HistoryRing.h"
#include "params/MillisecondClock.h"
#include "params/ParamManager.h"
#include "base/RecursivePiMutex.h"

namespace orv
{
// The per-processor owner of the parameter state: edits from the window with their undo
// entries, presets and A/B states, undo and redo, the product settings and whole states given
// as preset text. Every operation runs under `lock`; file operations then take the settings
// file's locks (lock order: `lock`, settingsAccessLock, presetFileLock).
class ParamController
{
public:
    static constexpr int kHistorySize = HistoryRing::kDefaultCapacity;
    // Merge windows of the undo history, in milliseconds.
    static constexpr juce::uint32 kMergeWindowMs = 49;
    static constexpr juce::uint32 kRunWindowMs = 1000;
    // Preset texts arrive from the clipboard and from e-mails: anything larger or deeper than a
    // state could ever be is refused before it is parsed.
    static constexpr int kMaxPresetTextLength = 256 * 1024;
    static constexpr int kMaxPresetTextTags = 256;

    ParamController(std::unique_ptr<ParamManager> manager, const juce::String& confFileName,
                    MillisecondClock clock = systemMillisecondClock());
    ~ParamController();

    ParamController(const ParamController&) = delete;
    ParamController& operator=(const ParamController&) = delete;

    ParamManager& getManager() { return *manager; }
    const ParamManager& getManager() const { return *manager; }
    const juce::File& getConfFile() const { return confFile; }

    // Edits from the window.
    void beginGesture(int index);
    void setParameterNormalised(int index, float normalised);
    void endGesture(int index);
    // Several edits that belong together (one click writing several parameters). With withUndo
    // the changed ones become one undo step of their own, whatever the time since the previous
    // edit or until the next one. Every consumer's change flag of a changed parameter is raised
    // either way; the caller tells the host.
    void setParametersNormalised(const std::vector<std::pair<int, float>>& changes, bool withUndo);

    void getStateXml(juce::XmlElement& element);
    juce::String getPresetName(int slot);
    bool presetNameExists(const juce::String& name, bool ignoreCase);

    // Presets and A/B states. The saving operations return whether the settings file now holds
    // the preset; on failure nothing in memory claims otherwise.
    void selectPreset(int slot);
    // Makes a valid slot current and loads it, as a pick does, but with no undo step and no
    // flags brought up to date: for a restore, which ends with its own. The caller holds lock.
    void makeCurrent(int slot);
    bool selectNextPreset();
    bool selectPreviousPreset();
    void revertToOriginalState();
    bool saveCurrentPreset();
    // Saves what plays as a user preset in `slot`, which must still be free in the settings file
    // (or hold the preset this instance lists there) when the file is written.
    bool saveAsUserPreset(int slot, const juce::String& name);
    // Saves what plays as a new user preset in a slot the settings file holds free, chosen under
    // the file's lock; the slot, or -1 when nothing was saved.
    int saveAsNewUserPreset(const juce::String& name);
    // The list follows the settings file (the preset menu opens): presets other instances or
    // processes saved, renamed, overwrote or deleted since this one read it are listed as the
    // file holds them. Returns whether the list changed.
    bool followPresetFile();
    // The last save, overwrite or deletion changed nothing because the file no longer held the
    // preset this instance listed; the list now shows what it holds.
    bool presetChangedElsewhere();
    // The last save, overwrite or deletion wrote nothing because another process held the
    // settings for longer than an operation waits.
    bool presetFileBusy();
    // The last save, overwrite or deletion wrote nothing because the settings file does not
    // parse; and whether it does not now.
    bool presetFileDamaged();
    bool settingsFileDamaged();
    // The user preset that plays is no longer in the settings file as this instance listed it
    // (see GoneFromFile): inactive otherwise.
    GoneFromFile presetGoneFromFile();
    bool saveAsDefaultPreset();
    bool revertDefaultPreset();
    void renamePreset(int slot, const juce::String& name);

    // "Overwrite/Rename Selected User Preset": the current values go to the chosen user preset's
    // file entry under the name it has; only once that is written is it renamed, so a failed
    // write leaves the preset, in the file and here, as it was. A name that is empty or belongs
    // to another preset (in any letter case, here or in the settings file, which other instances
    // share) is refused before anything is touched. The rename is written, not undone: it leaves
    // no undo step, as a save leaves none.
    struct OverwriteOutcome
    {
        enum Result
        {
            refused,         // no user preset chosen, or a name it may not take
            notSaved,        // nothing written: the preset keeps its values and name
            saved,           // values written, the name was already this one
            savedAndRenamed, // values and new name written
            notRenamed,      // values written under the old name, the new one not
            changedElsewhere // nothing written: the file no longer holds the preset listed here
        };
        Result result = refused;
        juce::String previousName; // the name it had, for the user's messages
    };
    OverwriteOutcome overwriteCurrentUserPreset(const juce::String& newName);
    void switchToA();
    void switchToB();
    void copyAToB();
    void copyBToA();

    // A state the host restores over what the user made here: the next undo step brings back
    // everything it replaces in memory (values, slot, mark, the A/B states with their marks, what
    // the slots held here), and redo the restored state; what the settings file owns (user
    // presets, their names, the saved default) stays as it is then. The caller holds lock.
    void recordWholeState();

    // Undo and redo.
    bool undo();
    bool redo();
    // byUndo: the inverse is what the redo will apply (else what a later undo will).
    void makeInverseEntry(HistoryEntry& out, const HistoryEntry& entry, bool byUndo);
    void applyHistoryEntry(const HistoryEntry& entry);
    juce::String describeHistoryEntry(const HistoryEntry& entry);
    bool deleteCurrentUserPreset();

    // What the window's undo and redo buttons show, read in one go under the lock. The texts
    // cost a formatted description each: withTexts false reads only the counts.
    struct HistoryTexts
    {
        int undoCount = 0;
        int redoCount = 0;
        juce::String undoText;
        juce::String redoText;
    };
    HistoryTexts getHistoryTexts(bool withTexts = true);
    // Empties the undo and redo history (an instance opened with a project starts without steps).
    void clearHistory();
    const HistoryRing& getHistory() const { return history; }

    // Product settings file.
    bool getSetting(const juce::String& section, const juce::String& attribute, const juce::String& fallbackAttribute,
                    juce::String& out);
    bool setSetting(const juce::String& section, const juce::String& attribute, const juce::String& value);
    void applySnapSpec(int index, const juce::String& defaultSpec, bool consultFile);
    bool writeMissingSnapSpecs();

    // Whole states.
    void applyStateXml(const juce::XmlElement& element, bool fullState);
    void captureState(PresetRecord& record);
    void applyStateWithUndo(const PresetRecord& record);
    void setSampleRate(double rate);

    // Parses a preset text from outside (clipboard, e-mail, host project) through the checked
    // reader (SafeXml), with bounded size, depth and element count; null when it is not one.
    // Text built from outside bytes must come through SafeXml::textFromUtf8 first.
    static std::unique_ptr<juce::XmlElement> parsePresetText(const juce::String& text);

    RecursivePiMutex lock;
    std::atomic<int> lastSettingsChangeCount{ 0 };
    std::atomic<bool> stateEqualsOtherAB{ false };
    std::atomic<bool> presetModified{ false };
    std::atomic<bool> historyChanged{ false };
    std::atomic<bool> undoEnabled{ true };

private:
    bool isValidIndex(int index) const { return index >= 0 && index < manager->getNumParameters(); }
    // makeCurrent, which keeps a restored state that plays in the slot when keepRestoredState.
    void enterSlot(int slot, bool keepRestoredState);
    void closingFlags();
    void recordPresetValues();
    void recordPresetChange();
    void holdWhatPlaysIfRestored(HistoryEntry& entry) const;
    // A pick's step: the defaults that played and whether a preset was chosen, given back when
    // the step returns to the slot they played in.
    void holdDefaultsAndChoice(HistoryEntry& entry) const;
    void returnDefaultsAndChoice(const HistoryEntry& entry);
    // A step that replaces what plays at once: the slot's record as it was, given back while the
    // file still holds the slot as it did then.
    void holdSlotRecord(HistoryEntry& entry) const;
    void returnSlotRecord(const HistoryEntry& entry);
    void returnToRestoredState(const HistoryEntry& entry);
    // What an undo or redo brought back into the current user slot played from the preset the
    // file held there then (savedThen, with its identity): when the file holds another since (not
    // this instance's own save of it), or none, what plays is kept unsaved as gone, so nothing done
    // next writes over the other's.
    void markGoneIfFileChanged(const PresetRecord& savedThen, juce::uint64 identity);
    void returnToGoneState(const HistoryEntry& entry, const GoneFromFile& gone);
    void putBackWhatThePickFound(const HistoryEntry& entry, int left);
    void holdWhatThePickLeft(HistoryEntry& inverse) const;
    void takeExactValue(const HistoryEntry& entry, int index, float normalised);
    void settleUndoneEdit(int index);
    std::vector<double> currentValues() const;
    std::vector<double> currentDefaults() const;
    void takeCurrentStateInto(PresetRecord& record, const juce::String* name);
    void revertSlotToSaved();
    void setNameFromHistory(const HistoryEntry& entry);
    void noteNameInFile(HistoryEntry& entry) const;
    // A name in use by another slot, here or in the settings file. The caller holds the file's
    // lock.
    bool isNameTakenByAnotherSlot(const juce::String& name, int slot);
    bool stepToSelectable(int direction);
    // The slot's records kept in the history (as a step found, entered or replaced it) are no
    // longer what it holds: "Default" reverted stays so, edits left in it included, whatever an
    // undo or redo brings back later.
    void forgetSlotInHistory(int slot);
    void copyState(bool aToB);
    // Both A/B states for a copy's step, what plays captured into them first; and the same put
    // back by its undo or redo, the live parameters too where the copy wrote what plays.
    std::shared_ptr<const ABPair> takeABPair();
    void putABPairBack(const HistoryEntry& entry);
    void switchAB(bool toB);

    // What a host's restore replaces and a failed save must give back. Putting it back leaves
    // the slots the settings file has changed since as they are now.
    using Snapshot = WholeState;
    Snapshot takeSnapshot() const;
    void restoreSnapshot(const Snapshot& snapshot, bool everySlot = false);
    // A host restore's memento made in the slot being deleted, as the deletion would have left
    // it: the slot reverted to its placeholder and fallback current.
    std::shared_ptr<const WholeState> withoutDeletedSlot(const WholeState& whole, int deleted, int fallback);
    // Makes `slot` the chosen preset with the values just taken into `target` and writes the file;
    // a failed write gives back everything as it was in `before`.
    bool commitSavedPreset(PresetRecord& target, int slot, const Snapshot& before);

    std::unique_ptr<ParamManager> manager;
    juce::String confFileName;
    juce::File confFile;
    std::vector<bool> touched;
    std::atomic<double> sampleRate{ 0.0 };
    HistoryRing history;
    // The slot a pick's undo or redo left, as it left it (see PickFound::entered).
    struct PickLeft
    {
        int slot = -1;
        PresetRecord entered, enteredSaved;
    } pickLeft;
};
} // namespace orv
