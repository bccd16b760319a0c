#include "analysis/juce/LearnControllerRegistry.h"

#include <mutex>

namespace orv
{
namespace
{
using Guard = std::lock_guard<RecursivePiMutex>;
} // namespace

LearnControllerRegistry& LearnControllerRegistry::get()
{
    // Built on first use; a function-local static is initialised once even when two processors
    // are constructed on different threads at the same time.
    static LearnControllerRegistry registry;
    return registry;
}

void LearnControllerRegistry::add(LearnController* controller)
{
    Guard guard(lock);
    controllers.insert(controller);
}

bool LearnControllerRegistry::remove(LearnController* controller)
{
    Guard guard(lock);
    return controllers.erase(controller) != 0;
}

bool LearnControllerRegistry::contains(LearnController* controller)
{
    Guard guard(lock);
    return controllers.count(controller) != 0;
}

int LearnControllerRegistry::size()
{
    Guard guard(lock);
    return int(controllers.size());
}
} // namespace orv
