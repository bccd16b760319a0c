#include "analysis/OperationCurves.h"

#include <mutex>

#include "analysis/OperationCatalogue.h"

namespace orv
{
OperationInput OperationCurves::gather(const LearnControllerData& data, int operation, const OperationRequest& request,
                                       const std::vector<double>& frequencies)
{
    OperationInput in;
    in.operation = operation;
    in.request = request;
    in.frequencies = frequencies;
    std::lock_guard<std::recursive_mutex> guard(data.referenceLock());
    // The learned curve and its flags in one read: the panel may start or stop learning on the
    // message thread meanwhile, and the flags of one curve must never go with another.
    in.hasLearnedInput = data.getUsableLearnedInput(in.learned);
    in.inputTooLow = false;
    if (! in.hasLearnedInput)
    {
        in.learned = data.getLearnedInput();
        in.inputTooLow = data.hasLearnedInput() && data.isInputTooLow();
    }
    in.hasReference = data.getReference(in.reference);
    in.pinkReference = data.isPinkNoiseReference();
    return in;
}

bool OperationCurves::learnedInputWithEq(int operation, const double* eqCurveDb, int count, const LearnCurve& learned,
                                         double* out)
{
    if (! OperationCatalogue::operationUsesReference(operation) || eqCurveDb == nullptr || count < LearnCurve::kPoints
        || out == nullptr)
        return false;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        out[k] = eqCurveDb[k] + learned[k].value;
    return true;
}
} // namespace orv
