#include "params/ProductSettingsCache.h"

#include <atomic>
#include <mutex>

#include "params/ConfigFile.h"
#include "params/SettingsLockName.h"
#include "params/SettingsXmlAccess.h"

namespace orv
{
namespace
{
constexpr const char* kRootTag = "Orvanel";
}

ProductSettingsCache& ProductSettingsCache::get()
{
    static ProductSettingsCache cache;
    return cache;
}

ProductSettingsCache::ProcessLock& ProductSettingsCache::processLockFor(const juce::String& confFileName)
{
    // Called with presetFileLock held, which guards the map. The lock is named after the data
    // folder's full path, so instances using different settings folders do not wait for each
    // other, and a folder leaves one lock file behind however many settings files it holds.
    // One object per lock: closing a second descriptor of the same lock file would drop the
    // process's lock on it.
    juce::ignoreUnused(confFileName);
    const juce::String name = settingsLockName(getConfigFilePath({}));
    auto& slot = processLocks[name];
    if (slot == nullptr)
        slot = std::make_unique<ProcessLock>(name);
    return *slot;
}

namespace
{
// This thread's accesses: how deep they nest, and whether the outermost got the other processes'
// lock. The thread holds presetFileLock throughout, so no other thread of the process comes in.
thread_local int accessDepth = 0;
thread_local bool processLockHeld = false;
std::atomic<int> waitsTimedOut{ 0 };
std::atomic<int> boundedWaits{ 0 };
} // namespace

bool ProductSettingsCache::ProcessLock::enter(int timeoutMs)
{
    if (timeoutMs > 0)
        ++boundedWaits;
    return lock.enter(timeoutMs);
}

ProductSettingsCache::FileAccess::FileAccess(const juce::String& confFileName, Purpose purpose)
{
    auto& cache = ProductSettingsCache::get();
    cache.presetFileLock.lock();
    outermost = accessDepth++ == 0;
    if (! outermost)
        return;
    processLock = &cache.processLockFor(confFileName);
    // A process that hangs while holding the lock must not freeze this one: one wait for the
    // whole operation, after which it may read what the file holds but writes nothing.
    const int bound = purpose == Purpose::read ? 0 : kProcessLockTimeoutMs;
    processLockHeld = processLock->enter(bound);
    if (! processLockHeld && bound > 0)
        ++waitsTimedOut;
}

ProductSettingsCache::FileAccess::~FileAccess()
{
    if (outermost && processLockHeld)
        processLock->exit();
    if (outermost)
        processLockHeld = false;
    --accessDepth;
    ProductSettingsCache::get().presetFileLock.unlock();
}

bool ProductSettingsCache::FileAccess::mayWrite() { return accessDepth > 0 && processLockHeld; }

int ProductSettingsCache::FileAccess::getWaitsTimedOut() { return waitsTimedOut.load(); }

int ProductSettingsCache::FileAccess::getBoundedWaits() { return boundedWaits.load(); }

void ProductSettingsCache::reloadIfChanged(const juce::String& confFileName, juce::File& confFile)
{
    // A read: inside a setting's write it shares that access; alone it waits for nobody.
    FileAccess access(confFileName, FileAccess::Purpose::read);

    const juce::String folderPath = getConfigFilePath({});
    if (folderPath.isEmpty() || ! juce::File::isAbsolutePath(folderPath))
        return;
    const juce::File folder(folderPath);
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
        return;

    const juce::String path = getConfigFilePath(confFileName);
    if (path.isEmpty())
        return;
    confFile = juce::File(path);

    ConfigFile::Contents contents = ConfigFile::read(confFile);
    if (settingsXml != nullptr && contents.key != 0 && contents.key == settingsKey)
        return;

    bool loaded = false;
    if (! contents.exists)
    {
        settingsXml = std::make_unique<juce::XmlElement>(kRootTag);
        loaded = true;
    }
    else
    {
        settingsXml = ConfigFile::parse(contents, confFile);
        // A document with another root is kept and used, but not counted as loaded, so it is
        // parsed again on every reload.
        loaded = settingsXml != nullptr && settingsXml->getTagName().equalsIgnoreCase(kRootTag);
    }

    settingsKey = loaded ? contents.key : 0;
    if (loaded)
        ++settingsChangeCount;
}

bool ProductSettingsCache::getSetting(const juce::String& confFileName, juce::File& confFile,
                                      const juce::String& section, const juce::String& attribute,
                                      const juce::String& fallbackAttribute, juce::String& out)
{
    std::lock_guard<RecursivePiMutex> guard(settingsAccessLock);
    if (settingsXml == nullptr)
        reloadIfChanged(confFileName, confFile);
    if (settingsXml == nullptr)
        return false;
    return getSettingFromXml(settingsXml->getFirstChildElement(), section, attribute, fallbackAttribute, out);
}

bool ProductSettingsCache::setSetting(const juce::String& confFileName, juce::File& confFile,
                                      const juce::String& section, const juce::String& attribute,
                                      const juce::String& value)
{
    std::lock_guard<RecursivePiMutex> guard(settingsAccessLock);
    juce::String current;
    if (settingsXml != nullptr
        && getSettingFromXml(settingsXml->getFirstChildElement(), section, attribute, {}, current) && current == value)
        return true;

    FileAccess access(confFileName);
    // Re-read first: another instance, a preset operation or another process may have written
    // the file since it was loaded, and the whole document is written back.
    reloadIfChanged(confFileName, confFile);
    if (settingsXml == nullptr)
        return false; // the file does not parse (or the folder is missing): leave it alone

    setSettingInXml(*settingsXml, section, attribute, value);
    if (! writeBack(confFile))
        return false;
    ++settingsChangeCount;
    return true;
}

bool ProductSettingsCache::writeBack(const juce::File& confFile)
{
    settingsKey = 0;
    if (settingsXml != nullptr && FileAccess::mayWrite() && ConfigFile::write(*settingsXml, confFile, &settingsKey))
        return true;
    settingsXml.reset();
    return false;
}

void ProductSettingsCache::release()
{
    std::lock_guard<RecursivePiMutex> guard(settingsAccessLock);
    settingsXml.reset();
}
} // namespace orv
