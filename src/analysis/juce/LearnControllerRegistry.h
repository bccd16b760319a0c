#pragma once

// The process-wide set of live learn controllers. The smart operations panel walks it (holding
// the lock) to reach the controllers of other instances; a controller enters it when built and
// leaves it in its destructor, so a walker holding the lock never meets a destroyed one.

#include "base/GuardedSet.h"

namespace orv
{
class LearnController;

class LearnControllerRegistry : public GuardedSet<LearnController>
{
public:
    static LearnControllerRegistry& get();

    // Caller holds the lock while it walks the set.
    const std::set<LearnController*>& getControllers() const { return getItems(); }

private:
    LearnControllerRegistry() = default;
};
} // namespace orv
