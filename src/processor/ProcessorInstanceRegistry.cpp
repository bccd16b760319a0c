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

void ProcessorInstanceRegistry::add(OrvanelAudioProcessor* processor)
{
    Guard guard(lock);
    instances.insert(processor);
}

bool ProcessorInstanceRegistry::remove(OrvanelAudioProcessor* processor)
{
    Guard guard(lock);
    if (instances.erase(processor) == 0)
        return false;
    if (instances.empty())
    {
        for (auto& [id, callback] : lastInstanceCallbacks)
            if (callback)
                callback();
        // The next settings access reads the file again.
        ProductSettingsCache::get().release();
    }
    return true;
}

bool ProcessorInstanceRegistry::contains(OrvanelAudioProcessor* processor)
{
    Guard guard(lock);
    return instances.count(processor) != 0;
}

int ProcessorInstanceRegistry::size()
{
    Guard guard(lock);
    return (int) instances.size();
}

int ProcessorInstanceRegistry::addLastInstanceCallback(std::function<void()> callback)
{
    Guard guard(lock);
    const int id = nextCallbackId++;
    lastInstanceCallbacks[id] = std::move(callback);
    return id;
}

void ProcessorInstanceRegistry::removeLastInstanceCallback(int id)
{
    Guard guard(lock);
    lastInstanceCallbacks.erase(id);
}
} // namespace orv
