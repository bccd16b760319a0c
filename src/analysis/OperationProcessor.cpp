/*
 * runOperation turns one gathered input into preset text. It rejects missing or too quiet input
 * and reference operations without a reference, then builds the learned list and the cache key
 * from the same frequencies. It answers from the cache when it can; otherwise it reserves the key,
 * dispatches to the matching fit and stores what comes back. Only a cancelled run leaves without
 * storing.
 */
#include "analysis/OperationProcessor.h"

#include <algorithm>

#include "analysis/Deresonate.h"
#include "analysis/HighLowPassFit.h"
#include "analysis/MatchReferenceFit.h"
#include "analysis/OperationCatalogue.h"
#include "analysis/OperationTargetFlags.h"

namespace orv
{
namespace
{
double maxSide(const LearnCurve& curve)
{
    // Starts far below any level, so the first point always wins.
    double level = -1.0e300;
    for (const LearnCurvePoint& p : curve.points)
        level = std::max(level, p.value3);
    return level;
}
} // namespace

OperationOutcome runOperation(const OperationInput& input, OperationCache& cache, const ExitCheck& exit)
{
    OperationOutcome outcome;
    if (! input.hasLearnedInput || input.inputTooLow)
    {
        outcome.status = OperationStatus::noLearnedInput;
        return outcome;
    }
    const int o = input.operation;
    // Without a reference the fit would run against whatever the reference curve last held.
    if (OperationCatalogue::operationUsesReference(o) && ! input.hasReference)
    {
        outcome.status = OperationStatus::noReference;
        return outcome;
    }

    // Any count other than kPoints falls back to the grid, which keeps the indexing below in
    // range.
    const std::vector<double>& frequencies =
        input.frequencies.size() == size_t(LearnCurve::kPoints) ? input.frequencies : LearnCurve::gridFrequencies();
    std::vector<FrequencyLevel> learnedList;
    OperationCacheKey key;
    key.operation = o;
    key.request = input.request;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        const double f = frequencies[size_t(k)];
        learnedList.push_back({ f, input.learned[k].value });
        // The key keeps the frequency and both whole points, so a different frequency table or a
        // changed mono flag gives a new key.
        key.points.push_back({ f, input.learned[k], input.reference[k] });
    }

    // Only non-empty texts are found, so empty results are stored but recomputed on every request.
    if (cache.find(key, outcome.text))
    {
        outcome.status = OperationStatus::done;
        outcome.fromCache = true;
        return outcome;
    }
    // Makes room before the fit runs, so any eviction happens now rather than when storing.
    cache.reserve(key);

    OperationTargetFlags flags = OperationTargetFlags::fromRequest(input.request);
    const OperationRequest& r = input.request;
    std::string text;
    bool finished = true;
    switch (o)
    {
        case OperationCatalogue::matchReference:
        case OperationCatalogue::panMatch:
        case OperationCatalogue::widthMatch:
        case OperationCatalogue::panWidthMatch:
            // For the reference operations, pan and width follow the operation, not the request's
            // pan and width fields.
            flags.pan = o == OperationCatalogue::panMatch || o == OperationCatalogue::panWidthMatch;
            flags.width = o == OperationCatalogue::widthMatch || o == OperationCatalogue::panWidthMatch;
            // Without a side signal on either curve there is no width to match.
            if (flags.width && (maxSide(input.learned) < -60.0 || maxSide(input.reference) < -60.0))
                flags.width = false;
            // This is the only fit here whose return value can report a stop; the other cases
            // leave finished true.
            finished = fitMatchReference(r[OperationRequest::lowestHz], r[OperationRequest::highestHz],
                                         r[OperationRequest::amount], text, key.points,
                                         r[OperationRequest::matchLoudness] != 0.0, input.pinkReference, flags, exit);
            break;
        case OperationCatalogue::deresonate:
            text = deresonate(learnedList, r[OperationRequest::lowestHz], r[OperationRequest::highestHz],
                              r[OperationRequest::amount], flags);
            break;
        case OperationCatalogue::autoHighLowPass: fitHighLowPass(text, learnedList, flags); break;
        // The separator and unknown operations leave the text empty and end as noResult.
        default: break;
    }

    // The reserved placeholder stays empty, so the next identical request misses and runs again.
    if (! finished)
    {
        outcome.status = OperationStatus::cancelled;
        return outcome;
    }
    cache.store(key, text);
    outcome.text = text;
    outcome.status = text.empty() ? OperationStatus::noResult : OperationStatus::done;
    return outcome;
}

std::string operationStatusText(OperationStatus status)
{
    switch (status)
    {
        case OperationStatus::done: return {};
        case OperationStatus::noLearnedInput: return "No learned input";
        case OperationStatus::noReference: return "No reference curve";
        case OperationStatus::noResult: return "The operation produced no result";
        case OperationStatus::cancelled: return "The operation was cancelled";
    }
    return {};
}
} // namespace orv
