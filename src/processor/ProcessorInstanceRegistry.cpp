/*
 * Keeps the process-wide processor set as a function-local singleton, and every method here takes
 * the set's own lock. When a removal empties the set, the registered last-instance callbacks run
 * and then the settings cache is released.
 */
#include "processor/ProcessorInstanceRegistry.h"

#include <mutex>

#include "params/ProductSettingsCache.h"

namespace orv
{
using Guard = std::lock_guard<RecursivePiMutex>;

ProcessorInstanceRegistry& ProcessorInstanceRegistry::get()
{
    static ProcessorInstanceRegistry registry;
    return registry;
}

bool ProcessorInstanceRegistry::remove(OrvanelAudioProcessor* processor)
{
    Guard guard(getLock());
    if (! GuardedSet::remove(processor))
        return false;
    if (getItems().empty())
    {
        // The callbacks run in ascending id order (the map's order) while the registry lock is
        // still held.
        for (auto& [id, callback] : lastInstanceCallbacks)
            if (callback)
                callback();
        // The next settings access reads the file again.
        ProductSettingsCache::get().release();
    }
    return true;
}

int ProcessorInstanceRegistry::addLastInstanceCallback(std::function<void()> callback)
{
    Guard guard(getLock());
    // Ids start at 1 and only grow, so an id that was removed is not handed out again.
    const int id = nextCallbackId++;
    lastInstanceCallbacks[id] = std::move(callback);
    return id;
}

void ProcessorInstanceRegistry::removeLastInstanceCallback(int id)
{
    Guard guard(getLock());
    lastInstanceCallbacks.erase(id);
}
} // namespace orv
