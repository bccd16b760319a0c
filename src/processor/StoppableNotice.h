#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orv
{
// Work posted to the message thread, coalesced like juce::AsyncUpdater, that its owner can stop
// for good before it goes. The framework's updater checks whether its message is still wanted
// and then calls its owner: an owner freed between the two is called (and its lock taken) after
// it is gone. Here the check and the run happen under a lock that lives in the posted message,
// which the queue keeps alive, so stop() waits for a run under way and no run starts after it.
class StoppableNotice
{
public:
    // work runs on the message thread, never after stop() has returned.
    explicit StoppableNotice(std::function<void()> work);
    ~StoppableNotice();

    // Any thread, as triggerAsyncUpdate: posts once until the message thread has taken it.
    void trigger();
    // Drops a posted run that has not started yet.
    void cancel() noexcept;
    // Returns once a run under way on another thread (if any) is over; later ones may start.
    // A listener that has just left the owner waits here for a run that may still call it.
    void waitForRunUnderWay();
    // Once this returns, no run is under way on another thread and none will start. Called
    // from within the work itself it only marks the stop (the run in hand is the caller's).
    void stop();

private:
    class Message;
    juce::ReferenceCountedObjectPtr<Message> message;

    JUCE_DECLARE_NON_COPYABLE(StoppableNotice)
};
} // namespace orv
