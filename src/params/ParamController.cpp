#include "params/ParamController.h"

#include <map>
#include <mutex>
#include <utility>

#include "params/ConfigFile.h"
#include "params/ProductSettingsCache.h"
#include "params/SafeXml.h"
#include "params/SettingsXmlAccess.h"

namespace orv
{
namespace
{
using Guard = std::lock_guard<RecursivePiMutex>;

juce::String quoted(const juce::String& text) { return "\"" + text + "\""; }

HistoryEntry::ValueBefore valueBefore(const Parameter& p) { return { p.getValue(), p.hasChangedSinceMark() }; }

juce::String textWithUnit(const Parameter& p, float normalised)
{
    juce::String text = p.getTextForNormalised(normalised);
    if (p.getUnit().isNotEmpty())
        text << " " << p.getUnit();
    return text;
}
} // namespace

ParamController::ParamController(std::unique_ptr<ParamManager> manager_, const juce::String& confFileName_,
                                 MillisecondClock clock)
    : manager(std::move(manager_)),
      confFileName(confFileName_),
      confFile(juce::File::isAbsolutePath(getConfigFilePath(confFileName_))
                   ? juce::File(getConfigFilePath(confFileName_))
                   : juce::File()),
      touched((size_t) manager->getNumParameters(), false),
      history(manager->getNumParameters(), std::move(clock), kHistorySize)
{
    // Presets saved in earlier sessions come back with the instance; without this they would
    // vanish from the list while still taking up their numbers in the file.
    Guard guard(lock);
    manager->loadSavedPresetsFromFile(confFileName);
}

ParamController::~ParamController() = default;

// ---------------------------------------------------------------------------------------------
// Edits

void ParamController::beginGesture(int index)
{
    if (! isValidIndex(index))
        return;
    Guard guard(lock);
    Parameter& p = manager->getParameter(index);
    if (undoEnabled && (p.getFlags() & ParamFlags::noUndo) == 0)
    {
        history.pushParameterChange(index, p.getNormalisedValue());
        history.newest().exactValues[index] = valueBefore(p);
        historyChanged = true;
    }
    touched[(size_t) index] = true;
}

void ParamController::setParameterNormalised(int index, float normalised)
{
    if (! isValidIndex(index))
        return;
    Guard guard(lock);
    Parameter& p = manager->getParameter(index);
    const float before = p.getNormalisedValue();
    const HistoryEntry::ValueBefore exactBefore = valueBefore(p);

    if (! touched[(size_t) index] && undoEnabled && (p.getFlags() & ParamFlags::noUndo) == 0 && before != normalised)
    {
        const juce::uint32 now = history.now();
        if (! history.hasNewest()
            || (history.newest().kind != HistoryEntry::kindParameter
                && history.newest().kind != HistoryEntry::kindParameters))
        {
            history.pushParameterChange(index, before);
            history.newest().exactValues[index] = exactBefore;
            historyChanged = true;
        }
        else
        {
            HistoryEntry& newest = history.newest();
            const juce::uint32 age = now - newest.timeStamp;
            if (age <= kMergeWindowMs)
            {
                // Changes that arrive together (a batch, a linked control) undo together.
                if (newest.kind == HistoryEntry::kindParameter && newest.parameterIndex != index)
                {
                    newest.kind = HistoryEntry::kindParameters;
                    newest.changedValues[newest.parameterIndex] = newest.oldNormalisedValue;
                    newest.parameterIndex = 0;
                    newest.oldNormalisedValue = 0.0f;
                }
                if (newest.kind == HistoryEntry::kindParameters && newest.changedValues.count(index) == 0)
                {
                    newest.changedValues[index] = before;
                    newest.exactValues[index] = exactBefore;
                }
                newest.timeStamp = now;
            }
            else if (newest.holdsParameter(index) && age < kRunWindowMs)
            {
                // A run of small edits of one parameter stays one step, keeping the value from
                // before the run.
                newest.timeStamp = now;
            }
            else
            {
                history.pushParameterChange(index, before);
                history.newest().exactValues[index] = exactBefore;
                historyChanged = true;
            }
        }
    }

    p.setNormalisedValue(normalised, true, ChangeFlags::allConsumers);
    stateEqualsOtherAB = false;
    presetModified = true;
}

void ParamController::endGesture(int index)
{
    if (! isValidIndex(index))
        return;
    Guard guard(lock);
    Parameter& p = manager->getParameter(index);
    if (undoEnabled && history.hasNewest() && (p.getFlags() & ParamFlags::noUndo) == 0)
    {
        const HistoryEntry& newest = history.newest();
        if (newest.kind == HistoryEntry::kindParameter && newest.parameterIndex == index
            && newest.oldNormalisedValue == p.getNormalisedValue())
        {
            history.popLast();
            stateEqualsOtherAB = manager->isStateEqualToOtherAB();
            historyChanged = true;
        }
    }
    touched[(size_t) index] = false;
}

void ParamController::setParametersNormalised(const std::vector<std::pair<int, float>>& changes, bool withUndo)
{
    Guard guard(lock);
    // Each parameter's value from before the call (the first time the list names it), and
    // whether its change goes into the history.
    std::map<int, std::pair<float, bool>> before;
    std::map<int, HistoryEntry::ValueBefore> exactBefore;
    for (const auto& [index, normalised] : changes)
    {
        if (! isValidIndex(index))
            continue;
        Parameter& p = manager->getParameter(index);
        if (before.count(index) == 0)
        {
            const bool recorded =
                withUndo && undoEnabled && ! touched[(size_t) index] && (p.getFlags() & ParamFlags::noUndo) == 0;
            before[index] = { p.getNormalisedValue(), recorded };
            exactBefore[index] = valueBefore(p);
        }
        if (p.getNormalisedValue() != normalised)
            p.setNormalisedValue(normalised, true, ChangeFlags::allConsumers);
    }

    // Only what ended up different counts: a value set back to where it started needs no undo.
    bool changed = false;
    std::map<int, float> undoValues;
    for (const auto& [index, old] : before)
    {
        if (manager->getParameter(index).getNormalisedValue() == old.first)
            continue;
        changed = true;
        if (old.second)
            undoValues[index] = old.first;
    }
    if (! changed)
        return;
    stateEqualsOtherAB = false;
    presetModified = true;

    if (undoValues.size() == 1)
    {
        history.pushParameterChange(undoValues.begin()->first, undoValues.begin()->second);
        history.newest().exactValues[undoValues.begin()->first] = exactBefore[undoValues.begin()->first];
        historyChanged = true;
    }
    else if (undoValues.size() > 1)
    {
        HistoryEntry entry(history.now());
        entry.kind = HistoryEntry::kindParameters;
        entry.changedValues = undoValues;
        for (const auto& [index, value] : undoValues)
            entry.exactValues[index] = exactBefore[index];
        history.push(entry);
        historyChanged = true;
    }
}

void ParamController::getStateXml(juce::XmlElement& element)
{
    Guard guard(lock);
    PresetRecord record(manager->getNumParameters());
    manager->captureInto(record);
    manager->writeRecordToXml(record, element, false);
}

juce::String ParamController::getPresetName(int slot)
{
    Guard guard(lock);
    if (! manager->isValidSlot(slot))
        return "N/A";
    const juce::String& name = manager->presetSlots[(size_t) slot].name;
    return name.isEmpty() ? juce::String("N/A") : name;
}

bool ParamController::presetNameExists(const juce::String& name, bool ignoreCase)
{
    Guard guard(lock);
    for (const auto& record : manager->presetSlots)
        if (ignoreCase ? record.name.toLowerCase() == name.toLowerCase() : record.name == name)
            return true;
    // Another instance's presets reach this one only through the file.
    return manager->findSlotNamedInFile(confFileName, name, -1, ignoreCase) >= 0;
}

bool ParamController::isNameTakenByAnotherSlot(const juce::String& name, int slot)
{
    // The caller holds the file's lock: another instance cannot save the name between this look
    // and the write that follows it.
    for (int other = 0; other < (int) manager->presetSlots.size(); ++other)
        if (other != slot && manager->presetSlots[(size_t) other].name.equalsIgnoreCase(name))
            return true;
    return manager->findSlotNamedInFile(confFileName, name, slot, true) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Presets and A/B

void ParamController::makeCurrent(int slot) { enterSlot(slot, true); }

void ParamController::enterSlot(int slot, bool keepRestoredState)
{
    manager->captureCurrentState();
    // A pick of the slot whose preset went from the file is a pick of what the file holds there.
    const bool wasGone = std::exchange(manager->gone, GoneFromFile()).active;
    if (keepRestoredState && ! wasGone && slot == manager->currentPreset && manager->isRestoredStatePlaying())
    {
        // Picking the slot that plays a restored state keeps what plays.
        manager->presetChosen = true;
        return;
    }
    manager->endRestoredState();
    manager->loadRecord(manager->presetSlots[(size_t) slot]);
    if (manager->currentPreset != slot)
    {
        manager->currentPreset = slot;
        manager->currentPresetChanged = true;
    }
    manager->presetChosen = true;
}

void ParamController::closingFlags()
{
    stateEqualsOtherAB = manager->isStateEqualToOtherAB();
    presetModified = manager->isCurrentPresetModified();
}

std::vector<double> ParamController::currentValues() const
{
    std::vector<double> values((size_t) manager->getNumParameters());
    for (int i = 0; i < manager->getNumParameters(); ++i)
        values[(size_t) i] = manager->getParameter(i).getValue();
    return values;
}

std::vector<double> ParamController::currentDefaults() const
{
    std::vector<double> defaults((size_t) manager->getNumParameters());
    for (int i = 0; i < manager->getNumParameters(); ++i)
        defaults[(size_t) i] = manager->getParameter(i).getDefault();
    return defaults;
}

void ParamController::recordPresetValues()
{
    if (! undoEnabled)
        return;
    const juce::String name = manager->isValidSlot(manager->currentPreset)
                                  ? manager->presetSlots[(size_t) manager->currentPreset].name
                                  : juce::String();
    history.pushPresetValues(name, currentValues(), manager->currentExtras);
    history.newest().defaults = currentDefaults();
    history.newest().presetIndex = manager->currentPreset;
    history.newest().restored = manager->getRestoredState();
    history.newest().presetChosen = manager->presetChosen;
    history.newest().gone = manager->gone;
    noteNameInFile(history.newest());
    holdSlotRecord(history.newest());
    historyChanged = true;
}

void ParamController::holdSlotRecord(HistoryEntry& entry) const
{
    const int c = manager->currentPreset;
    if (! manager->isValidSlot(c))
        return;
    auto found = std::make_shared<PickFound>();
    found->slot = c;
    found->record = manager->presetSlots[(size_t) c];
    found->saved = manager->savedPresetSlots[(size_t) c];
    // Read only for a step made while the preset was listed (markGoneIfFileChanged): a step made
    // while it was gone keeps the gone state itself, identity included, and puts it back.
    found->identity = manager->identityPlaying();
    entry.found = std::move(found);
}

void ParamController::markGoneIfFileChanged(const PresetRecord& savedThen, juce::uint64 identity)
{
    if (manager->gone.active || ! savedThen.loaded)
        return;
    manager->gone = manager->goneSince(manager->currentPreset, savedThen.name, identity);
}

void ParamController::returnSlotRecord(const HistoryEntry& entry)
{
    // Unless the file changed the slot since: it then keeps what the file holds.
    const int c = manager->currentPreset;
    if (entry.found == nullptr || entry.found->slot != c
        || ! entry.found->saved.holdsTheSameAs(manager->savedPresetSlots[(size_t) c]))
        return;
    if (manager->presetSlots[(size_t) c].name != entry.found->record.name)
        manager->presetListChanged = true;
    manager->presetSlots[(size_t) c] = entry.found->record;
}

void ParamController::noteNameInFile(HistoryEntry& entry) const
{
    const int c = manager->currentPreset;
    const bool inFile = manager->isValidSlot(c) && manager->savedPresetSlots[(size_t) c].loaded;
    entry.slotInFile = inFile;
    entry.nameInFile = inFile ? manager->savedPresetSlots[(size_t) c].name : juce::String();
}

void ParamController::recordPresetChange()
{
    history.pushPresetChange(manager->currentPreset);
    holdWhatPlaysIfRestored(history.newest());
}

void ParamController::holdDefaultsAndChoice(HistoryEntry& entry) const
{
    // An A/B state brings the defaults it played with into the slot it plays in: the slot's record
    // does not hold them.
    entry.defaults = currentDefaults();
    entry.presetChosen = manager->presetChosen;
}

void ParamController::returnDefaultsAndChoice(const HistoryEntry& entry)
{
    if (entry.presetIndex != manager->currentPreset)
        return;
    for (int i = 0; i < manager->getNumParameters() && i < (int) entry.defaults.size(); ++i)
    {
        Parameter& p = manager->getParameter(i);
        if ((p.getFlags() & ParamFlags::keptOnLoad) == 0)
            p.setDefault(entry.defaults[(size_t) i]);
    }
    manager->presetChosen = entry.presetChosen;
}

void ParamController::holdWhatPlaysIfRestored(HistoryEntry& entry) const
{
    // A restored state plays values its slot's record does not hold: the step keeps them, so
    // undoing a pick brings back exactly what played, not the slot as built. So does a preset
    // gone from the file, whose slot now holds what the file holds, and a user preset, which
    // another instance may change in the file before the step comes back: its slot then takes
    // what the file holds when the list follows it.
    entry.restored = manager->getRestoredState();
    entry.gone = manager->gone;
    const int c = manager->currentPreset;
    entry.identity = ! entry.gone.active && c >= manager->factoryPresetCount ? manager->identityListed(c) : 0;
    if (! entry.restored.playing && ! entry.gone.active && entry.identity == 0)
        return;
    entry.values = currentValues();
    entry.extras = manager->currentExtras;
    if (entry.gone.active || entry.identity != 0)
        entry.defaults = currentDefaults();
    if (entry.identity != 0)
        noteNameInFile(entry);
}

void ParamController::returnToGoneState(const HistoryEntry& entry, const GoneFromFile& gone)
{
    manager->captureCurrentState();
    manager->endRestoredState();
    if (manager->currentPreset != entry.presetIndex)
    {
        manager->currentPreset = entry.presetIndex;
        manager->currentPresetChanged = true;
    }
    manager->presetChosen = true;
    for (int i = 0; i < manager->getNumParameters() && i < (int) entry.values.size(); ++i)
    {
        Parameter& p = manager->getParameter(i);
        if ((p.getFlags() & ParamFlags::keptOnLoad) != 0)
            continue;
        p.setValue(entry.values[(size_t) i], true);
        if (i < (int) entry.defaults.size())
            p.setDefault(entry.defaults[(size_t) i]);
    }
    manager->currentExtras = entry.extras;
    manager->resumeRestoredState(entry.restored);
    manager->resumeGone(gone);
}

void ParamController::returnToRestoredState(const HistoryEntry& entry)
{
    makeCurrent(entry.presetIndex);
    for (int i = 0; i < manager->getNumParameters() && i < (int) entry.values.size(); ++i)
    {
        Parameter& p = manager->getParameter(i);
        // As with any pick: what presets do not set stays as the user has it now.
        if ((p.getFlags() & ParamFlags::keptOnLoad) == 0)
            p.setValue(entry.values[(size_t) i], true);
    }
    manager->currentExtras = entry.extras;
    manager->resumeRestoredState(entry.restored);
}

void ParamController::putBackWhatThePickFound(const HistoryEntry& entry, int left)
{
    if (entry.found == nullptr)
        return;
    const PickFound& found = *entry.found;
    // The slot left gets back what it held when the undo or redo before entered it, unless the
    // file changed it since (it then keeps what the file holds).
    if (found.slot == left && manager->isValidSlot(left) && left != manager->currentPreset
        && found.saved.holdsTheSameAs(manager->savedPresetSlots[(size_t) left]))
        manager->presetSlots[(size_t) left] = found.record;
    if (! found.holdsPair)
        return;
    manager->stateA = found.pair.stateA;
    manager->stateB = found.pair.stateB;
    manager->changedA = found.pair.changedA;
    manager->changedB = found.pair.changedB;
}

void ParamController::holdWhatThePickLeft(HistoryEntry& inverse) const
{
    // The pick's undo or redo just left the slot its inverse enters: the inverse gives that slot
    // back as it was left, captured with what played there.
    if (inverse.kind != HistoryEntry::kindPresetChange || inverse.found == nullptr
        || pickLeft.slot != inverse.presetIndex || ! manager->isValidSlot(pickLeft.slot))
        return;
    auto found = std::make_shared<PickFound>(*inverse.found);
    found->enteredSlot = pickLeft.slot;
    found->entered = pickLeft.entered;
    found->enteredSaved = pickLeft.enteredSaved;
    inverse.found = std::move(found);
}

void ParamController::selectPreset(int slot)
{
    Guard guard(lock);
    if (undoEnabled)
    {
        recordPresetChange();
        holdDefaultsAndChoice(history.newest());
        historyChanged = true;
    }
    if (manager->isValidSlot(slot))
        makeCurrent(slot);
    closingFlags();
}

bool ParamController::stepToSelectable(int direction)
{
    Guard guard(lock);
    if (undoEnabled)
    {
        recordPresetChange();
        holdDefaultsAndChoice(history.newest());
    }

    bool found = false;
    for (int slot = manager->currentPreset + direction; manager->isValidSlot(slot); slot += direction)
    {
        if (manager->isSelectable(slot))
        {
            makeCurrent(slot);
            found = true;
            break;
        }
    }
    if (undoEnabled)
    {
        if (found)
            historyChanged = true;
        else
            history.popLast();
    }
    closingFlags();
    return found;
}

bool ParamController::selectNextPreset() { return stepToSelectable(1); }

bool ParamController::selectPreviousPreset() { return stepToSelectable(-1); }

void ParamController::revertSlotToSaved()
{
    const int c = manager->currentPreset;
    const bool factorySlot = c < manager->factoryPresetCount && (c != 0 || ! manager->presetSlots[0].loaded);
    if (factorySlot)
        manager->revertCurrentPreset();
    else
        manager->reloadCurrentPresetFromFile(confFileName);
}

void ParamController::revertToOriginalState()
{
    Guard guard(lock);
    // The original of a preset gone from the file is gone too: reading the slot back would play
    // the preset the file now holds there, which the user did not choose.
    if (manager->gone.active)
        return;
    auto revert = [this] {
        recordPresetValues();
        revertSlotToSaved();
        stateEqualsOtherAB = manager->isStateEqualToOtherAB();
        presetModified = false;
    };
    const int c = manager->currentPreset;
    if (c < manager->factoryPresetCount || ! manager->isValidSlot(c))
    {
        revert();
        return;
    }
    // A user preset's original is what the file holds, which another instance may have changed,
    // renamed or deleted since this one looked (its menu not opened since): the list follows the
    // file first, under the same access as the read, and a preset gone from it is kept unsaved.
    ProductSettingsCache::FileAccess access(confFileName, ProductSettingsCache::FileAccess::Purpose::read);
    manager->followFile(confFileName);
    if (manager->gone.active)
    {
        closingFlags();
        return;
    }
    revert();
}

bool ParamController::saveCurrentPreset()
{
    Guard guard(lock);
    if (manager->gone.active)
    {
        // Its slot lists another preset now: saving there would write over it.
        manager->changedElsewhere = true;
        return false;
    }
    ProductSettingsCache::FileAccess access(confFileName);
    if (! manager->saveCurrentPresetToFile(confFileName))
        return false;
    presetModified = false;
    return true;
}

void ParamController::takeCurrentStateInto(PresetRecord& record, const juce::String* name)
{
    manager->captureInto(record);
    if (name != nullptr && record.name != *name)
    {
        record.name = *name;
        record.modified = true;
    }
}

ParamController::Snapshot ParamController::takeSnapshot() const
{
    Snapshot s;
    s.slots = manager->presetSlots;
    s.saved = manager->savedPresetSlots;
    s.stateA = manager->stateA;
    s.stateB = manager->stateB;
    s.extras = manager->currentExtras;
    for (int i = 0; i < manager->getNumParameters(); ++i)
    {
        s.values.push_back(manager->getParameter(i).getValue());
        s.defaults.push_back(manager->getParameter(i).getDefault());
    }
    s.currentPreset = manager->currentPreset;
    s.presetChosen = manager->presetChosen;
    s.bActive = manager->bActive;
    s.abLinked = manager->abLinked;
    s.changedA = manager->changedA;
    s.changedB = manager->changedB;
    s.restored = manager->getRestoredState();
    s.marks = manager->getChangedMarks();
    s.gone = manager->gone;
    s.identity = manager->identityPlaying();
    return s;
}

void ParamController::restoreSnapshot(const Snapshot& s, bool everySlot)
{
    // A slot whose saved record the file still holds as it did then gets back what it held here;
    // one the file has changed since keeps what it holds now, or the list would lose a preset the
    // file has (and offer its name again) or show an overwritten one as it was.
    for (size_t slot = 0; slot < s.slots.size() && slot < manager->presetSlots.size(); ++slot)
    {
        const bool fileUnchanged = slot < s.saved.size() && slot < manager->savedPresetSlots.size()
                                   && s.saved[slot].holdsTheSameAs(manager->savedPresetSlots[slot]);
        if (fileUnchanged || everySlot)
            manager->presetSlots[slot] = s.slots[slot];
    }
    manager->stateA = s.stateA;
    manager->stateB = s.stateB;
    manager->currentExtras = s.extras;
    for (int i = 0; i < manager->getNumParameters(); ++i)
    {
        manager->getParameter(i).setValue(s.values[(size_t) i], true);
        manager->getParameter(i).setDefault(s.defaults[(size_t) i]);
    }
    if (manager->currentPreset != s.currentPreset)
        manager->currentPresetChanged = true;
    manager->currentPreset = s.currentPreset;
    manager->presetChosen = s.presetChosen;
    manager->bActive = s.bActive;
    manager->abLinked = s.abLinked;
    manager->changedA = s.changedA;
    manager->changedB = s.changedB;
    manager->resumeRestoredState(s.restored);
    manager->setChangedMarks(s.marks);
    manager->resumeGone(s.gone);
    if (manager->isValidSlot(s.currentPreset) && s.currentPreset < (int) s.saved.size())
        markGoneIfFileChanged(s.saved[(size_t) s.currentPreset], s.identity);
    manager->presetListChanged = true;
}

void ParamController::recordWholeState()
{
    if (! undoEnabled)
        return;
    HistoryEntry entry(history.now());
    entry.kind = HistoryEntry::kindHostRestore;
    entry.text = manager->isValidSlot(manager->currentPreset)
                     ? manager->presetSlots[(size_t) manager->currentPreset].name
                     : juce::String();
    entry.whole = std::make_shared<const WholeState>(takeSnapshot());
    history.push(entry);
    historyChanged = true;
}

bool ParamController::saveAsUserPreset(int slot, const juce::String& name)
{
    Guard guard(lock);
    manager->changedElsewhere = false;
    manager->fileBusy = false;
    manager->fileDamaged = false;
    if (! manager->isValidSlot(slot))
        return false;
    ProductSettingsCache::FileAccess access(confFileName);
    // The window checked the name when it was typed; another instance may have saved it since.
    if (slot >= manager->factoryPresetCount && isNameTakenByAnotherSlot(name, slot))
        return false;
    const Snapshot before = takeSnapshot();

    PresetRecord& target = manager->presetSlots[(size_t) slot];
    takeCurrentStateInto(target, &name);
    if (manager->currentPreset != slot)
        revertSlotToSaved();

    if (! commitSavedPreset(target, slot, before))
        return false;
    manager->presetListChanged = true;
    return true;
}

int ParamController::saveAsNewUserPreset(const juce::String& name)
{
    Guard guard(lock);
    ProductSettingsCache::FileAccess access(confFileName);
    // The list as the file holds it, so the slot the file has free is free here too.
    manager->followFile(confFileName);
    const int slot = manager->findFreeUserSlot(confFileName);
    // The number chosen is one of the save's checks: nobody takes it before the write.
    if (slot >= 0 && ParamManager::betweenCheckAndWrite != nullptr)
        ParamManager::betweenCheckAndWrite();
    if (slot < 0 || ! saveAsUserPreset(slot, name))
        return -1;
    return slot;
}

bool ParamController::followPresetFile()
{
    Guard guard(lock);
    if (! manager->followFile(confFileName))
        return false;
    presetModified = manager->isCurrentPresetModified();
    return true;
}

bool ParamController::presetChangedElsewhere()
{
    Guard guard(lock);
    return manager->changedElsewhere;
}

bool ParamController::presetFileBusy()
{
    Guard guard(lock);
    return manager->fileBusy;
}

bool ParamController::presetFileDamaged()
{
    Guard guard(lock);
    return manager->fileDamaged;
}

bool ParamController::settingsFileDamaged()
{
    Guard guard(lock);
    return manager->isFileDamaged(confFileName);
}

GoneFromFile ParamController::presetGoneFromFile()
{
    Guard guard(lock);
    return manager->gone;
}

bool ParamController::saveAsDefaultPreset()
{
    Guard guard(lock);
    manager->changedElsewhere = false;
    manager->fileBusy = false;
    manager->fileDamaged = false;
    ProductSettingsCache::FileAccess access(confFileName);
    const Snapshot before = takeSnapshot();

    PresetRecord& target = manager->presetSlots[0];
    takeCurrentStateInto(target, nullptr);
    return commitSavedPreset(target, 0, before);
}

bool ParamController::commitSavedPreset(PresetRecord& target, int slot, const Snapshot& before)
{
    manager->captureCurrentState();
    manager->setAllFromRecord(target);
    if (manager->currentPreset != slot)
    {
        manager->currentPreset = slot;
        manager->currentPresetChanged = true;
    }
    manager->presetChosen = true;

    // What plays becomes a preset again; a failed save gives the gone state back with the rest.
    manager->gone = GoneFromFile();
    if (! manager->saveCurrentPresetToFile(confFileName))
    {
        restoreSnapshot(before);
        return false;
    }
    target.loaded = true;
    presetModified = manager->isCurrentPresetModified();
    return true;
}

bool ParamController::revertDefaultPreset()
{
    Guard guard(lock);
    manager->changedElsewhere = false;
    manager->fileBusy = false;
    manager->fileDamaged = false;
    ProductSettingsCache::FileAccess access(confFileName);
    // Mark the file first: if that fails, the saved default would come back with the next
    // instance, so nothing is reverted in memory either.
    if (! manager->markPresetDeletedInFile(confFileName, 0))
        return false;
    forgetSlotInHistory(0);

    if (manager->currentPreset != 0)
    {
        // From another slot it is a pick of "Default" as built: its undo gives back what played in
        // the slot it played in (values, defaults, a restored or gone state), and the pick's redo
        // enters "Default" as this did. The saved default is the file's and stays reverted.
        if (undoEnabled)
        {
            recordPresetChange();
            holdDefaultsAndChoice(history.newest());
            historyChanged = true;
        }
        PresetRecord& record = manager->presetSlots[0];
        const juce::String oldName = record.name;
        record = manager->initialPresetSlots[0];
        record.modified = false;
        record.loaded = false;
        manager->savedPresetSlots[0].loaded = false;
        if (record.name != oldName)
            manager->presetListChanged = true;
        enterSlot(0, false);
        closingFlags();
        return true;
    }

    recordPresetValues();
    manager->captureCurrentState();
    manager->setAllFromRecord(manager->presetSlots[0]);
    manager->presetChosen = true;
    manager->revertCurrentPreset();
    closingFlags();
    return true;
}

void ParamController::forgetSlotInHistory(int slot)
{
    const int oldest = history.getOldestIndex();
    const int count = history.getUndoCount() + history.getRedoCount();
    for (int k = 0; k < count; ++k)
    {
        HistoryEntry& e = history.at(oldest + k);
        if (e.found != nullptr && (e.found->slot == slot || e.found->enteredSlot == slot))
        {
            auto found = std::make_shared<PickFound>(*e.found);
            if (found->slot == slot)
                found->slot = -1;
            if (found->enteredSlot == slot)
                found->enteredSlot = -1;
            e.found = std::move(found);
        }
        if (e.whole != nullptr && slot < (int) e.whole->slots.size())
        {
            auto whole = std::make_shared<WholeState>(*e.whole);
            PresetRecord& record = whole->slots[(size_t) slot];
            record = manager->initialPresetSlots[(size_t) slot];
            record.modified = false;
            record.loaded = false;
            e.whole = std::move(whole);
        }
    }
}

void ParamController::renamePreset(int slot, const juce::String& name)
{
    Guard guard(lock);
    if (! manager->isValidSlot(slot))
        return;
    PresetRecord& record = manager->presetSlots[(size_t) slot];
    const bool nameable = slot != 0 || manager->presetChosen;

    if (slot != manager->currentPreset)
    {
        if (nameable && record.name != name)
        {
            record.name = name;
            record.modified = true;
            manager->presetListChanged = true;
            presetModified = true;
        }
        return;
    }

    if (undoEnabled)
    {
        HistoryEntry entry(history.now());
        entry.kind = HistoryEntry::kindRename;
        entry.text = record.name;
        noteNameInFile(entry);
        history.push(entry);
    }
    if (nameable && record.name != name)
    {
        record.name = name;
        record.modified = true;
        manager->presetListChanged = true;
        presetModified = true;
        if (undoEnabled)
            historyChanged = true;
    }
    else if (undoEnabled)
    {
        history.popLast();
    }
}

ParamController::OverwriteOutcome ParamController::overwriteCurrentUserPreset(const juce::String& newName)
{
    Guard guard(lock);
    manager->changedElsewhere = false;
    manager->fileBusy = false;
    manager->fileDamaged = false;
    OverwriteOutcome outcome;
    const int index = manager->currentPreset;
    if (! manager->isValidSlot(index) || index < manager->factoryPresetCount)
        return outcome;
    outcome.previousName = getPresetName(index);
    const bool renaming = newName != outcome.previousName;
    if (newName.trim().isEmpty())
        return outcome;

    ProductSettingsCache::FileAccess access(confFileName);
    // Under the file's lock: a name another instance saved a moment ago is taken too.
    if (renaming && presetNameExists(newName, true))
        return outcome;
    if (! saveCurrentPreset())
    {
        outcome.result = manager->changedElsewhere ? OverwriteOutcome::changedElsewhere : OverwriteOutcome::notSaved;
        return outcome;
    }
    if (! renaming)
    {
        outcome.result = OverwriteOutcome::saved;
        return outcome;
    }

    // Taken after the values are safe: a failed rename gives back this state. A rename the file
    // takes is a file operation, like a save: no undo step, since an undo that renamed only here
    // would list a name the file no longer holds and free the new one for a second preset.
    const Snapshot before = takeSnapshot();
    PresetRecord& record = manager->presetSlots[(size_t) index];
    record.name = newName;
    record.modified = true;
    manager->presetListChanged = true;
    if (! saveCurrentPreset())
    {
        restoreSnapshot(before);
        presetModified = manager->isCurrentPresetModified();
        outcome.result = OverwriteOutcome::notRenamed;
        return outcome;
    }
    outcome.result = OverwriteOutcome::savedAndRenamed;
    return outcome;
}

void ParamController::switchAB(bool toB)
{
    Guard guard(lock);
    if (undoEnabled)
    {
        history.pushABSwitch(manager->bActive);
        historyChanged = true;
    }
    manager->makeABStateLive(toB);
    presetModified = manager->isCurrentPresetModified();
}

void ParamController::switchToA() { switchAB(false); }

void ParamController::switchToB() { switchAB(true); }

void ParamController::copyState(bool aToB)
{
    Guard guard(lock);
    PresetRecord& target = aToB ? manager->stateB : manager->stateA;
    const PresetRecord& source = aToB ? manager->stateA : manager->stateB;
    // Capture first: the live state's stored record lags behind the parameters, and the copy
    // takes (and the step keeps) what really plays. The slot is not left, so it takes nothing
    // (see makeABStateLive).
    manager->captureABState();
    if (undoEnabled)
    {
        HistoryEntry entry(history.now());
        entry.kind = aToB ? HistoryEntry::kindCopyAToB : HistoryEntry::kindCopyBToA;
        entry.abLinked = manager->abLinked;
        entry.pair = takeABPair();
        history.push(entry);
        historyChanged = true;
    }

    target = source;
    (aToB ? manager->changedB : manager->changedA) = aToB ? manager->changedA : manager->changedB;
    const bool targetIsLive = aToB ? manager->bActive : ! manager->bActive;
    if (targetIsLive)
    {
        manager->setAllFromRecord(target);
        // What the copy brings is changed since the restore only where it was in its source.
        manager->setChangedMarks(aToB ? manager->changedB : manager->changedA);
    }
    manager->abLinked = false;
    stateEqualsOtherAB = true;
}

std::shared_ptr<const ABPair> ParamController::takeABPair()
{
    manager->captureABState();
    auto pair = std::make_shared<ABPair>();
    pair->stateA = manager->stateA;
    pair->stateB = manager->stateB;
    pair->changedA = manager->changedA;
    pair->changedB = manager->changedB;
    return pair;
}

void ParamController::putABPairBack(const HistoryEntry& entry)
{
    if (entry.pair == nullptr)
        return;
    const ABPair& pair = *entry.pair;
    // The live parameters move only where the copy wrote what plays: its target is the live state.
    const bool aToB = entry.kind == HistoryEntry::kindCopyAToB;
    const bool targetIsLive = aToB ? manager->bActive : ! manager->bActive;
    manager->stateA = pair.stateA;
    manager->stateB = pair.stateB;
    manager->changedA = pair.changedA;
    manager->changedB = pair.changedB;
    manager->abLinked = entry.abLinked;
    if (! targetIsLive)
        return;
    manager->setAllFromRecord(manager->bActive ? manager->stateB : manager->stateA);
    manager->setChangedMarks(manager->bActive ? manager->changedB : manager->changedA);
}

void ParamController::copyAToB() { copyState(true); }

void ParamController::copyBToA() { copyState(false); }

// ---------------------------------------------------------------------------------------------
// Undo and redo

bool ParamController::undo()
{
    Guard guard(lock);
    if (! undoEnabled || history.getUndoCount() == 0)
        return false;
    const HistoryEntry entry = history.newest();
    HistoryEntry inverse;
    makeInverseEntry(inverse, entry, true);
    applyHistoryEntry(entry);
    holdWhatThePickLeft(inverse);
    history.stepBack();
    history.at(history.getCurrentIndex()) = inverse;
    closingFlags();
    historyChanged = true;
    return true;
}

bool ParamController::redo()
{
    Guard guard(lock);
    if (! undoEnabled || history.getRedoCount() == 0)
        return false;
    const HistoryEntry entry = history.at(history.getCurrentIndex());
    HistoryEntry inverse;
    makeInverseEntry(inverse, entry, false);
    applyHistoryEntry(entry);
    holdWhatThePickLeft(inverse);
    history.at(history.getCurrentIndex()) = inverse;
    history.stepForward();
    closingFlags();
    historyChanged = true;
    return true;
}

void ParamController::makeInverseEntry(HistoryEntry& out, const HistoryEntry& entry, bool byUndo)
{
    Guard guard(lock);
    out = HistoryEntry(history.now());
    out.kind = entry.kind;
    const int c = manager->currentPreset;
    const juce::String currentName = manager->isValidSlot(c) ? manager->presetSlots[(size_t) c].name : juce::String();

    switch (entry.kind)
    {
        case HistoryEntry::kindParameter:
            out.parameterIndex = entry.parameterIndex;
            out.oldNormalisedValue = manager->getParameter(entry.parameterIndex).getNormalisedValue();
            out.exactValues[entry.parameterIndex] = valueBefore(manager->getParameter(entry.parameterIndex));
            break;
        case HistoryEntry::kindPresetChange:
            out.presetIndex = c;
            holdWhatPlaysIfRestored(out);
            holdDefaultsAndChoice(out);
            if (manager->isValidSlot(entry.presetIndex))
            {
                auto found = std::make_shared<PickFound>();
                found->slot = entry.presetIndex;
                found->record = manager->presetSlots[(size_t) entry.presetIndex];
                found->saved = manager->savedPresetSlots[(size_t) entry.presetIndex];
                if (byUndo)
                {
                    found->holdsPair = true;
                    found->pair = ABPair{ manager->stateA, manager->stateB, manager->changedA, manager->changedB };
                }
                out.found = std::move(found);
            }
            break;
        case HistoryEntry::kindHostRestore:
            out.text = currentName;
            out.whole = std::make_shared<const WholeState>(takeSnapshot());
            break;
        case HistoryEntry::kindPresetValues:
            out.text = currentName;
            out.values = currentValues();
            out.defaults = currentDefaults();
            out.presetIndex = c;
            out.extras = manager->currentExtras;
            out.restored = manager->getRestoredState();
            out.presetChosen = manager->presetChosen;
            out.gone = manager->gone;
            noteNameInFile(out);
            holdSlotRecord(out);
            break;
        case HistoryEntry::kindABSwitch: out.bWasActive = manager->bActive; break;
        case HistoryEntry::kindCopyAToB:
        case HistoryEntry::kindCopyBToA:
            out.abLinked = manager->abLinked;
            out.pair = takeABPair();
            break;
        case HistoryEntry::kindRename:
            out.text = currentName;
            noteNameInFile(out);
            break;
        case HistoryEntry::kindParameters:
            for (const auto& [index, value] : entry.changedValues)
            {
                out.changedValues[index] = manager->getParameter(index).getNormalisedValue();
                out.exactValues[index] = valueBefore(manager->getParameter(index));
            }
            break;
        default: break;
    }
}

void ParamController::setNameFromHistory(const HistoryEntry& entry)
{
    const int c = manager->currentPreset;
    if (! manager->isValidSlot(c) || (c == 0 && ! manager->presetChosen))
        return;
    // The settings file owns a saved preset's name: once it holds another name for the slot (a
    // rename written there since, by this instance or another), an older name would list here
    // what no other instance lists, and leave the file's name free for a second preset.
    const PresetRecord& saved = manager->savedPresetSlots[(size_t) c];
    if (saved.loaded != entry.slotInFile || (saved.loaded && saved.name != entry.nameInFile))
        return;
    const juce::String& text = entry.text;
    PresetRecord& record = manager->presetSlots[(size_t) c];
    if (record.name != text)
    {
        record.name = text;
        record.modified = true;
        manager->presetListChanged = true;
    }
}

void ParamController::applyHistoryEntry(const HistoryEntry& entry)
{
    Guard guard(lock);
    const int n = manager->getNumParameters();
    auto valueAt = [&entry](int i) { return i < (int) entry.values.size() ? entry.values[(size_t) i] : 0.0; };

    switch (entry.kind)
    {
        case HistoryEntry::kindParameter:
            manager->getParameter(entry.parameterIndex)
                .setNormalisedValue(entry.oldNormalisedValue, true, ChangeFlags::allConsumers);
            takeExactValue(entry, entry.parameterIndex, entry.oldNormalisedValue);
            break;
        case HistoryEntry::kindPresetChange:
        {
            pickLeft.slot = -1;
            if (! manager->isValidSlot(entry.presetIndex))
                break;
            const int left = manager->currentPreset;
            const int entered = entry.presetIndex;
            if (entry.found != nullptr && entry.found->enteredSlot == entered && entered != left
                && entry.found->enteredSaved.holdsTheSameAs(manager->savedPresetSlots[(size_t) entered]))
            {
                if (manager->presetSlots[(size_t) entered].name != entry.found->entered.name)
                    manager->presetListChanged = true;
                manager->presetSlots[(size_t) entered] = entry.found->entered;
            }
            // What played in a user preset the file no longer holds as it did then (another
            // instance changed it since, and the list followed) is no preset's now: it comes back
            // as it played, gone, never as what the file holds there.
            const GoneFromFile gone =
                entry.gone.active ? entry.gone : manager->goneSince(entered, entry.nameInFile, entry.identity);
            if (gone.active)
            {
                returnToGoneState(entry, gone);
            }
            else if (entry.restored.playing)
            {
                returnToRestoredState(entry);
            }
            else
            {
                // The slot played its own values then. A restored state playing there now (one a
                // save ended, brought back by an undo past the save) ends, as leaving it would.
                enterSlot(entry.presetIndex, false);
            }
            returnDefaultsAndChoice(entry);
            // Only a slot left behind is kept as left: a pick of the slot that plays leaves none,
            // and what it captured there is what plays, which whatever leaves the slot later (a
            // save puts back the preset it leaves) settles as it would with no undo between.
            pickLeft.slot = left != manager->currentPreset ? left : -1;
            if (pickLeft.slot >= 0 && manager->isValidSlot(left))
            {
                pickLeft.entered = manager->presetSlots[(size_t) left];
                pickLeft.enteredSaved = manager->savedPresetSlots[(size_t) left];
            }
            putBackWhatThePickFound(entry, left);
            break;
        }
        case HistoryEntry::kindHostRestore:
            if (entry.whole != nullptr)
                restoreSnapshot(*entry.whole);
            break;
        case HistoryEntry::kindPresetValues:
        {
            const bool sameSlot = entry.presetIndex == manager->currentPreset;
            returnSlotRecord(entry);
            for (int i = 0; i < n; ++i)
            {
                manager->getParameter(i).setValue(valueAt(i), true);
                if (sameSlot && i < (int) entry.defaults.size())
                    manager->getParameter(i).setDefault(entry.defaults[(size_t) i]);
            }
            // "Revert Default State To Factory Setting" in "Default" chose it.
            if (sameSlot)
                manager->presetChosen = entry.presetChosen;
            setNameFromHistory(entry);
            for (const auto& [key, text] : entry.extras)
                manager->currentExtras[key] = text;
            // A restored state reverted and brought back plays as a restored state again: its
            // values do not become the slot's.
            manager->resumeRestoredState(entry.restored);
            // What played then was a preset gone from the file, or is one now.
            if (sameSlot)
                manager->resumeGone(entry.gone);
            if (sameSlot && entry.found != nullptr && entry.found->slot == manager->currentPreset)
                markGoneIfFileChanged(entry.found->saved, entry.found->identity);
            break;
        }
        case HistoryEntry::kindABSwitch:
        {
            manager->makeABStateLive(entry.bWasActive);
            break;
        }
        case HistoryEntry::kindCopyAToB:
        case HistoryEntry::kindCopyBToA: putABPairBack(entry); break;
        case HistoryEntry::kindRename: setNameFromHistory(entry); break;
        case HistoryEntry::kindParameters:
            for (const auto& [index, value] : entry.changedValues)
            {
                manager->getParameter(index).setNormalisedValue(value, true, ChangeFlags::allConsumers);
                takeExactValue(entry, index, value);
            }
            break;
        default: break;
    }
}

void ParamController::takeExactValue(const HistoryEntry& entry, int index, float normalised)
{
    // The exact value the step kept, while it is the one its normalised value stands for, and
    // over a restored state whether it was changed since.
    const auto exact = entry.exactValues.find(index);
    if (exact == entry.exactValues.end())
    {
        settleUndoneEdit(index);
        return;
    }
    Parameter& p = manager->getParameter(index);
    if (p.valueToNormalised(exact->second.value) != normalised)
    {
        settleUndoneEdit(index);
        return;
    }
    p.setValue(exact->second.value, true);
    if (manager->isRestoredStatePlaying())
        p.setChangedSinceMark(exact->second.changedSinceRestore);
}

void ParamController::settleUndoneEdit(int index)
{
    // An edit made after a restore and undone back to the restored value is no edit of the slot:
    // the exact restored value comes back (the entry keeps it normalised, in single precision).
    if (! manager->isRestoredStatePlaying() || ! isValidIndex(index))
        return;
    Parameter& p = manager->getParameter(index);
    const double restored = manager->restoredValues[(size_t) index];
    if (p.getNormalisedValue() != p.valueToNormalised(restored))
        return;
    p.setValue(restored, true);
    p.setChangedSinceMark(false);
}

juce::String ParamController::describeHistoryEntry(const HistoryEntry& entry)
{
    Guard guard(lock);
    switch (entry.kind)
    {
        case HistoryEntry::kindParameter:
        {
            const Parameter& p = manager->getParameter(entry.parameterIndex);
            return "Change " + quoted(p.getDisplayName()) + " parameter value back to "
                   + textWithUnit(p, entry.oldNormalisedValue);
        }
        case HistoryEntry::kindPresetChange:
            return "Change the current preset back to "
                   + quoted(manager->isValidSlot(entry.presetIndex)
                                ? manager->presetSlots[(size_t) entry.presetIndex].name
                                : juce::String());
        case HistoryEntry::kindPresetValues:
        case HistoryEntry::kindHostRestore: return "Restore " + quoted(entry.text) + " preset values";
        case HistoryEntry::kindABSwitch: return juce::String("Restore A/B back to ") + (entry.bWasActive ? "B" : "A");
        case HistoryEntry::kindCopyAToB:
            return entry.abLinked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
        case HistoryEntry::kindCopyBToA:
            return entry.abLinked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
        case HistoryEntry::kindRename: return "Restore the preset name back to " + quoted(entry.text);
        case HistoryEntry::kindParameters:
        {
            juce::String text;
            int listed = 0;
            for (const auto& [index, value] : entry.changedValues)
            {
                const Parameter& p = manager->getParameter(index);
                text << (listed == 0 ? "Change " : " and ") << quoted(p.getDisplayName()) << " to "
                     << textWithUnit(p, value);
                if (++listed == 6)
                {
                    text << " <...>";
                    break;
                }
            }
            return text;
        }
        default: return {};
    }
}

ParamController::HistoryTexts ParamController::getHistoryTexts(bool withTexts)
{
    Guard guard(lock);
    HistoryTexts texts;
    texts.undoCount = history.getUndoCount();
    texts.redoCount = history.getRedoCount();
    if (! withTexts)
        return texts;
    if (texts.undoCount != 0)
        texts.undoText = describeHistoryEntry(history.newest());
    if (texts.redoCount != 0)
        texts.redoText = describeHistoryEntry(history.at(history.getCurrentIndex()));
    return texts;
}

void ParamController::clearHistory()
{
    Guard guard(lock);
    history.rebuild({}, 0);
    historyChanged = true;
}

bool ParamController::deleteCurrentUserPreset()
{
    Guard guard(lock);
    manager->changedElsewhere = false;
    manager->fileBusy = false;
    manager->fileDamaged = false;
    const int deleted = manager->currentPreset;
    if (deleted < manager->factoryPresetCount || ! manager->isValidSlot(deleted))
        return false;
    if (manager->gone.active)
    {
        // The slot lists another preset now, or none: what plays is no preset to delete.
        manager->changedElsewhere = true;
        return false;
    }

    ProductSettingsCache::FileAccess access(confFileName);
    // If the file cannot be marked the preset would return with the next instance: keep it.
    if (! manager->markPresetDeletedInFile(confFileName, deleted))
        return false;
    revertToOriginalState();
    history.dropRedo();

    const int oldest = history.getOldestIndex();
    const int count = history.getUndoCount();

    // First walk, newest to oldest: drop everything done in the deleted slot and every return
    // to it. A selection entry holds the slot that was current before it, so older entries
    // belong to that slot.
    int tracked = deleted;
    int fallback = -1;
    for (int k = count - 1; k >= 0; --k)
    {
        HistoryEntry& e = history.at(oldest + k);
        if (e.kind == HistoryEntry::kindHostRestore && e.whole != nullptr)
        {
            // A host's restore leads, like a pick, from the slot it found. It is the only holder
            // of what it replaced (the A and B states, what the other slots held), so it stays:
            // found in the deleted preset, its undo comes back in the slot the deletion falls
            // back to from there, as if the preset had been deleted before the restore.
            tracked = e.whole->currentPreset;
            if (tracked == deleted)
            {
                int from = 0;
                for (int older = k - 1; older >= 0; --older)
                {
                    const HistoryEntry& o = history.at(oldest + older);
                    if (o.kind == HistoryEntry::kindPresetChange && o.presetIndex != deleted
                        && manager->isValidSlot(o.presetIndex))
                    {
                        from = o.presetIndex;
                        break;
                    }
                }
                e.whole = withoutDeletedSlot(*e.whole, deleted, from);
                continue;
            }
            auto whole = std::make_shared<WholeState>(*e.whole);
            if (deleted < (int) whole->slots.size())
                whole->slots[(size_t) deleted] = manager->initialPresetSlots[(size_t) deleted];
            e.whole = std::move(whole);
        }
        else if (e.kind == HistoryEntry::kindPresetChange)
        {
            if (fallback < 0 && e.presetIndex != deleted)
                fallback = e.presetIndex;
            tracked = e.presetIndex;
            if (e.presetIndex == deleted)
                e = HistoryEntry(e.timeStamp);
        }
        else if ((e.kind == HistoryEntry::kindParameter || e.kind == HistoryEntry::kindPresetValues
                  || e.kind == HistoryEntry::kindRename || e.kind == HistoryEntry::kindParameters
                  || e.kind == HistoryEntry::kindABSwitch || e.kind == HistoryEntry::kindCopyAToB
                  || e.kind == HistoryEntry::kindCopyBToA)
                 && tracked == deleted)
        {
            e = HistoryEntry(e.timeStamp);
        }
    }

    // Second walk: selections that no longer change the slot are dropped as well.
    tracked = deleted;
    for (int k = count - 1; k >= 0; --k)
    {
        HistoryEntry& e = history.at(oldest + k);
        // Undone, a host's restore brings back the slot it found: the steps before it lead there.
        if (e.kind == HistoryEntry::kindHostRestore && e.whole != nullptr)
            tracked = e.whole->currentPreset;
        if (e.kind != HistoryEntry::kindPresetChange)
            continue;
        if (e.presetIndex == tracked)
            e = HistoryEntry(e.timeStamp);
        else
            tracked = e.presetIndex;
    }

    std::vector<HistoryEntry> kept;
    for (int k = 0; k < count; ++k)
        if (history.at(oldest + k).kind != HistoryEntry::kindEmpty)
            kept.push_back(history.at(oldest + k));
    int undoable = (int) kept.size();
    if (! kept.empty() && kept.back().kind == HistoryEntry::kindPresetChange && kept.back().presetIndex == fallback)
        --undoable; // the step into the deleted slot itself goes with it
    history.rebuild(kept, undoable);

    makeCurrent(fallback >= 0 && manager->isValidSlot(fallback) ? fallback : 0);
    closingFlags();
    historyChanged = true;
    return true;
}

std::shared_ptr<const WholeState> ParamController::withoutDeletedSlot(const WholeState& whole, int deleted,
                                                                      int fallback)
{
    // Played through on the manager itself, so the memento holds exactly what the deletion's own
    // steps would have made of that state; then what is here now comes back, every slot as it is.
    const Snapshot now = takeSnapshot();
    restoreSnapshot(whole, true);
    revertSlotToSaved();
    makeCurrent(fallback);
    auto result = std::make_shared<WholeState>(takeSnapshot());
    // The settings file's records as they were then: a slot the file changed since the restore
    // still keeps what it holds when the memento is put back. The deleted slot is as the file
    // holds it now, so its placeholder comes back.
    result->saved = whole.saved;
    if (deleted < (int) result->saved.size())
        result->saved[(size_t) deleted] = manager->savedPresetSlots[(size_t) deleted];
    restoreSnapshot(now, true);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Product settings

bool ParamController::getSetting(const juce::String& section, const juce::String& attribute,
                                 const juce::String& fallbackAttribute, juce::String& out)
{
    return ProductSettingsCache::get().getSetting(confFileName, confFile, section, attribute, fallbackAttribute, out);
}

bool ParamController::setSetting(const juce::String& section, const juce::String& attribute, const juce::String& value)
{
    return ProductSettingsCache::get().setSetting(confFileName, confFile, section, attribute, value);
}

void ParamController::applySnapSpec(int index, const juce::String& defaultSpec, bool consultFile)
{
    if (! isValidIndex(index))
        return; // never touch the shared placeholder parameter
    Parameter& p = manager->getParameter(index);
    auto& cache = ProductSettingsCache::get();
    juce::String spec = defaultSpec;
    if (consultFile)
    {
        Guard guard(cache.settingsAccessLock);
        if (cache.settingsXml == nullptr)
            cache.reloadIfChanged(confFileName, confFile);
        juce::String fromFile;
        if (cache.settingsXml != nullptr
            && getSettingFromXml(cache.settingsXml->getFirstChildElement(), "snap", p.getId(), {}, fromFile))
            spec = fromFile;
    }
    Guard guard(cache.presetFileLock);
    p.setSnapSpec(spec);
}

bool ParamController::writeMissingSnapSpecs()
{
    auto& cache = ProductSettingsCache::get();
    Guard guard(cache.settingsAccessLock);
    ProductSettingsCache::FileAccess access(confFileName);
    cache.reloadIfChanged(confFileName, confFile);
    if (cache.settingsXml == nullptr)
        return false;

    bool added = false;
    for (int i = 0; i < manager->getNumParameters(); ++i)
    {
        const Parameter& p = manager->getParameter(i);
        const auto& points = p.getSnapPoints();
        juce::String existing;
        if (points.empty()
            || getSettingFromXml(cache.settingsXml->getFirstChildElement(), "snap", p.getId(), p.getLegacyId(),
                                 existing))
            continue;
        juce::StringArray texts;
        for (double point : points)
            texts.add(p.valueToText(point));
        setSettingInXml(*cache.settingsXml, "snap", p.getId(), texts.joinIntoString(","));
        added = true;
    }
    if (! added)
        return true;
    if (! cache.writeBack(confFile))
        return false;
    ++cache.settingsChangeCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Whole states

void ParamController::applyStateXml(const juce::XmlElement& element, bool fullState)
{
    Guard guard(lock);
    recordPresetValues();

    const int n = manager->getNumParameters();
    // The attribute marks a partial text; results of some operations mark it in the tag instead.
    const bool partialText =
        readBooleanText(element.getStringAttribute("_Partial_")) || element.getTagName().contains("_Partial_");
    PresetRecord record(n);
    for (int i = 0; i < n; ++i)
    {
        const Parameter& p = manager->getParameter(i);
        const bool keep = ! fullState || partialText || (p.getFlags() & ParamFlags::notSaved) != 0;
        record.values[(size_t) i] = keep ? p.getValue() : p.getDeclaredDefault();
        record.setMask[(size_t) i] = true;
    }
    manager->readRecordFromXml(record, element);
    manager->applyRecordValues(record);
    closingFlags();
}

void ParamController::captureState(PresetRecord& record)
{
    Guard guard(lock);
    manager->captureInto(record);
}

void ParamController::applyStateWithUndo(const PresetRecord& record)
{
    Guard guard(lock);
    recordPresetValues();
    manager->applyRecordValues(record);
    closingFlags();
}

void ParamController::setSampleRate(double rate)
{
    if (rate == sampleRate.load())
        return;
    for (int i = 0; i < manager->getNumParameters(); ++i)
    {
        Parameter& p = manager->getParameter(i);
        if ((p.getFlags() & ParamFlags::sampleRateDependent) != 0)
            p.setChangeFlags(ChangeFlags::allConsumers);
    }
    sampleRate = rate;
}

std::unique_ptr<juce::XmlElement> ParamController::parsePresetText(const juce::String& text)
{
    if (text.length() > kMaxPresetTextLength)
        return nullptr;
    // A preset is one element with attributes; the tag bound also bounds the parser's nesting.
    return SafeXml::parseText(
        text, XmlLimits{ std::size_t(kMaxPresetTextLength) * 4, kMaxPresetTextTags, kMaxPresetTextTags });
}
} // namespace orv
