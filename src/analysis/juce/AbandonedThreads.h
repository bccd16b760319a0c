#pragma once

// Threads whose owner would not wait for them: asked to stop while inside code that does not look
// for the request (a framework reader walking a damaged header), each is kept here until it has
// ended and is deleted by a later call. None is ever killed, and none is waited for on the caller's
// thread.

#include <juce_core/juce_core.h>

#include <memory>

namespace orv
{
class AbandonedThreads
{
public:
    // Takes a thread that was asked to stop and may still run. From the first one on, the library
    // holding this code stays loaded until the process ends, and leaving the process waits at most
    // kExitTimeoutMs for those still running.
    static void adopt(std::unique_ptr<juce::Thread> thread);
    // Deletes those that have ended; returns how many still run.
    static int collect();

    static constexpr int kExitTimeoutMs = 2000;
};
} // namespace orv
