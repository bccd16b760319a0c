#include "params/ParamManager.h"

#include <sys/stat.h>

#include <algorithm>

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
constexpr const char* kPresetsTag = "presets";
constexpr const char* kPresetTag = "preset";
constexpr const char* kNumberAttribute = "_No_";
constexpr const char* kNameAttribute = "_Name_";
constexpr const char* kDeletedAttribute = "_Deleted_";
constexpr const char* kPartialAttribute = "_Partial_";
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
    for (auto* e = presets.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (isPresetElement(*e) && numberOf(*e) == number && ! (skipDeleted && isDeleted(*e)))
            return e;
    return nullptr;
}

juce::File settingsFile(const juce::String& fileName)
{
    const juce::String path = getConfigFilePath(fileName);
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
    return slot < kFactoryPresetCount ? slot + 1 : slot - kFactoryPresetCount + 1000;
}

int ParamManager::slotForNumber(int number)
{
    // Numbers below 1 name no slot; taking 1 from the lowest int would overflow.
    if (number < 1)
        return -1;
    return number >= 1000 ? number - 1000 + kFactoryPresetCount : number - 1;
}

bool ParamManager::isSelectable(int slot) const
{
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
        element.setAttribute(p.getId(), p.valueToText(record.valueAt(i)));
        written.push_back(i);
    }
    for (const auto& [key, text] : record.extras)
        element.setAttribute(key, text);

    if (! withLogical)
        return;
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
        bool found = readText(p, p.getId(), v) || readNumber(p.getId(), v);
        if (! found && p.hasLegacyId())
            found = readText(p, p.getLegacyId(), v) || readNumber(p.getLegacyId(), v);

        if (i < record.count)
        {
            if (record.values[(size_t) i] != v)
            {
                record.values[(size_t) i] = v;
                record.modified = true;
            }
            record.setMask[(size_t) i] = found || ! record.partial;
        }
    }

    if (record.partial)
        record.extras.clear();
    else
        record.extras = defaultExtras;
    for (const auto& key : extraKeys)
        if (element.hasAttribute(key))
            record.extras[key] = element.getStringAttribute(key);

    record.loaded = true;
}

void ParamManager::captureTo(PresetRecord& target) const
{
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
    if (isValidSlot(currentPreset))
    {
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
    bActive = toB;
}

void ParamManager::applyRecordValues(const PresetRecord& record)
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        if (! record.partial || record.isSet(i))
        {
            getParameter(i).setValue(record.valueAt(i), true);
        }
    }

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
    endRestoredState();
    PresetRecord& record = presetSlots[(size_t) c];
    const juce::String oldName = record.name;
    record = initialPresetSlots[(size_t) c];
    if (record.name != oldName)
        presetListChanged = true;

    setAllFromRecord(record);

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
    return currentExtras == other.extras;
}

bool ParamManager::comparesWithSaved(int slot) const
{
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
    const PresetRecord& reference =
        comparesWithSaved(c) ? savedPresetSlots[(size_t) c] : initialPresetSlots[(size_t) c];
    if ((wholeRecord && presetSlots[(size_t) c].name != reference.name) || currentExtras != reference.extras)
        return true;
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const Parameter& p = getParameter(i);
        if ((wholeRecord || (p.getFlags() & ParamFlags::keptOnLoad) == 0) && p.getValue() != reference.valueAt(i))
            return true;
    }
    return false;
}

bool ParamManager::saveCurrentPresetToFile(const juce::String& fileName)
{
    if (! isValidSlot(currentPreset))
        return false;
    const int number = slotNumber(currentPreset);

    ProductSettingsCache::FileAccess access(fileName);
    if (! ensureSettingsFolder())
        return false;

    captureCurrentState();
    // What plays is saved, a restored state's values too; they become the slot's once written.
    PresetRecord written = presetSlots[(size_t) currentPreset];
    captureTo(written);

    const juce::File file = settingsFile(fileName);
    std::unique_ptr<juce::XmlElement> root;
    if (! file.existsAsFile())
        root = std::make_unique<juce::XmlElement>(kRootTag);
    else
        root = ConfigFile::parse(file);
    if (root == nullptr)
        return false; // never overwrite a file that does not parse

    juce::XmlElement* presets = findChildIgnoringCase(*root, kPresetsTag);
    if (presets == nullptr)
        presets = root->createNewChildElement(kPresetsTag);

    juce::XmlElement* preset = findPresetByNumber(*presets, number, false);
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

    // Whatever the stamp of the file written, the next read looks at it again.
    fileRead.valid = false;
    if (! ConfigFile::write(*root, file))
        return false;

    PresetRecord& record = presetSlots[(size_t) currentPreset];
    record = written;
    endRestoredState();

    if (! record.loaded)
    {
        record.loaded = true;
        presetListChanged = true;
    }
    savedPresetSlots[(size_t) currentPreset] = record;
    return true;
}

void ParamManager::reloadCurrentPresetFromFile(const juce::String& fileName)
{
    const int c = currentPreset;
    if (! isValidSlot(c))
        return;
    revertCurrentPreset();
    PresetRecord& record = presetSlots[(size_t) c];

    {
        ProductSettingsCache::FileAccess access(fileName);
        const juce::File file = settingsFile(fileName);
        auto root = file.existsAsFile() ? ConfigFile::parse(file) : nullptr;
        juce::XmlElement* presets = root != nullptr && root->getTagName().equalsIgnoreCase(kRootTag)
                                        ? findChildIgnoringCase(*root, kPresetsTag)
                                        : nullptr;
        if (const juce::XmlElement* preset =
                presets != nullptr ? findPresetByNumber(*presets, slotNumber(c), true) : nullptr)
        {
            const juce::String name = preset->getStringAttribute(kNameAttribute);
            if (record.name != name)
            {
                record.name = name;
                record.modified = true;
                presetListChanged = true;
            }
            readRecordFromXml(record, *preset);
            record.modified = false;
            savedPresetSlots[(size_t) c] = record;
        }
    }

    setAllFromRecord(record);
}

bool ParamManager::markPresetDeletedInFile(const juce::String& fileName, int slot)
{
    ProductSettingsCache::FileAccess access(fileName);
    const juce::File file = settingsFile(fileName);
    if (! file.existsAsFile())
        return true; // nothing saved, nothing to delete
    auto root = ConfigFile::parse(file);
    if (root == nullptr)
        return false;
    juce::XmlElement* presets = findChildIgnoringCase(*root, kPresetsTag);
    if (presets == nullptr)
        return true;
    if (juce::XmlElement* preset = findPresetByNumber(*presets, slotNumber(slot), false))
        preset->setAttribute(kDeletedAttribute, "1");
    fileRead.valid = false;
    return ConfigFile::write(*root, file);
}

int ParamManager::findFreeUserSlot(const juce::String& fileName) const
{
    ProductSettingsCache::FileAccess access(fileName);
    const juce::File file = settingsFile(fileName);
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
    for (int slot = factoryPresetCount; slot < (int) presetSlots.size(); ++slot)
        if (! used[(size_t) slot])
            return slot;
    return -1;
}

ParamManager::FileStamp ParamManager::stampOf(const juce::File& file)
{
    FileStamp stamp;
    struct stat st
    {
    };
    if (file == juce::File() || ::stat(file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG(st.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = (juce::uint64) st.st_dev;
    stamp.inode = (juce::uint64) st.st_ino;
    stamp.size = (juce::int64) st.st_size;
    stamp.modifiedSeconds = (juce::int64) st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = (juce::int64) st.st_mtim.tv_nsec;
    return stamp;
}

const ParamManager::SavedInFile& ParamManager::savedInFile(const juce::String& fileName)
{
    const juce::File file = settingsFile(fileName);
    const FileStamp stamp = stampOf(file);
    if (fileRead.valid && fileRead.stamp == stamp)
        return fileRead;

    fileRead = SavedInFile();
    fileRead.stamp = stamp;
    fileRead.valid = true;
    if (! stamp.exists)
        return fileRead;
    const auto root = ConfigFile::parse(file);
    if (root == nullptr)
    {
        fileRead.readable = false;
        return fileRead;
    }
    const juce::XmlElement* presets =
        root->getTagName().equalsIgnoreCase(kRootTag) ? findChildIgnoringCase(*root, kPresetsTag) : nullptr;
    if (presets == nullptr)
        return fileRead;

    std::vector<bool> seen(presetSlots.size(), false);
    for (auto* e = presets->getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        if (! isPresetElement(*e) || isDeleted(*e) || ! e->hasAttribute(kNumberAttribute))
            continue;
        const int slot = slotForNumber(numberOf(*e));
        if (! isValidSlot(slot) || (slot != 0 && slot < factoryPresetCount) || seen[(size_t) slot])
            continue;
        seen[(size_t) slot] = true;

        PresetRecord record = initialPresetSlots[(size_t) slot];
        record.name = e->getStringAttribute(kNameAttribute);
        readRecordFromXml(record, *e);
        record.modified = false;
        fileRead.records.emplace_back(slot, std::move(record));
    }
    return fileRead;
}

int ParamManager::findSlotNamedInFile(const juce::String& fileName, const juce::String& name, int exceptSlot,
                                      bool ignoreCase)
{
    ProductSettingsCache::FileAccess access(fileName);
    for (const auto& [slot, record] : savedInFile(fileName).records)
        if (slot != exceptSlot && (ignoreCase ? record.name.equalsIgnoreCase(name) : record.name == name))
            return slot;
    return -1;
}

bool ParamManager::loadSavedPresetsFromFile(const juce::String& fileName)
{
    // Callers read over the slots as built (a new instance, or a restore that starts from them):
    // the records read before are what a new read would give.
    ProductSettingsCache::FileAccess access(fileName);
    const SavedInFile& read = savedInFile(fileName);
    if (! read.readable)
        return false;

    bool defaultRead = false;
    for (const auto& [slot, record] : read.records)
    {
        presetSlots[(size_t) slot] = record;
        savedPresetSlots[(size_t) slot] = record;
        defaultRead = defaultRead || slot == 0;
    }
    if (! read.records.empty())
        presetListChanged = true;
    if (defaultRead && currentPreset == 0)
    {
        setAllFromRecord(presetSlots[0]);
        stateA = presetSlots[0];
        stateB = presetSlots[0];
    }
    return true;
}

void ParamManager::readFactoryPresets(const juce::XmlElement& root)
{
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
        if (name != record.name)
        {
            record.name = name;
            record.modified = true;
            presetListChanged = true;
        }
        const juce::XmlElement* values = findChildIgnoringCase(*e, kRootTag);
        readRecordFromXml(record, values != nullptr ? *values : *e);
        ++runningNumber;
    }
}

std::unique_ptr<ParamManager> createParamManager()
{
    auto manager = std::make_unique<ParamManager>();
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
        record.name = i == 0 ? juce::String("Default")
                      : i < ParamManager::kFactoryPresetCount
                          ? juce::String::formatted("PRST%03d", i)
                          : juce::String::formatted("USER%03d", i - ParamManager::kFactoryPresetCount + 1);
        manager->captureInto(record);
    }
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

    if (auto root = juce::parseXML(juce::String::fromUTF8(BinaryData::presets_xml, BinaryData::presets_xmlSize)))
        manager->readFactoryPresets(*root);
    settle();

    manager->setAllFromRecord(slots[0]);
    manager->stateA = slots[0];
    manager->stateB = slots[0];
    return manager;
}
} // namespace orv
