#include "analysis/juce/LearnControllerRegistry.h"

namespace orv
{
LearnControllerRegistry& LearnControllerRegistry::get()
{
    // Built on first use; a function-local static is initialised once even when two processors
    // are constructed on different threads at the same time.
    static LearnControllerRegistry registry;
    return registry;
}
} // namespace orv
