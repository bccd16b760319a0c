#pragma once

// What the learn controller keeps between the panel's calls: the learned input with its learn
// flags, and the reference curve with its flags. The message thread, the learn thread (the
// operations) and a file analysis thread all reach it, so every field is read and written under
// a lock: the reference lock (recursive, also held by callers around a multi-step use of the
// reference) and the learn lock. When both are needed the reference lock is taken first.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dsp/analyser/LearnCurve.h"

namespace orv
{
class LearnControllerData
{
public:
    LearnControllerData() = default;
    LearnControllerData(const LearnControllerData&) = delete;
    LearnControllerData& operator=(const LearnControllerData&) = delete;

    // Called whenever the curves change in a way that makes computed operation results stale.
    // Set once by the owner before use.
    void setCacheInvalidator(std::function<void()> invalidate) { invalidateCache_ = std::move(invalidate); }

    // Learning. restartCurve / finalCurve: the processor's learned-curve reply, or null when
    // the request failed (the learned input then stays as it was).
    void startLearning(const LearnCurve* restartCurve);
    void stopLearning(const LearnCurve* finalCurve);
    // One poll while learning: takes the reply as the learned input and moves the settled
    // (low-variance) and no-audio detectors. Ignored unless learning.
    void pollLearning(const LearnCurve& reply);

    bool isLearning() const;
    bool hasLearnedInput() const;
    bool isInputTooLow() const;
    bool isLowVariance() const;
    // The warning of a running learn that its input stays silent; it drops when learning
    // stops and when the reference becomes the learned input.
    bool isNoAudio() const;
    LearnCurve getLearnedInput() const;
    // The 50 value fields.
    void getLearnedInputCurve(double* out) const;
    // Band limits of the learned input (no widening). frequencies: the curve frequencies.
    void estimateLearnedInputLimits(const std::vector<double>& frequencies, double& lowHz, double& highHz) const;
    // The learned input when one exists that is not too low.
    bool getUsableLearnedInput(LearnCurve& out) const;

    // Reference.
    bool useLearnedInputAsReference();
    void setPinkNoiseReference(const std::vector<double>& frequencies);
    bool setReferenceAsLearnedInput();
    // A reference read from a file or taken from another instance (raises reference-changed)
    // or made by a file analysis (does not).
    void setReference(const LearnCurve& curve, bool raiseChanged);
    bool hasReference() const;
    bool isPinkNoiseReference() const;
    void getReferenceCurve(double* out) const;
    bool getReference(LearnCurve& out) const; // false without a reference
    void clearReference();
    bool referenceChanged(bool clear);

    std::recursive_mutex& referenceLock() const { return referenceLock_; }

private:
    void emptyCache();

    mutable std::recursive_mutex referenceLock_;
    LearnCurve reference_;
    bool hasReference_ = false;
    bool pinkNoise_ = false;
    bool referenceChanged_ = false;

    mutable std::mutex learnLock_;
    LearnCurve learned_;
    bool learning_ = false;
    bool learnedFlag_ = false;
    bool inputTooLow_ = false;
    uint32_t lowVarianceCounter_ = 0;
    bool lowVariance_ = false;
    uint32_t noAudioCounter_ = 0;
    bool noAudio_ = false;

    std::function<void()> invalidateCache_;
};
} // namespace orv
