#pragma once

// Where the operations meet the learn controller's curves: gathering a consistent copy of the
// learned input and the reference for one run, and the predicted output curve the panel draws
// for the reference operations.

#include <vector>

#include "analysis/LearnControllerData.h"
#include "analysis/OperationProcessor.h"

namespace orv
{
class OperationCurves
{
public:
    // Copies both curves and their flags under the reference lock, so a file analysis or the
    // panel cannot change the reference half-way. frequencies: the processor's curve
    // frequencies, or empty when it did not answer (the grid is used then).
    static OperationInput gather(const LearnControllerData& data, int operation, const OperationRequest& request,
                                 const std::vector<double>& frequencies);

    // The learned input as the current equaliser would shape it: eqCurveDb (the equaliser's
    // response in dB on the curve frequencies, null when the processor's reply is not ready)
    // plus the learned level, into out (50 values). false, leaving out alone, for operations
    // that use no reference or without a full reply.
    static bool learnedInputWithEq(int operation, const double* eqCurveDb, int count, const LearnCurve& learned,
                                   double* out);
};
} // namespace orv
