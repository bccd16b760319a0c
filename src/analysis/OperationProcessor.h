#pragma once

// One posted operation from curves to preset text, without the framework: the learn thread
// gathers the curves (under the reference lock), calls runOperation, and applies the text it
// returns through the parameter controller. Results are cached per operation, request and
// curves.

#include <string>
#include <vector>

#include "analysis/ExitCheck.h"
#include "dsp/analyser/LearnCurve.h"
#include "analysis/OperationCache.h"
#include "analysis/OperationRequest.h"

namespace orv
{
struct OperationInput
{
    int operation = -1;
    OperationRequest request;
    LearnCurve learned;
    bool hasLearnedInput = false;
    bool inputTooLow = false;
    LearnCurve reference;
    bool hasReference = false;
    bool pinkReference = false;
    // The processor's curve frequencies; any other count than 50 falls back to the grid.
    std::vector<double> frequencies;
};

enum class OperationStatus
{
    done,           // text holds the result
    noLearnedInput, // nothing learned, or the input was too quiet
    noReference,    // a reference operation without a reference curve
    noResult,       // the operation produced nothing (separator, too few points in the range)
    cancelled       // the exit check asked to stop
};

struct OperationOutcome
{
    OperationStatus status = OperationStatus::noResult;
    std::string text;
    bool fromCache = false;
};

OperationOutcome runOperation(const OperationInput& input, OperationCache& cache, const ExitCheck& exit = {});

// What the panel shows for a status; empty for done.
std::string operationStatusText(OperationStatus status);
} // namespace orv
