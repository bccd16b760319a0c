/*
 * Keeps the equaliser's preset slots and A/B states beside the live parameters, and keeps user
 * presets in step with a shared settings file. Three slot vectors work together: presetSlots is
 * what each slot lists, initialPresetSlots what it held when built (factory data included),
 * savedPresetSlots what the file last held. Every write reads the file under
 * ProductSettingsCache::FileAccess, compares the live entry's identity (a key of its single-line
 * text) with listedIdentity, and refuses when the file changed. savedInFile caches one parse per
 * file content. A restored state keeps its values so that captures take only edits made since.
 */
#include "params/ParamManager.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "BinaryData.h"
#include "params/ConfigFile.h"
#include "params/EqualiserParameters.h"
#include "params/NumberText.h"
#include "params/ProductSettingsCache.h"
#include "params/SettingsXmlAccess.h"

namespace orv
{
namespace
{
// Tag and attribute names of the file's preset list; the underscore-wrapped names sit in the same
// element as attributes named by parameter ids.
constexpr const char* kPresetsTag = "presets";
constexpr const char* kPresetTag = "preset";
constexpr const char* kNumberAttribute = "_No_";
constexpr const char* kNameAttribute = "_Name_";
constexpr const char* kDeletedAttribute = "_Deleted_";
constexpr const char* kPartialAttribute = "_Partial_";
// A fresh random value on every write of a preset: two saves of equal values under one name and
// number are still two presets. Earlier builds read past it and keep it when they write.
constexpr const char* kStampAttribute = "_Stamp_";
// Child element holding each saved parameter's exact number, next to the rounded text attribute.
constexpr const char* kLogicalTag = "logical";

bool isPresetElement(const juce::XmlElement& e) { return e.getTagName().equalsIgnoreCase(kPresetTag); }

// "_No_" of a settings-file preset; 0 (no slot) when the attribute is missing.
int numberOf(const juce::XmlElement& preset)
{
    return preset.hasAttribute(kNumberAttribute)
               ? NumberText::readLeadingInt(preset.getStringAttribute(kNumberAttribute))
               : 0;
}

bool isDeleted(const juce::XmlElement& preset) { return readBooleanText(preset.getStringAttribute(kDeletedAttribute)); }

juce::XmlElement* findPresetByNumber(juce::XmlElement& presets, int number, bool skipDeleted)
{
    // With skipDeleted false a deleted entry also matches, which lets a save revive the old
    // element instead of appending a second one with the number.
    for (auto* e = presets.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (isPresetElement(*e) && numberOf(*e) == number && ! (skipDeleted && isDeleted(*e)))
            return e;
    return nullptr;
}

// The first preset of the number that is not deleted: the one every reader lists.
juce::XmlElement* findLivePreset(juce::XmlElement* presets, int number)
{
    if (presets == nullptr)
        return nullptr;
    // The explicit attribute check keeps entries that lack _No_, which numberOf reads as 0, from
    // ever matching.
    for (auto* e = presets->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (isPresetElement(*e) && ! isDeleted(*e) && e->hasAttribute(kNumberAttribute) && numberOf(*e) == number)
            return e;
    return nullptr;
}

juce::uint64 identityOf(const juce::XmlElement& preset)
{
    // Single line and no header, so the key depends only on the element's tag, attributes and
    // children; the stamp attribute makes each written entry's key new.
    static const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const juce::String text = preset.toString(format);
    return ConfigFile::contentKey(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String newStamp()
{
    // The framework's shared generator has no lock, and other code of the host process draws from
    // it on other threads: stamps come from a generator of our own, seeded by the system, drawn
    // under its own lock. (Not one per thread: a generator's state in thread-local storage is too
    // large for the static block a host has left when it loads the plug-in.)
    static std::mutex generatorLock;
    // Seeded once per process from std::random_device, on first use.
    static std::mt19937_64 generator{ std::random_device{}() };
    juce::int64 drawn = 0;
    {
        const std::lock_guard<std::mutex> lock(generatorLock);
        drawn = (juce::int64) generator();
    }
    // 64 random bits followed by the current millisecond count, both in hex.
    return juce::String::toHexString(drawn) + juce::String::toHexString((juce::int64) juce::Time::currentTimeMillis());
}

juce::File settingsFile(const juce::String& fileName)
{
    const juce::String path = getConfigFilePath(fileName);
    // A path that is not absolute yields a default File, not one resolved against the working
    // directory.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

bool ensureSettingsFolder()
{
    const juce::String path = getConfigFilePath({});
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return false;
    const juce::File folder(path);
    if (! folder.isDirectory())
        folder.createDirectory();
    // Reports whether the folder exists afterwards, so a failed creation gives false.
    return folder.isDirectory();
}
} // namespace

ParamManager::ParamManager()
    : ParamList(kNumParameters),
      presetSlots(makePresetSlots()),
      initialPresetSlots(makePresetSlots()),
      savedPresetSlots(makePresetSlots()),
      stateA(kNumParameters),
      stateB(kNumParameters)
{
}

ParamManager::~ParamManager() = default;

std::vector<PresetRecord> ParamManager::makePresetSlots() const
{
    return std::vector<PresetRecord>((size_t) kNumSlots, PresetRecord(kNumParameters));
}

int ParamManager::slotNumber(int slot)
{
    // Factory slots take numbers from 1 and user slots start at 1000. If kFactoryPresetCount were
    // 10, slot 3 would be number 4 and slot 12 number 1002.
    return slot < kFactoryPresetCount ? slot + 1 : slot - kFactoryPresetCount + 1000;
}

int ParamManager::slotForNumber(int number)
{
    // Numbers below 1 name no slot; taking 1 from the lowest int would overflow.
    if (number < 1)
        return -1;
    // Inverts slotNumber; numbers from 1 to 999 give number - 1 even past the factory range, so
    // callers check isValidSlot on the result.
    return number >= 1000 ? number - 1000 + kFactoryPresetCount : number - 1;
}

bool ParamManager::isSelectable(int slot) const
{
    // Factory slots are always selectable; a user slot only once a record was read or saved into
    // it.
    return isValidSlot(slot) && (slot < factoryPresetCount || presetSlots[(size_t) slot].loaded);
}

void ParamManager::writeRecordToXml(const PresetRecord& record, juce::XmlElement& element, bool withLogical) const
{
    std::vector<int> written;
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const Parameter& p = getParameter(i);
        if ((p.getFlags() & ParamFlags::notSaved) != 0)
            continue;
        // The text is rounded as the parameter shows it; the exact value goes under the logical
        // child below.
        element.setAttribute(p.getId(), p.valueToText(record.valueAt(i)));
        written.push_back(i);
    }
    // Extras become further attributes beside the parameter ids.
    for (const auto& [key, text] : record.extras)
        element.setAttribute(key, text);

    if (! withLogical)
        return;
    // An existing logical child is reused, so rewriting an entry updates its numbers in place.
    juce::XmlElement* logical = findChildIgnoringCase(element, kLogicalTag);
    if (logical == nullptr)
        logical = element.createNewChildElement(kLogicalTag);
    for (int i : written)
        logical->setAttribute(getParameter(i).getId(), NumberText::formatExact(record.valueAt(i)));
}

bool ParamManager::readExactValue(const Parameter& p, const juce::XmlElement* logical, const juce::String& name,
                                  const juce::String& text, double& value)
{
    double exact = 0.0;
    // The exact number is taken only when it parses, lies within the parameter's range and still
    // formats to the same text. Text "1.2" with a logical 1.23456 keeps 1.23456 only if
    // valueToText(1.23456) gives "1.2"; a text edited by hand wins.
    if (logical == nullptr || ! logical->hasAttribute(name)
        || ! NumberText::readLeadingNumber(logical->getStringAttribute(name), exact) || exact < p.getMin()
        || exact > p.getMax() || p.valueToText(exact) != text)
        return false;
    value = exact;
    return true;
}

void ParamManager::readRecordFromXml(PresetRecord& record, const juce::XmlElement& element) const
{
    const juce::XmlElement* logical = findChildIgnoringCase(element, kLogicalTag);
    record.partial = readBooleanText(element.getStringAttribute(kPartialAttribute));

    // Fallback when the text attribute is missing or does not parse: the logical number alone,
    // unchecked against the range. v starts from 0, not from the record's value, and the attribute
    // counts as found whatever readLeadingNumber returns.
    auto readNumber = [logical](const juce::String& name, double& v) {
        if (logical == nullptr || ! logical->hasAttribute(name))
            return false;
        v = 0.0;
        NumberText::readLeadingNumber(logical->getStringAttribute(name), v);
        return true;
    };
    // The text is rounded to the shown decimals; the plain number saved beside it is the exact
    // value, and wins while it still agrees with the text (a text edited by hand wins), as a
    // restored state's does.
    auto readText = [&element, &logical](const Parameter& p, const juce::String& name, double& v) {
        if (! element.hasAttribute(name))
            return false;
        const juce::String text = element.getStringAttribute(name);
        double parsed = 0.0;
        if (! p.textToValue(text, parsed))
            return false;
        v = parsed;
        readExactValue(p, logical, name, text, v);
        return true;
    };

    for (int i = 0; i < getNumParameters(); ++i)
    {
        const Parameter& p = getParameter(i);
        double v = record.valueAt(i);
        // The current id comes first, then the legacy id, so entries written under the old id
        // still load; a value found under neither keeps the record's value.
        bool found = readText(p, p.getId(), v) || readNumber(p.getId(), v);
        if (! found && p.hasLegacyId())
            found = readText(p, p.getLegacyId(), v) || readNumber(p.getLegacyId(), v);

        // Values past the record's count are read but not stored.
        if (i < record.count)
        {
            if (record.values[(size_t) i] != v)
            {
                record.values[(size_t) i] = v;
                record.modified = true;
            }
            // In a partial record only the values found count as set; in a full one every index is
            // set, found or not.
            record.setMask[(size_t) i] = found || ! record.partial;
        }
    }

    // A partial record carries only the extras the element names; a full one starts from the
    // product's defaults, so keys it lacks reset.
    if (record.partial)
        record.extras.clear();
    else
        record.extras = defaultExtras;
    for (const auto& key : extraKeys)
        if (element.hasAttribute(key))
            record.extras[key] = element.getStringAttribute(key);

    // isSelectable relies on this flag for user slots.
    record.loaded = true;
}

void ParamManager::captureTo(PresetRecord& target) const
{
    // A value counts as a modification only when it differs from the stored one; every copied
    // index is marked set, and the extras are replaced whole.
    for (int i = 0; i < getNumParameters() && i < target.count; ++i)
    {
        const double v = getParameter(i).getValue();
        if (target.values[(size_t) i] != v)
        {
            target.values[(size_t) i] = v;
            target.modified = true;
        }
        target.setMask[(size_t) i] = true;
    }
    target.extras = currentExtras;
}

void ParamManager::captureInto(PresetRecord& record) const { captureTo(record); }

// Like captureTo, but only for parameters marked as changed since the restore, and with the extras
// left as they are, so restored values never overwrite the slot's.
void ParamManager::captureEditsSinceRestore(PresetRecord& target) const
{
    for (int i = 0; i < getNumParameters() && i < target.count; ++i)
    {
        if (! getParameter(i).hasChangedSinceMark())
            continue;
        const double v = getParameter(i).getValue();
        if (target.values[(size_t) i] != v)
        {
            target.values[(size_t) i] = v;
            target.modified = true;
        }
        target.setMask[(size_t) i] = true;
    }
}

void ParamManager::beginRestoredState()
{
    restoredStatePlaying = true;
    // Clears every change mark, so only edits made after this point count as changed since the
    // restore.
    for (int i = 0; i < getNumParameters() && i < (int) restoredValues.size(); ++i)
    {
        restoredValues[(size_t) i] = getParameter(i).getValue();
        getParameter(i).setChangedSinceMark(false);
    }
}

RestoredState ParamManager::getRestoredState() const
{
    RestoredState state;
    state.playing = restoredStatePlaying;
    if (! restoredStatePlaying)
        return state;
    // Values and marks are copied so that resumeRestoredState can put them back later.
    state.values = restoredValues;
    state.changed.resize((size_t) getNumParameters());
    for (int i = 0; i < getNumParameters(); ++i)
        state.changed[(size_t) i] = getParameter(i).hasChangedSinceMark();
    return state;
}

void ParamManager::resumeRestoredState(const RestoredState& state)
{
    restoredStatePlaying = state.playing;
    if (! state.playing)
        return;
    for (int i = 0; i < getNumParameters() && i < (int) restoredValues.size(); ++i)
    {
        // Entries a shorter saved state lacks fall back to the live value and to no mark.
        restoredValues[(size_t) i] =
            i < (int) state.values.size() ? state.values[(size_t) i] : getParameter(i).getValue();
        getParameter(i).setChangedSinceMark(i < (int) state.changed.size() && state.changed[(size_t) i]);
    }
}

void ParamManager::markChangedSinceRestore(int index)
{
    if (index >= 0 && index < getNumParameters())
        getParameter(index).setChangedSinceMark(true);
}

std::vector<bool> ParamManager::getChangedMarks() const
{
    std::vector<bool> marks((size_t) getNumParameters());
    for (int i = 0; i < getNumParameters(); ++i)
        marks[(size_t) i] = getParameter(i).hasChangedSinceMark();
    return marks;
}

void ParamManager::setChangedMarks(const std::vector<bool>& marks)
{
    for (int i = 0; i < getNumParameters(); ++i)
        getParameter(i).setChangedSinceMark(i < (int) marks.size() && marks[(size_t) i]);
}

void ParamManager::captureCurrentState()
{
    // What plays of a preset gone from the file is no longer that slot's: the slot lists what the
    // file holds under the number.
    if (isValidSlot(currentPreset) && ! gone.active)
    {
        // Over a restored state only the edited values go into the slot; its other listed values
        // stay.
        if (restoredStatePlaying)
            captureEditsSinceRestore(presetSlots[(size_t) currentPreset]);
        else
            captureTo(presetSlots[(size_t) currentPreset]);
    }
    captureABState();
}

void ParamManager::captureABState()
{
    // With the defaults: a state made live again gives the parameters the defaults it played with
    // (its preset's), not those of whatever state was last copied over it.
    auto capture = [this](PresetRecord& state) {
        captureTo(state);
        for (int i = 0; i < getNumParameters() && i < state.count; ++i)
            state.defaults[(size_t) i] = getParameter(i).getDefault();
    };
    // With abLinked both states take the capture and the same marks.
    if (abLinked)
    {
        capture(stateA);
        capture(stateB);
        changedA = changedB = getChangedMarks();
    }
    else
    {
        capture(bActive ? stateB : stateA);
        (bActive ? changedB : changedA) = getChangedMarks();
    }
}

void ParamManager::makeABStateLive(bool toB)
{
    // The slot is not left: it takes what plays when it is. Over a restored state it keeps only
    // what was changed since the restore, so a change made in the other state and switched away
    // from must not reach it.
    captureABState();
    const PresetRecord& target = toB ? stateB : stateA;
    for (int i = 0; i < getNumParameters(); ++i)
    {
        getParameter(i).setValue(target.valueAt(i), false);
        getParameter(i).setDefault(target.defaultAt(i));
    }
    currentExtras = target.extras;
    // The writes marked every value that differs from the other state; only what was changed
    // since the restore in this one counts.
    setChangedMarks(toB ? changedB : changedA);
    // Set last: captureABState above used the old bActive to store the state being left.
    bActive = toB;
}

void ParamManager::applyRecordValues(const PresetRecord& record)
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        if (! record.partial || record.isSet(i))
        {
            // Unlike loadRecord, defaults are not touched and keptOnLoad parameters are written
            // too.
            getParameter(i).setValue(record.valueAt(i), true);
        }
    }

    // A full record replaces the extras; a partial one overwrites only the keys it carries.
    if (! record.partial)
        currentExtras = record.extras;
    else
        for (const auto& [key, text] : record.extras)
            currentExtras[key] = text;
}

void ParamManager::loadRecord(const PresetRecord& record)
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        Parameter& p = getParameter(i);
        // keptOnLoad parameters keep what plays, and a partial record skips the values it does not
        // set.
        if ((p.getFlags() & ParamFlags::keptOnLoad) != 0 || (record.partial && ! record.isSet(i)))
            continue;
        p.setValue(record.valueAt(i), true);
        p.setDefault(record.defaultAt(i));
    }

    if (! record.partial)
        currentExtras = record.extras;
    else
        for (const auto& [key, text] : record.extras)
            currentExtras[key] = text;
}

void ParamManager::setAllFromRecord(const PresetRecord& record)
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        Parameter& p = getParameter(i);
        // Writes every parameter and its default whatever their flags or partial marks, then
        // replaces the extras whole.
        p.setValue(record.valueAt(i), true);
        p.setDefault(record.defaultAt(i));
    }
    currentExtras = record.extras;
}

void ParamManager::revertCurrentPreset()
{
    const int c = currentPreset;
    if (! isValidSlot(c))
        return;
    // Any restored state ends here, since every value is about to be replaced from the slot's
    // initial record.
    endRestoredState();
    PresetRecord& record = presetSlots[(size_t) c];
    const juce::String oldName = record.name;
    record = initialPresetSlots[(size_t) c];
    // A name that changes back sets presetListChanged.
    if (record.name != oldName)
        presetListChanged = true;

    setAllFromRecord(record);

    // Slot 0 and user slots go back to placeholders: not loaded, neither listed nor as saved, so
    // comparesWithSaved falls back to the initial record.
    if (c == 0 || c >= factoryPresetCount)
    {
        record.modified = false;
        record.loaded = false;
        savedPresetSlots[(size_t) c].loaded = false;
    }
}

bool ParamManager::isStateEqualToOtherAB() const
{
    const PresetRecord& other = bActive ? stateA : stateB;
    for (int i = 0; i < getNumParameters(); ++i)
        if (getParameter(i).getValue() != other.valueAt(i))
            return false;
    // Values are compared exactly, then the extras.
    return currentExtras == other.extras;
}

bool ParamManager::comparesWithSaved(int slot) const
{
    // Factory slots other than 0 are compared with their built record; slot 0 and user slots with
    // the file's copy, once both it and the listed record are loaded.
    return (slot == 0 || slot >= factoryPresetCount) && presetSlots[(size_t) slot].loaded
           && savedPresetSlots[(size_t) slot].loaded;
}

bool ParamManager::isCurrentPresetModified() const { return differsFromCurrentPreset(true); }

bool ParamManager::playsOtherThanCurrentPreset() const { return differsFromCurrentPreset(false); }

bool ParamManager::differsFromCurrentPreset(bool wholeRecord) const
{
    const int c = currentPreset;
    if (! isValidSlot(c))
        return false;
    if (gone.active)
        return true; // no saved preset holds what plays
    const PresetRecord& reference =
        comparesWithSaved(c) ? savedPresetSlots[(size_t) c] : initialPresetSlots[(size_t) c];
    // The name counts only for isCurrentPresetModified; the extras count for both checks.
    if ((wholeRecord && presetSlots[(size_t) c].name != reference.name) || currentExtras != reference.extras)
        return true;
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const Parameter& p = getParameter(i);
        // playsOtherThanCurrentPreset ignores keptOnLoad parameters, since a load leaves them as
        // they are.
        if ((wholeRecord || (p.getFlags() & ParamFlags::keptOnLoad) == 0) && p.getValue() != reference.valueAt(i))
            return true;
    }
    return false;
}

// Called, when set, between the file's checks and its write; null unless something assigns it.
void (*ParamManager::betweenCheckAndWrite)() = nullptr;

bool ParamManager::saveCurrentPresetToFile(const juce::String& fileName)
{
    // Every outcome flag is reset first, so each one reports only this call.
    changedElsewhere = false;
    nameTakenInFile = false;
    fileBusy = false;
    fileDamaged = false;
    if (! isValidSlot(currentPreset))
        return false;
    const int slot = currentPreset;
    const int number = slotNumber(slot);

    ProductSettingsCache::FileAccess access(fileName);
    // mayWrite false means the file could not be had for writing: nothing is read or written.
    if (! ProductSettingsCache::FileAccess::mayWrite())
    {
        fileBusy = true;
        return false;
    }
    if (! ensureSettingsFolder())
        return false;

    // captureCurrentState updates the slot and the A/B states; written then takes every live value
    // on top, including values a restored state left unedited.
    captureCurrentState();
    // What plays is saved, a restored state's values too; they become the slot's once written.
    PresetRecord written = presetSlots[(size_t) slot];
    captureTo(written);

    const juce::File file = settingsFile(fileName);
    ConfigFile::Contents contents = ConfigFile::read(file);
    std::unique_ptr<juce::XmlElement> root;
    // A missing file starts a fresh document; an existing one that does not parse sets
    // fileDamaged.
    if (! contents.exists)
        root = std::make_unique<juce::XmlElement>(kRootTag);
    else
        root = ConfigFile::parse(contents, file);
    if (root == nullptr)
    {
        fileDamaged = true;
        return false; // never overwrite a file that does not parse
    }

    juce::XmlElement* presets = findChildIgnoringCase(*root, kPresetsTag);
    if (presets == nullptr)
        presets = root->createNewChildElement(kPresetsTag);

    // Checked on the document that is written, under the file's lock: nobody can change the file
    // between these checks and the write.
    juce::XmlElement* live = findLivePreset(presets, number);
    const juce::uint64 found = live != nullptr ? identityOf(*live) : 0;
    // The saved default is one state, not a list entry: the last instance to save it wins, as
    // with any setting. A user preset is checked.
    if (slot != 0 && isFileSlot(slot) && found != listedIdentity[(size_t) slot])
    {
        changedElsewhere = true;
        followFile(fileName);
        return false;
    }
    // For a user slot, another live user entry with the same name in any letter case blocks the
    // save and sets nameTakenInFile.
    if (slot >= factoryPresetCount)
    {
        for (auto* e = presets->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        {
            if (e == live || ! isPresetElement(*e) || isDeleted(*e) || ! e->hasAttribute(kNumberAttribute))
                continue;
            const int other = slotForNumber(numberOf(*e));
            if (other >= factoryPresetCount && isValidSlot(other) && other != slot
                && e->getStringAttribute(kNameAttribute).equalsIgnoreCase(written.name))
            {
                nameTakenInFile = true;
                return false;
            }
        }
    }
    if (betweenCheckAndWrite != nullptr)
        betweenCheckAndWrite();

    // Falls back to a deleted entry of the number, which is revived, so a number gets a new
    // element only when the file has none for it.
    juce::XmlElement* preset = live != nullptr ? live : findPresetByNumber(*presets, number, false);
    if (preset != nullptr)
    {
        if (isDeleted(*preset))
            preset->setAttribute(kDeletedAttribute, "0");
    }
    else
    {
        preset = presets->createNewChildElement(kPresetTag);
        preset->setAttribute(kNumberAttribute, number);
    }
    preset->setAttribute(kNameAttribute, written.name);
    writeRecordToXml(written, *preset, true);
    // The fresh stamp gives the entry a new identity even when nothing else changed.
    preset->setAttribute(kStampAttribute, newStamp());

    // Whatever was read before, the next read looks at the file again.
    fileRead.valid = false;
    // A failed write returns before listedIdentity and the slot's records are updated.
    if (! ConfigFile::write(*root, file))
        return false;
    const juce::uint64 wroteOver = listedIdentity[(size_t) slot];
    listedIdentity[(size_t) slot] = identityOf(*preset);
    // Lets holdsPresetOf follow this instance's own rewrites: writing over identity A as B stores
    // A to B.
    if (wroteOver != 0 && slot >= factoryPresetCount)
        ownRewrites[wroteOver] = listedIdentity[(size_t) slot];

    PresetRecord& record = presetSlots[(size_t) slot];
    // Only after the write does the slot take the saved values; the saved copy then matches, so
    // the preset reads as unmodified.
    record = written;
    endRestoredState();

    if (! record.loaded)
    {
        record.loaded = true;
        presetListChanged = true;
    }
    savedPresetSlots[(size_t) slot] = record;
    return true;
}

void ParamManager::reloadCurrentPresetFromFile(const juce::String& fileName)
{
    const int c = currentPreset;
    if (! isValidSlot(c))
        return;
    // The revert comes first, so a slot the file no longer holds ends as its placeholder.
    revertCurrentPreset();

    {
        ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
        const SavedInFile& read = savedInFile(fileName);
        // Only a readable file changes the slot; an unreadable one leaves it as the revert made
        // it.
        if (read.readable && isFileSlot(c) && read.identities[(size_t) c] != 0)
        {
            if (presetSlots[(size_t) c].name != read.records[(size_t) c].name)
                presetListChanged = true;
            takeFromFile(c, read);
        }
        else if (read.readable && isFileSlot(c))
        {
            // Nothing saved there (any more): the slot is its placeholder, as the revert left it.
            listedIdentity[(size_t) c] = 0;
        }
    }

    setAllFromRecord(presetSlots[(size_t) c]);
}

bool ParamManager::markPresetDeletedInFile(const juce::String& fileName, int slot)
{
    changedElsewhere = false;
    fileBusy = false;
    fileDamaged = false;
    if (! isFileSlot(slot))
        return false;
    ProductSettingsCache::FileAccess access(fileName);
    if (! ProductSettingsCache::FileAccess::mayWrite())
    {
        fileBusy = true;
        return false;
    }
    const juce::File file = settingsFile(fileName);
    ConfigFile::Contents contents = ConfigFile::read(file);
    // A missing file counts as nothing to delete.
    std::unique_ptr<juce::XmlElement> root = contents.exists ? ConfigFile::parse(contents, file) : nullptr;
    if (contents.exists && root == nullptr)
    {
        fileDamaged = true;
        return false;
    }
    juce::XmlElement* live =
        root != nullptr ? findLivePreset(findChildIgnoringCase(*root, kPresetsTag), slotNumber(slot)) : nullptr;
    if (live == nullptr)
    {
        // Deleted already (here before, or by another instance): the file is as asked.
        listedIdentity[(size_t) slot] = 0;
        return true;
    }
    // Slot 0, the saved default, is marked deleted whatever its identity.
    if (slot != 0 && identityOf(*live) != listedIdentity[(size_t) slot])
    {
        // Another preset under the number, or this one renamed or overwritten elsewhere. (The
        // saved default is reverted whoever saved it last.)
        changedElsewhere = true;
        followFile(fileName);
        return false;
    }
    if (betweenCheckAndWrite != nullptr)
        betweenCheckAndWrite();
    // Only the entry's flag changes; the element stays, so a later save of the number revives it.
    live->setAttribute(kDeletedAttribute, "1");
    fileRead.valid = false;
    if (! ConfigFile::write(*root, file))
        return false;
    listedIdentity[(size_t) slot] = 0;
    return true;
}

int ParamManager::findFreeUserSlot(const juce::String& fileName) const
{
    ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
    const juce::File file = settingsFile(fileName);
    // A missing file, or one that parses to nothing, yields the first user slot below.
    auto root = file.existsAsFile() ? ConfigFile::parse(file) : nullptr;
    const juce::XmlElement* presets = root != nullptr ? findChildIgnoringCase(*root, kPresetsTag) : nullptr;
    if (presets == nullptr)
        return factoryPresetCount;

    std::vector<bool> used((size_t) presetSlots.size(), false);
    for (auto* e = presets->getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (! isPresetElement(*e) || isDeleted(*e) || ! e->hasAttribute(kNumberAttribute))
            continue;
        const int slot = slotForNumber(numberOf(*e));
        if (isValidSlot(slot))
            used[(size_t) slot] = true;
    }
    // The lowest user slot without a live entry in the file; -1 when every one is taken.
    for (int slot = factoryPresetCount; slot < (int) presetSlots.size(); ++slot)
        if (! used[(size_t) slot])
            return slot;
    return -1;
}

const ParamManager::SavedInFile& ParamManager::savedInFile(const juce::String& fileName)
{
    const juce::File file = settingsFile(fileName);
    ConfigFile::Contents contents = ConfigFile::read(file);
    // The cached parse is reused while the file's content key matches; a key of 0 is reused only
    // for a missing file.
    if (fileRead.valid && contents.key == fileRead.key && (contents.key != 0 || ! contents.exists))
        return fileRead;

    fileRead = SavedInFile();
    // A slot the file holds nothing for reads as its placeholder, which nothing loaded.
    fileRead.records = initialPresetSlots;
    for (auto& record : fileRead.records)
        record.loaded = false;
    fileRead.identities.assign(presetSlots.size(), 0);
    fileRead.valid = true;
    if (! contents.exists)
        return fileRead;
    const auto root = ConfigFile::parse(contents, file);
    fileRead.key = contents.key;
    // An existing file that does not parse reads as unreadable, with every slot at its
    // placeholder.
    if (root == nullptr)
    {
        fileRead.readable = false;
        return fileRead;
    }
    const juce::XmlElement* presets =
        root->getTagName().equalsIgnoreCase(kRootTag) ? findChildIgnoringCase(*root, kPresetsTag) : nullptr;
    if (presets == nullptr)
        return fileRead;

    for (auto* e = presets->getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (! isPresetElement(*e) || isDeleted(*e) || ! e->hasAttribute(kNumberAttribute))
            continue;
        const int slot = slotForNumber(numberOf(*e));
        // Only the first live entry per number counts, as with findLivePreset; later duplicates
        // are ignored.
        if (! isFileSlot(slot) || fileRead.identities[(size_t) slot] != 0)
            continue;

        PresetRecord& record = fileRead.records[(size_t) slot];
        record.name = e->getStringAttribute(kNameAttribute);
        readRecordFromXml(record, *e);
        // Just read from the file, so it matches its saved copy.
        record.modified = false;
        fileRead.identities[(size_t) slot] = identityOf(*e);
    }
    return fileRead;
}

void ParamManager::takeFromFile(int slot, const SavedInFile& read)
{
    const PresetRecord& record = read.records[(size_t) slot];
    presetSlots[(size_t) slot] = record;
    savedPresetSlots[(size_t) slot] = record;
    listedIdentity[(size_t) slot] = read.identities[(size_t) slot];
}

bool ParamManager::holdsPresetOf(int slot, juce::uint64 identity) const
{
    if (identity == 0 || slot < 0 || slot >= (int) listedIdentity.size())
        return false;
    // Each write makes a fresh identity, so the chain never loops; its length bounds the walk all
    // the same.
    for (size_t hops = 0; hops <= ownRewrites.size(); ++hops)
    {
        // With B listed, A asked and ownRewrites holding A to B: the first pass moves A to B, the
        // second matches.
        if (identity == listedIdentity[(size_t) slot])
            return true;
        const auto next = ownRewrites.find(identity);
        if (next == ownRewrites.end())
            return false;
        identity = next->second;
    }
    return false;
}

GoneFromFile ParamManager::goneSince(int slot, const juce::String& nameThen, juce::uint64 identity) const
{
    // Factory slots, an identity of 0 and presets still held, directly or through own rewrites,
    // are not gone.
    if (slot < factoryPresetCount || ! isValidSlot(slot) || identity == 0 || holdsPresetOf(slot, identity))
        return {};
    // deleted is set when the file's copy of the slot is not loaded, that is when the number holds
    // nothing now.
    return GoneFromFile{ true, slot, nameThen, ! savedPresetSlots[(size_t) slot].loaded, identity };
}

void ParamManager::resumeGone(const GoneFromFile& kept)
{
    gone = kept;
    // deleted is worked out again from the file's current copy rather than taken from the kept
    // value.
    if (gone.active && isValidSlot(gone.slot))
        gone.deleted = ! savedPresetSlots[(size_t) gone.slot].loaded;
}

bool ParamManager::isFileDamaged(const juce::String& fileName)
{
    ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
    return ! savedInFile(fileName).readable;
}

bool ParamManager::followFile(const juce::String& fileName)
{
    ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
    const SavedInFile& read = savedInFile(fileName);
    if (! read.readable)
        return false; // a file that does not parse tells nothing about what it holds
    bool changed = false;
    for (int slot = 0; slot < (int) presetSlots.size(); ++slot)
    {
        // A slot whose file identity equals the listed one is unchanged and skipped.
        if (! isFileSlot(slot) || read.identities[(size_t) slot] == listedIdentity[(size_t) slot])
            continue;
        // The user preset that plays is no longer in the file as listed: taking the file's preset
        // into its slot would make what plays, and whatever is done to "the current preset" next,
        // another instance's preset. It plays on under its old name, no slot's.
        if (slot == currentPreset && slot >= factoryPresetCount && ! gone.active)
            gone = GoneFromFile{ true, slot, presetSlots[(size_t) slot].name, read.identities[(size_t) slot] == 0,
                                 listedIdentity[(size_t) slot] };
        // Gone already: its mark tells whether the number is free as the file holds it now.
        else if (gone.active && slot == gone.slot)
            gone.deleted = read.identities[(size_t) slot] == 0;
        // Every changed slot, the gone one included, takes the file's record and identity.
        takeFromFile(slot, read);
        changed = true;
    }
    if (changed)
        presetListChanged = true;
    return changed;
}

int ParamManager::findSlotNamedInFile(const juce::String& fileName, const juce::String& name, int exceptSlot,
                                      bool ignoreCase)
{
    ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
    const SavedInFile& read = savedInFile(fileName);
    for (int slot = 0; slot < (int) read.identities.size(); ++slot)
    {
        const juce::String& listed = read.records[(size_t) slot].name;
        // Only slots with a live entry match; exceptSlot leaves one slot out of the search.
        if (read.identities[(size_t) slot] != 0 && slot != exceptSlot
            && (ignoreCase ? listed.equalsIgnoreCase(name) : listed == name))
            return slot;
    }
    return -1;
}

bool ParamManager::loadSavedPresetsFromFile(const juce::String& fileName)
{
    // Callers read over the slots as built (a new instance, or a restore that starts from them):
    // the records read before are what a new read would give.
    ProductSettingsCache::FileAccess access(fileName, ProductSettingsCache::FileAccess::Purpose::read);
    const SavedInFile& read = savedInFile(fileName);
    if (! read.readable)
        return false;

    bool any = false;
    for (int slot = 0; slot < (int) presetSlots.size(); ++slot)
    {
        if (! isFileSlot(slot))
            continue;
        if (read.identities[(size_t) slot] != 0)
        {
            takeFromFile(slot, read);
            any = true;
        }
        else
        {
            // A slot the file holds nothing for keeps its listed record, while its saved copy
            // becomes the unloaded placeholder, so comparesWithSaved is false for it.
            savedPresetSlots[(size_t) slot] = read.records[(size_t) slot];
            listedIdentity[(size_t) slot] = 0;
        }
    }
    if (any)
        presetListChanged = true;
    // A saved default replaces what plays, and both A/B states, only while slot 0 is current.
    if (read.identities[0] != 0 && currentPreset == 0)
    {
        setAllFromRecord(presetSlots[0]);
        stateA = presetSlots[0];
        stateB = presetSlots[0];
    }
    return true;
}

void ParamManager::readFactoryPresets(const juce::XmlElement& root)
{
    // An entry without _No_ takes the running count, which advances only for entries that reach a
    // valid slot: the first such entry is number 1, slot 0.
    int runningNumber = 1;
    for (auto* e = root.getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (! isPresetElement(*e) || isDeleted(*e))
            continue;
        const int number = e->hasAttribute(kNumberAttribute)
                               ? NumberText::readLeadingInt(e->getStringAttribute(kNumberAttribute))
                               : runningNumber;
        const int slot = slotForNumber(number);
        if (! isValidSlot(slot))
            continue;

        PresetRecord& record = presetSlots[(size_t) slot];
        const juce::String name = e->getStringAttribute(kNameAttribute);
        // A new name marks the record modified and the list changed; the settle after reading
        // clears modified again.
        if (name != record.name)
        {
            record.name = name;
            record.modified = true;
            presetListChanged = true;
        }
        // Values may sit in a nested element with the root tag or directly on the preset element.
        const juce::XmlElement* values = findChildIgnoringCase(*e, kRootTag);
        readRecordFromXml(record, values != nullptr ? *values : *e);
        ++runningNumber;
    }
}

std::unique_ptr<ParamManager> createParamManager()
{
    auto manager = std::make_unique<ParamManager>();
    // Null when the parameters cannot be built.
    if (! EqualiserParameters::build(*manager))
        return nullptr;

    for (int i = 0; i < manager->getNumParameters(); ++i)
        if (manager->getParameter(i).getNumSteps() == 0)
            manager->getParameter(i).setDefaultSnapPoints();

    // The equaliser defines no extra keys; kept so a product that does gets them everywhere.
    for (const auto& [key, text] : manager->currentExtras)
        manager->extraKeys.insert(key);
    manager->defaultExtras = manager->currentExtras;

    auto& slots = manager->presetSlots;
    for (int i = 0; i < (int) slots.size(); ++i)
    {
        PresetRecord& record = slots[(size_t) i];
        // Every slot starts with the built parameters' values under a placeholder name: "Default"
        // for slot 0, PRST and the slot number for factory slots, USER counted from 1 for user
        // slots.
        record.name = i == 0 ? juce::String("Default")
                      : i < ParamManager::kFactoryPresetCount
                          ? juce::String::formatted("PRST%03d", i)
                          : juce::String::formatted("USER%03d", i - ParamManager::kFactoryPresetCount + 1);
        manager->captureInto(record);
    }
    // Clears modified, makes each slot's values its defaults and copies the slots as the initial
    // ones; run again after the factory data so initialPresetSlots holds the factory presets.
    auto settle = [&manager] {
        for (auto& record : manager->presetSlots)
        {
            record.modified = false;
            record.defaults = record.values;
        }
        manager->initialPresetSlots = manager->presetSlots;
    };
    settle();
    manager->stateA = slots[0];
    manager->stateB = slots[0];

    // Factory presets come from the embedded XML; if it does not parse, the slots stay as built.
    if (auto root = juce::parseXML(juce::String::fromUTF8(BinaryData::presets_xml, BinaryData::presets_xmlSize)))
        manager->readFactoryPresets(*root);
    settle();

    // Slot 0 plays, and both A/B states start from it.
    manager->setAllFromRecord(slots[0]);
    manager->stateA = slots[0];
    manager->stateB = slots[0];
    return manager;
}
} // namespace orv
