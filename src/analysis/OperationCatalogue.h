#pragma once

// The fixed list of smart operations and targets the panel offers, and which request fields
// each operation reads. Constants only, so any thread may ask.

#include <string>
#include <vector>

#include "analysis/OperationRequest.h"

namespace orv
{
class OperationCatalogue
{
public:
    enum Operation
    {
        matchReference = 0,
        deresonate = 1,
        autoHighLowPass = 2,
        separator = 3,
        panMatch = 4,
        widthMatch = 5,
        panWidthMatch = 6,
        count = 7
    };

    static std::vector<std::string> operationNames();
    static std::vector<std::string> targetNames();
    static bool isTargetEnabledByDefault(const std::string& name);
    static bool operationUsesReference(int operation);

    // pinkReference: the reference is the built-in pink noise (its level is arbitrary, so
    // loudness matching means nothing). monoCurves: the first point of the learned input or of
    // the reference is mono, so there is no stereo picture to fit.
    static void fillControlMask(int operation, bool pinkReference, bool monoCurves, OperationControlMask& mask);
};
} // namespace orv
