#pragma once

// Makes an operation's result heard: its preset text goes to the parameter controller as one
// state change (one undo step), keeping every parameter the text does not name. Called on the
// thread that runs operations, holding none of the controller's or processor's locks.

#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "analysis/OperationProcessor.h"

namespace orv
{
class ParamController;

class OperationApplier
{
public:
    // false with a message for the user when the text is empty or no preset text.
    static bool apply(ParamController& controller, const std::string& text, juce::String& error);

    // The whole learn-thread body for one operation: run it (or take it from the cache), apply
    // the result, and then let the host learn of changed parameters through notifyHost (also
    // when nothing was applied, so the host never misses an earlier change). Nothing at all
    // happens without a usable learned input. false with a message when nothing was applied.
    // stillWanted (empty: always) is asked under the controller's lock just before the result is
    // applied; a result nobody wants any more is dropped without a message, and a caller that
    // makes it false before taking that lock itself never sees the result land afterwards.
    static bool runAndApply(const OperationInput& input, OperationCache& cache, ParamController& controller,
                            const ExitCheck& exit, const std::function<void()>& notifyHost, juce::String& error,
                            const std::function<bool()>& stillWanted = {});
};
} // namespace orv
