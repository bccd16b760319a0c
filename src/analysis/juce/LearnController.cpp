/*
 * Runs posted operations on the worker thread through a single job slot guarded by jobLock:
 * postOperation overwrites the slot, and run() empties it and calls processOperation outside the
 * lock. Each job carries the generation current when it was posted, and advanceGeneration bumps
 * that counter and clears the slot, so a running job can tell through isRunningJobCurrent that it
 * has gone stale. The busy flag stays up while a job waits or runs.
 */
#include "analysis/juce/LearnController.h"

#include <mutex>

#include "analysis/juce/LearnControllerRegistry.h"

namespace orv
{
namespace
{
using JobGuard = std::lock_guard<RecursivePiMutex>;
const int kNoJob = -1;
const int kStopPollMs = 2;
} // namespace

LearnController::LearnController(LearnHost& ownerProcessor) : juce::Thread("learn"), owner(ownerProcessor)
{
    LearnControllerRegistry::get().add(this);
}

LearnController::~LearnController()
{
    // The worker must end before the members it reads are destroyed.
    stopWorker();
    LearnControllerRegistry::get().remove(this);
}

void LearnController::stopWorker()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    notify();
    // Polls every 2 ms until run() has returned.
    while (isThreadRunning())
        juce::Thread::sleep(kStopPollMs);
}

void LearnController::postOperation(int operation, const OperationRequest& request)
{
    if (! isThreadRunning())
        startThread();
    {
        JobGuard guard(jobLock);
        jobIndex = operation;
        jobRequest = request;
        // A later advanceGeneration makes this differ from generation, which marks the job as
        // stale.
        jobGeneration = generation.load();
        busy.store(true);
    }
    notify();
}

void LearnController::run()
{
    wait(-1);
    while (! threadShouldExit())
    {
        int index = kNoJob;
        OperationRequest request;
        {
            JobGuard guard(jobLock);
            index = jobIndex;
            request = jobRequest;
            // Emptying the slot here means a job posted during processOperation is picked up on
            // the next pass instead of being lost.
            jobIndex = kNoJob;
            if (index != kNoJob)
            {
                jobRunning = true;
                runningGeneration.store(jobGeneration);
            }
        }
        if (index != kNoJob)
        {
            processOperation(index, request);
            // A job posted while this one ran keeps the flag up until it has run too.
            JobGuard guard(jobLock);
            jobRunning = false;
            if (jobIndex == kNoJob)
                busy.store(false);
            continue;
        }
        wait(-1);
    }
    busy.store(false);
}

juce::uint32 LearnController::advanceGeneration()
{
    JobGuard guard(jobLock);
    const juce::uint32 next = generation.load() + 1;
    generation.store(next);
    jobIndex = kNoJob;
    // Nothing waits any more; a running job keeps the flag up until it has returned.
    if (! jobRunning)
        busy.store(false);
    return next;
}

juce::StringArray LearnController::getOtherInstanceNames() const
{
    juce::StringArray names;
    owner.forEachInstance([&names](LearnHost& instance) {
        names.add(instance.getInstanceName());
        return false;
    });
    // removeString drops every entry equal to this name, so another instance with the same name is
    // left out too.
    names.removeString(owner.getInstanceName());
    return names;
}

bool LearnController::isTargetEnabledByDefault(const juce::String&) const { return true; }

bool LearnController::canShowReferenceOnMainDisplay() const { return false; }
} // namespace orv
