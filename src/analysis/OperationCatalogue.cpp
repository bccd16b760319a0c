/*
 * The name lists are indexed by the Operation values, with an empty name at the separator.
 * fillControlMask starts with every request field on and turns off the ones an operation ignores.
 */
#include "analysis/OperationCatalogue.h"

namespace orv
{
std::vector<std::string> OperationCatalogue::operationNames()
{
    return { "Match Reference",
             "Deresonate",
             "Auto HP/LP",
             "",
             "Pan/Width Match Reference > Gain, Pan",
             "Pan/Width Match Reference > Gain, Width",
             "Pan/Width Match Reference > Gain, Pan, Width" };
}

std::vector<std::string> OperationCatalogue::targetNames()
{
    return { "1", "2", "3", "4", "5", "6", "CF", "", "HP", "LP" };
}

// Every other name, the empty one included, starts enabled.
bool OperationCatalogue::isTargetEnabledByDefault(const std::string& name) { return name != "HP" && name != "LP"; }

bool OperationCatalogue::operationUsesReference(int operation)
{
    return operation == matchReference || operation == panMatch || operation == widthMatch
           || operation == panWidthMatch;
}

void OperationCatalogue::fillControlMask(int operation, bool pinkReference, bool monoCurves, OperationControlMask& mask)
{
    mask.entries.fill(true);
    auto set = [&mask](int i, bool on) { mask.entries[static_cast<std::size_t>(i)] = on; };
    if (operationUsesReference(operation))
    {
        set(OperationRequest::pan, operation == panMatch || operation == panWidthMatch);
        set(OperationRequest::width, operation == widthMatch || operation == panWidthMatch);
        if (pinkReference)
            set(OperationRequest::matchLoudness, false);
        // Mono curves turn pan and width off, even for the pan and width operations.
        if (monoCurves)
        {
            set(OperationRequest::pan, false);
            set(OperationRequest::width, false);
        }
    }
    else if (operation == deresonate)
    {
        // These are loudness, center filter, high-pass, low-pass, pan and width; range, amount and
        // the bands stay on.
        for (int i : { 3, 10, 11, 12, 13, 14 })
            set(i, false);
    }
    else if (operation == autoHighLowPass)
    {
        // Turns off range, amount, loudness, the six bands and the center filter, leaving
        // high-pass, low-pass and fields 15 to 36 on.
        for (int i = 0; i <= 10; ++i)
            set(i, false);
        set(OperationRequest::pan, false);
        set(OperationRequest::width, false);
    }
}
} // namespace orv
