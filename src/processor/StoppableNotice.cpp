#include "processor/StoppableNotice.h"

#include <atomic>

namespace orv
{
class StoppableNotice::Message : public juce::CallbackMessage
{
public:
    explicit Message(std::function<void()> w) : work(std::move(w)) {}

    void messageCallback() override
    {
        if (! pending.exchange(false))
            return;
        const juce::ScopedLock guard(runLock);
        if (stopped)
            return;
        work();
    }

    juce::CriticalSection runLock;
    bool stopped = false; // under runLock
    std::atomic<bool> pending{ false };
    // Read only while not stopped, under runLock: the owner's captures may be gone after.
    std::function<void()> work;
};

StoppableNotice::StoppableNotice(std::function<void()> work) : message(new Message(std::move(work))) {}

StoppableNotice::~StoppableNotice() { stop(); }

void StoppableNotice::trigger()
{
    if (! message->pending.exchange(true))
        if (! message->post())
            message->pending = false; // no message queue: nothing would ever take it
}

void StoppableNotice::cancel() noexcept { message->pending = false; }

void StoppableNotice::waitForRunUnderWay() { const juce::ScopedLock guard(message->runLock); }

void StoppableNotice::stop()
{
    message->pending = false;
    // The run in hand on this very thread holds the lock already (a recursive lock): it marks
    // the stop and the rest of that run is its own caller's to finish.
    const juce::ScopedLock guard(message->runLock);
    message->stopped = true;
}
} // namespace orv
