#pragma once

// What the learn controller needs from the processor that owns it. The controller sits below
// the processor (the processor holds it by value), so it reaches its owner and the other live
// instances only through this interface, which the processor implements.

#include <juce_core/juce_core.h>

#include <functional>

#include "analysis/juce/DataChannelIds.h"

namespace orv
{
class ParamController;

class LearnHost
{
public:
    // The name the user gave this instance; other instances offer their learned curves by it.
    virtual juce::String getInstanceName() const = 0;

    // The data channel, ids from DataChannelIds.h. A request and the copy of its reply are made
    // under getReplyLock so no other requester replaces the reply in between. That lock is never
    // the processor's callback lock: holding it never keeps the audio thread waiting.
    virtual void askFor(int id) = 0;
    virtual bool request(int id) = 0;
    virtual bool isReady(int id) const = 0;
    virtual const juce::var& getResult(int id) const = 0;
    // Copies an array answer as doubles, at most capacity of them, under the reply lock;
    // false when the answer is no array. count (may be null) receives the number copied.
    virtual bool copyReplyDoubles(int id, double* out, int capacity, int* count) const = 0;
    virtual void sendCommand(int id, const juce::var& value) = 0;
    virtual const juce::CriticalSection& getReplyLock() const noexcept = 0;

    // Whether this instance's analysers hold a learned curve another instance may take.
    virtual bool hasLearnData() const = 0;

    // Applying an operation's preset text and telling the host what changed.
    virtual ParamController& getParamController() = 0;
    virtual void sendChangedParametersToHost() = 0;

    // Switches learning on or off in every live instance, this one included.
    virtual void switchLearningInAllInstances(bool on) = 0;
    // Calls visit for every live instance, this one included, under the instance registry's
    // lock, until visit returns true. The lock keeps each visited instance alive during the call.
    virtual void forEachInstance(const std::function<bool(LearnHost&)>& visit) = 0;

protected:
    LearnHost() = default;
    ~LearnHost() = default;
};
} // namespace orv
