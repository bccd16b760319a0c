/*
 * Keeps the learned input and the reference curve, each behind its own lock, and moves their flags
 * through a learn run. startLearning resets the detectors, each pollLearning replaces the learned
 * curve and advances the settled and silence counters, and stopLearning fixes the result and
 * judges whether it was too quiet. The reference can come from the learned input, pink noise, a
 * file or another instance, and can be copied back as the learned input. Each change that makes
 * cached operation results stale calls the owner's invalidator.
 */
#include "analysis/LearnControllerData.h"

#include <algorithm>
#include <cmath>

#include "analysis/BandLimitEstimate.h"

namespace orv
{
namespace
{
// A learned input whose loudest point stays below this is too quiet to fit against.
const double kQuietLevel = -40.0;
// Largest per-point change between two successive polls that still counts as settled.
const double kSettledChange = 0.5;
// Because the counter is post-incremented, lowVariance_ is raised on the 61st settled poll in a
// row.
const uint32_t kSettledPolls = 60;
// The no-audio warning is raised on the 12th quiet poll in a row.
const uint32_t kSilentPolls = 11;
} // namespace

void LearnControllerData::emptyCache()
{
    // An invalidator that was never set makes this a no-op.
    if (invalidateCache_)
        invalidateCache_();
}

void LearnControllerData::startLearning(const LearnCurve* restartCurve)
{
    std::lock_guard<std::mutex> guard(learnLock_);
    // A null restart curve keeps the previous learned curve, so the first poll is compared against
    // it.
    if (restartCurve != nullptr)
        learned_ = *restartCurve;
    learning_ = true;
    learnedFlag_ = false;
    inputTooLow_ = false;
    // Clearing the detectors keeps warnings of an earlier run from carrying into this one.
    lowVarianceCounter_ = noAudioCounter_ = 0;
    lowVariance_ = noAudio_ = false;
}

void LearnControllerData::stopLearning(const LearnCurve* finalCurve)
{
    {
        std::lock_guard<std::mutex> guard(learnLock_);
        if (finalCurve != nullptr)
            learned_ = *finalCurve;
        // This is judged on the final curve. A loudest point below -40 marks the input too low,
        // and getUsableLearnedInput then refuses it.
        inputTooLow_ = learned_.maxValue() < kQuietLevel;
        learning_ = false;
        learnedFlag_ = true;
        // The warning belongs to the run that just ended; left up, it would hide the band
        // toggles of every later operation.
        noAudioCounter_ = 0;
        noAudio_ = false;
    }
    // This runs after the learn lock is released. An invalidator that reads the learned input
    // would otherwise try to take the non-recursive learnLock_ a second time on the same thread.
    emptyCache();
}

void LearnControllerData::pollLearning(const LearnCurve& reply)
{
    std::lock_guard<std::mutex> guard(learnLock_);
    // learnedFlag_ is set by stopLearning and setReferenceAsLearnedInput, so replies that arrive
    // after either of them are dropped.
    if (! learning_ || learnedFlag_)
        return;
    // The reply is compared with the previous curve before it replaces it; the result is the
    // largest absolute per-point difference.
    double maxChange = 0.0;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        maxChange = std::max(maxChange, std::fabs(reply[k].value - learned_[k].value));
    // Loudness is judged on the previous curve, not on the reply.
    const double maxLevel = learned_.maxValue();
    learned_ = reply;
    // Example: a previous loudest point of -30 and a largest change of 0.2 count as settled. A
    // loudest point of -45 counts as quiet. A loudest point of -30 with a change of 2 resets both
    // detectors.
    if (maxLevel > kQuietLevel && maxChange < kSettledChange)
    {
        if (lowVarianceCounter_++ >= kSettledPolls)
            lowVariance_ = true;
    }
    else if (maxLevel <= kQuietLevel)
    {
        // A quiet poll breaks a settled streak but leaves an already raised lowVariance_ as it is.
        lowVarianceCounter_ = 0;
        if (noAudioCounter_++ >= kSilentPolls)
        {
            noAudio_ = true;
            // The counter restarts while noAudio_ stays raised. It drops only on a loud, moving
            // poll, when learning stops, or when the reference is copied in.
            noAudioCounter_ = 0;
        }
    }
    else
    {
        lowVarianceCounter_ = noAudioCounter_ = 0;
        lowVariance_ = noAudio_ = false;
    }
}

bool LearnControllerData::isLearning() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return learning_;
}

bool LearnControllerData::hasLearnedInput() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return learnedFlag_;
}

bool LearnControllerData::isInputTooLow() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return inputTooLow_;
}

bool LearnControllerData::isLowVariance() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return lowVariance_;
}

bool LearnControllerData::isNoAudio() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return noAudio_;
}

LearnCurve LearnControllerData::getLearnedInput() const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    return learned_;
}

void LearnControllerData::getLearnedInputCurve(double* out) const
{
    // A null buffer is ignored. Otherwise out must hold LearnCurve::kPoints values.
    if (out == nullptr)
        return;
    std::lock_guard<std::mutex> guard(learnLock_);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        out[k] = learned_[k].value;
}

bool LearnControllerData::getUsableLearnedInput(LearnCurve& out) const
{
    std::lock_guard<std::mutex> guard(learnLock_);
    if (! learnedFlag_ || inputTooLow_)
        return false;
    out = learned_;
    return true;
}

void LearnControllerData::estimateLearnedInputLimits(const std::vector<double>& frequencies, double& lowHz,
                                                     double& highHz) const
{
    // The curve is copied under the learn lock, and the rest works on the copy without holding it.
    const LearnCurve curve = getLearnedInput();
    std::vector<FrequencyLevel> points;
    // Only as many points are paired as both the frequency list and the curve provide.
    const std::size_t count = std::min<std::size_t>(frequencies.size(), LearnCurve::kPoints);
    for (std::size_t k = 0; k < count; ++k)
        points.push_back({ frequencies[k], curve.points[k].value });
    int lowSlope = 0, highSlope = 0;
    // false asks for the limits without widening; the slopes are discarded.
    estimateBandLimits(points, lowHz, lowSlope, highHz, highSlope, false);
}

bool LearnControllerData::useLearnedInputAsReference()
{
    // The reference lock is taken before getUsableLearnedInput takes the learn lock, which keeps
    // the documented lock order.
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    LearnCurve learned;
    // When nothing has been learned, or the input was too low, the reference stays as it was.
    if (! getUsableLearnedInput(learned))
        return false;
    reference_ = learned;
    hasReference_ = true;
    pinkNoise_ = false;
    referenceChanged_ = true;
    emptyCache();
    return true;
}

void LearnControllerData::setPinkNoiseReference(const std::vector<double>& frequencies)
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    reference_ = LearnCurve::pinkNoise(frequencies);
    hasReference_ = true;
    pinkNoise_ = true;
    referenceChanged_ = true;
    emptyCache();
}

bool LearnControllerData::setReferenceAsLearnedInput()
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    // Without a reference, the learned input is left untouched.
    if (! hasReference_)
        return false;
    {
        std::lock_guard<std::mutex> learnGuard(learnLock_);
        learned_ = reference_;
        // This ends any running learn, so later polls are ignored.
        learning_ = false;
        learnedFlag_ = true;
        // The copied reference counts as loud enough whatever its level.
        inputTooLow_ = false;
        noAudioCounter_ = 0;
        noAudio_ = false;
    }
    emptyCache();
    return true;
}

void LearnControllerData::setReference(const LearnCurve& curve, bool raiseChanged)
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    reference_ = curve;
    hasReference_ = true;
    pinkNoise_ = false;
    // A reference made by a file analysis does not raise the flag, but it still empties the cache.
    if (raiseChanged)
        referenceChanged_ = true;
    emptyCache();
}

bool LearnControllerData::hasReference() const
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    return hasReference_;
}

bool LearnControllerData::isPinkNoiseReference() const
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    return pinkNoise_;
}

void LearnControllerData::getReferenceCurve(double* out) const
{
    if (out == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        out[k] = reference_[k].value;
}

bool LearnControllerData::getReference(LearnCurve& out) const
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    if (! hasReference_)
        return false;
    out = reference_;
    return true;
}

void LearnControllerData::clearReference()
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    // Only the flag drops: reference_ and pinkNoise_ keep their values, but getReference now
    // reports that there is none.
    hasReference_ = false;
}

bool LearnControllerData::referenceChanged(bool clear)
{
    std::lock_guard<std::recursive_mutex> guard(referenceLock_);
    // Reading and clearing under one lock keeps a change raised between the read and the clear
    // from being lost.
    const bool changed = referenceChanged_;
    if (clear)
        referenceChanged_ = false;
    return changed;
}
} // namespace orv
