#include "analysis/juce/OperationApplier.h"

#include <mutex>

#include "base/ParameterNames.h"
#include "params/ParamController.h"

namespace orv
{
bool OperationApplier::apply(ParamController& controller, const std::string& text, juce::String& error)
{
    if (text.empty())
    {
        error = operationStatusText(OperationStatus::noResult);
        return false;
    }
    // The framework's reader accepts some broken texts (an element left open, a stray tag); only
    // a closed element of ours with at least one setting counts, so a damaged result is
    // reported rather than applied as an empty or partial change.
    const juce::String trimmed = juce::String::fromUTF8(text.c_str()).trim();
    std::unique_ptr<juce::XmlElement> element;
    if (trimmed.startsWithChar('<') && trimmed.endsWithChar('>'))
        element = ParamController::parsePresetText(trimmed);
    const bool ours = element != nullptr && (element->hasTagName(kPresetTag) || element->hasTagName(kPresetTagWF))
                      && element->getNumAttributes() > 0;
    if (! ours)
    {
        error = "The operation's result could not be read";
        return false;
    }
    controller.applyStateXml(*element, false);
    return true;
}

bool OperationApplier::runAndApply(const OperationInput& input, OperationCache& cache, ParamController& controller,
                                   const ExitCheck& exit, const std::function<void()>& notifyHost, juce::String& error,
                                   const std::function<bool()>& stillWanted)
{
    const OperationOutcome outcome = runOperation(input, cache, exit);
    if (outcome.status == OperationStatus::noLearnedInput)
    {
        error = operationStatusText(outcome.status);
        return false;
    }
    bool applied = false;
    if (outcome.status == OperationStatus::done)
    {
        std::lock_guard<RecursivePiMutex> guard(controller.lock);
        if (! stillWanted || stillWanted())
            applied = apply(controller, outcome.text, error);
    }
    else
        error = operationStatusText(outcome.status);
    if (notifyHost)
        notifyHost();
    return applied;
}
} // namespace orv
