#pragma once

// The process-wide set of live learn controllers. The smart operations panel walks it (holding
// the lock) to reach the controllers of other instances; a controller enters it when built and
// leaves it in its destructor, so a walker holding the lock never meets a destroyed one.

#include <set>

#include "base/RecursivePiMutex.h"

namespace orv
{
class LearnController;

class LearnControllerRegistry
{
public:
    static LearnControllerRegistry& get();

    RecursivePiMutex& getLock() { return lock; }

    // Caller holds the lock while it walks the set.
    const std::set<LearnController*>& getControllers() const { return controllers; }

    void add(LearnController* controller);
    // False when the controller was not in the set.
    bool remove(LearnController* controller);
    bool contains(LearnController* controller);
    int size();

private:
    LearnControllerRegistry() = default;

    RecursivePiMutex lock;
    std::set<LearnController*> controllers;
};
} // namespace orv
