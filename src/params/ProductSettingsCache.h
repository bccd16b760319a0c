#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>

#include "base/RecursivePiMutex.h"

namespace orv
{
// The product settings file held in memory once per process and shared by every instance.
// Lock order: a controller's own lock, then settingsAccessLock, then presetFileLock; nothing
// waits for settingsAccessLock while holding presetFileLock.
class ProductSettingsCache
{
    class ProcessLock;

public:
    static ProductSettingsCache& get();

    // Serialises every read and write of a settings file: presetFileLock for the threads of
    // this process, plus an advisory lock on the file for other processes (hosts that run
    // plug-ins in separate processes share the same file). Recursive within a thread: the
    // outermost access of a thread waits for the other processes, once, at most
    // kProcessLockTimeoutMs, and the accesses inside it share what it got. Without the lock an
    // operation may read, never write: another process may be between its checks and its write.
    class FileAccess
    {
    public:
        // What the operation does with the file. A read needs no wait: the file is only ever
        // replaced whole, so a reader sees one version or the next. Its outermost access takes
        // the other processes' lock only when it is free at once (so a user action or a host's
        // call that only looks at the file never waits for another process), and an access nested
        // in it writes nothing without it.
        enum class Purpose
        {
            write,
            read
        };
        explicit FileAccess(const juce::String& confFileName, Purpose purpose = Purpose::write);
        ~FileAccess();

        FileAccess(const FileAccess&) = delete;
        FileAccess& operator=(const FileAccess&) = delete;

        // Whether this thread's outermost access holds the other processes' lock: a write is
        // allowed only then.
        static bool mayWrite();
        // How many accesses of this process waited for another process the whole bound without
        // getting its lock (each a user action or a host's call held that long).
        static int getWaitsTimedOut();
        // How many times this process waited for the other processes' lock at all (with a bound,
        // whether it got the lock at once, later or not): one per writing operation, however
        // deeply its accesses nest.
        static int getBoundedWaits();

    private:
        ProcessLock* processLock = nullptr;
        bool outermost = false;
    };

    // Brings settingsXml up to date with the file, read under the file's lock: what it holds is
    // known by its bytes (a preset write by this or another process, an edit that put the time
    // back), so a setting written afterwards merges into the file as it is. Caller holds
    // settingsAccessLock.
    void reloadIfChanged(const juce::String& confFileName, juce::File& confFile);

    bool getSetting(const juce::String& confFileName, juce::File& confFile, const juce::String& section,
                    const juce::String& attribute, const juce::String& fallbackAttribute, juce::String& out);

    // True when the file holds the value afterwards (also when it already did). A file that
    // does not parse is never overwritten, nor one another process holds locked; a failed write
    // leaves nothing changed in memory.
    bool setSetting(const juce::String& confFileName, juce::File& confFile, const juce::String& section,
                    const juce::String& attribute, const juce::String& value);

    // Writes the cached document to the file; on failure, or without the other processes' lock
    // (nothing written then), the cache is dropped so the next access reads what the file really
    // holds. Caller holds both locks.
    bool writeBack(const juce::File& confFile);

    // Forgets the cached document (the last instance of the process is gone); the next access
    // loads the file again.
    void release();

    int getChangeCount() const { return settingsChangeCount.load(); }

    std::unique_ptr<juce::XmlElement> settingsXml;
    std::atomic<int> settingsChangeCount{ 0 };
    RecursivePiMutex settingsAccessLock;
    RecursivePiMutex presetFileLock;

    static constexpr int kProcessLockTimeoutMs = 2000;

private:
    ProductSettingsCache() = default;

    // The other processes' lock on the settings folder. Every wait for it goes through enter,
    // which counts the waits: how often an operation waited is known without timing it.
    class ProcessLock
    {
    public:
        explicit ProcessLock(const juce::String& name) : lock(name) {}
        bool enter(int timeoutMs);
        void exit() { lock.exit(); }

    private:
        juce::InterProcessLock lock;
    };
    ProcessLock& processLockFor(const juce::String& confFileName);

    // The content key of the bytes settingsXml was parsed from or written as; 0 when they are
    // unknown (nothing loaded, or no file).
    juce::uint64 settingsKey = 0;
    std::map<juce::String, std::unique_ptr<ProcessLock>> processLocks;
};
} // namespace orv
