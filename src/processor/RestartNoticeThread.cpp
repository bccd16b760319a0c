#include "processor/RestartNoticeThread.h"

namespace orv
{
// Ends the thread as the process quits, before the statics it may touch go.
struct RestartNoticeThread::Ender
{
    explicit Ender(RestartNoticeThread& t) : noticeThread(t) {}
    ~Ender() { noticeThread.end(); }
    RestartNoticeThread& noticeThread;
};

void RestartNoticeThread::post(std::shared_ptr<HostNotices> notices)
{
    // Never freed: a thread left inside the host's call as the process quits reads it on return.
    static auto* const instance = new RestartNoticeThread();
    static const Ender ender{ *instance };
    {
        const std::lock_guard<std::mutex> hold{ instance->lock };
        if (instance->stopping)
            return;
        instance->queue.push_back(std::move(notices));
    }
    instance->wake.notify_one();
}

RestartNoticeThread::RestartNoticeThread() : thread([this] { run(); }) {}

void RestartNoticeThread::end()
{
    std::unique_lock<std::mutex> hold{ lock };
    stopping = true;
    if (telling)
    {
        // In the host's call: whatever it waits for, quitting does not wait for it.
        thread.detach();
        return;
    }
    hold.unlock();
    wake.notify_one();
    thread.join();
}

void RestartNoticeThread::run()
{
    juce::Thread::setCurrentThreadName("VST3 notices");
    std::unique_lock<std::mutex> hold{ lock };
    for (;;)
    {
        wake.wait(hold, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;
        auto next = std::move(queue.front());
        queue.pop_front();
        telling = true;
        hold.unlock();
        next->tellOutsideHostCalls();
        next.reset();
        hold.lock();
        telling = false;
    }
}
} // namespace orv
