#pragma once

#include <functional>
#include <map>

#include "base/GuardedSet.h"

namespace orv
{
class OrvanelAudioProcessor;

// The process-wide set of live processors. Readers hold the lock while they look at other
// instances (their names, their data channels), so an instance leaves the set before anything
// such a reader uses is destroyed.
//
// When the last instance leaves, the process-wide caches are released: the product settings
// cache here, and whatever else registered a release callback (the window's shared fonts
// register one, so this library never depends on the window code).
class ProcessorInstanceRegistry : public GuardedSet<OrvanelAudioProcessor>
{
public:
    static ProcessorInstanceRegistry& get();

    // Caller holds the lock while it walks the set.
    const std::set<OrvanelAudioProcessor*>& getInstances() const { return getItems(); }

    // Returns false when the processor was not in the set. Releases the process-wide caches
    // (still under the lock) when the set becomes empty.
    bool remove(OrvanelAudioProcessor* processor);

    // Called under the registry lock when the last instance has left; returns an id for
    // removeLastInstanceCallback.
    int addLastInstanceCallback(std::function<void()> callback);
    void removeLastInstanceCallback(int id);

private:
    ProcessorInstanceRegistry() = default;

    std::map<int, std::function<void()>> lastInstanceCallbacks;
    int nextCallbackId = 1;
};
} // namespace orv
