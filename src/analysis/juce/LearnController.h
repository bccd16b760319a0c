#pragma once

// The object through which the smart operations panel and the equaliser editor drive learning,
// reference curves, file analysis and operations of one processor. It owns the worker thread
// "learn" that runs posted operations one at a time; the thread starts with the first posted
// operation. Every call but run() and processOperation() is made on the message thread.

#include <juce_core/juce_core.h>

#include <atomic>

#include "analysis/OperationRequest.h"
#include "analysis/juce/LearnHost.h"
#include "base/RecursivePiMutex.h"

namespace orv
{
class LearnController : public juce::Thread
{
public:
    explicit LearnController(LearnHost& owner);
    // Stops the worker (see stopWorker) and leaves the registry of learn controllers.
    ~LearnController() override;

    LearnController(const LearnController&) = delete;
    LearnController& operator=(const LearnController&) = delete;

    LearnHost& getOwner() const { return owner; }

    // The panel's selections, kept here while the window is closed; keys ignore case.
    juce::StringPairArray& getOperationSettings() { return operationSettings; }

    // Puts the operation in the job slot (replacing one that waits there) and wakes the worker,
    // starting it first when it does not run.
    void postOperation(int operation, const OperationRequest& request);
    // True from posting until the last posted operation has returned.
    bool isBusy() const { return busy.load(); }
    // Called when the user applies, cancels or picks another operation: a job still waiting is
    // dropped, and a running one ends at its next exit check and never applies its result
    // (the check is made under the parameter controller's lock, so a result cannot land after
    // the caller has taken that lock itself). Returns the new generation.
    juce::uint32 advanceGeneration();
    juce::uint32 getGeneration() const { return generation.load(); }
    // Asks the worker to exit, wakes it and waits until it has ended. A running operation sees
    // the request between its steps and returns early, so this never waits for a whole fit.
    // The processor calls it first in its destructor; calling it again is harmless.
    void stopWorker();

    // The instance names of every other live processor, in the registry's order.
    juce::StringArray getOtherInstanceNames() const;

    void run() override;

    // Learning.
    virtual void requestEqCurveUpdate() = 0;
    virtual void startLearning() = 0;
    virtual void stopLearning() = 0;
    virtual bool isLearning() const = 0;
    virtual bool hasLearnedInput() const = 0;
    virtual void pollLearning(int operation) = 0;
    virtual int getDisplayPointCount() const = 0;
    virtual bool getDisplaySpectrum(double* out) = 0;
    virtual bool getDisplayFrequencies(double* out) = 0;
    virtual int getCurvePointCount() const = 0;
    virtual bool getLiveCurve(double* out) = 0;
    virtual bool getCurveFrequencies(double* out) = 0;
    virtual void getLearnedInputCurve(double* out) const = 0;
    virtual bool isLowVariance() const = 0;
    virtual bool isNoAudio() const = 0;
    virtual bool isInputTooLow() const = 0;
    virtual void estimateLearnedInputLimits(double& lowHz, double& highHz) = 0;

    // Reference.
    virtual bool useLearnedInputAsReference() = 0;
    virtual void setPinkNoiseReference() = 0;
    virtual bool setReferenceAsLearnedInput() = 0;
    virtual bool hasReference() const = 0;
    virtual void getReferenceCurve(double* out) const = 0;
    virtual void clearReference() = 0;
    virtual bool referenceChanged(bool clear) = 0;
    virtual bool operationUsesReference(int operation) const = 0;
    virtual bool getLearnedInputWithEq(int operation, double* out) = 0;

    // File analysis.
    // Returns at once: the file is opened, checked and analysed on the analysis thread, and a
    // file refused there ends the analysis as failed, with getFileAnalysisFailure() saying why.
    // False only for a file that does not exist or whose name no format takes;
    // getFileAnalysisRefusal() then says why.
    virtual bool analyseAudioFile(const juce::File& file) = 0;
    virtual juce::String getFileAnalysisRefusal() const = 0;
    // The audio file of the analysis that runs or has ended and is not yet released (none
    // without one). The controller keeps it, so an analysis outlives the window that started it.
    virtual juce::File getAnalysedAudioFile() const = 0;
    // Why the ended analysis failed; empty unless it did.
    virtual juce::String getFileAnalysisFailure() const = 0;
    // What the user must know of an analysis that completed (the file was cut short and only
    // what it holds was analysed); empty otherwise.
    virtual juce::String getFileAnalysisNotice() const = 0;
    virtual void cancelFileAnalysis() = 0;
    virtual int getFileAnalysisProgress() const = 0;
    virtual bool isFileAnalysisFinished() const = 0;
    virtual bool finishFileAnalysis(bool release) = 0;
    // How an analysis ends: only a completed one has replaced the reference; a cancelled or
    // failed one leaves the reference as it was.
    enum class FileAnalysisOutcome
    {
        none, // no analysis
        running,
        completed,
        cancelled,
        failed
    };
    // True once the analysis thread has returned, whatever the outcome (until it is released).
    virtual bool hasFileAnalysisEnded() const = 0;
    virtual FileAnalysisOutcome getFileAnalysisOutcome() const = 0;
    // The curve the running analysis has built so far (getCurvePointCount values); false while
    // it has none yet or without an analysis.
    virtual bool getAnalysedCurve(double* out) const = 0;

    // Reference files and other instances.
    virtual juce::String getReferenceFileWildcard() const = 0;
    virtual bool saveReferenceToFile(const juce::File& file) = 0;
    virtual bool loadReferenceFromFile(const juce::File& file, juce::String& error) = 0;
    virtual bool saveLearnedInputToFile(const juce::File& file) = 0;
    // The analysis cache beside an audio file: a reference-curve file marked as the cache of
    // that audio file. Saving writes only over nothing or over a cache; loading takes only the
    // cache of this audio file (false with no error text for any other file).
    virtual bool saveReferenceAsCache(const juce::File& cacheFile, const juce::File& audioFile) = 0;
    virtual bool loadReferenceFromCache(const juce::File& cacheFile, const juce::File& audioFile,
                                        juce::String& error) = 0;
    virtual bool hasPluginInstanceLearnData(const juce::String& instanceName) const = 0;
    virtual bool setReferenceFromInstance(const juce::String& instanceName) = 0;

    // Operations.
    virtual juce::StringArray getOperationNames() const = 0;
    virtual void getOperationControlMask(int operation, OperationControlMask& mask) const = 0;
    virtual bool operationRequiresReference(int operation) const = 0;
    // The learn thread's body for one posted operation.
    virtual void processOperation(int operation, const OperationRequest& request) = 0;
    virtual juce::StringArray getTargetNames() const = 0;
    // Learning started from a click: Alt held limits it to this instance. startLearning() reads
    // the keys itself; the panel passes the click's own modifiers.
    virtual void startLearning(bool thisInstanceOnly) = 0;
    virtual bool isTargetEnabledByDefault(const juce::String& name) const;
    virtual bool canShowReferenceOnMainDisplay() const;

protected:
    // For processOperation: whether the job being run still belongs to the current generation.
    bool isRunningJobCurrent() const { return runningGeneration.load() == generation.load(); }

private:
    LearnHost& owner;
    juce::StringPairArray operationSettings{ true };

    RecursivePiMutex jobLock;
    int jobIndex = -1;
    OperationRequest jobRequest;
    juce::uint32 jobGeneration = 0;
    bool jobRunning = false;
    std::atomic<bool> busy{ false };
    std::atomic<juce::uint32> generation{ 0 };
    std::atomic<juce::uint32> runningGeneration{ 0 };
};
} // namespace orv
