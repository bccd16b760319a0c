#include "processor/RestartNoticeThread.h"

namespace orv
{
void RestartNoticeThread::post(std::shared_ptr<HostNotices> notices)
{
    static RestartNoticeThread instance;
    {
        const std::lock_guard<std::mutex> hold{ instance.lock };
        instance.queue.push_back(std::move(notices));
    }
    instance.wake.notify_one();
}

RestartNoticeThread::RestartNoticeThread() : thread([this] { run(); }) {}

RestartNoticeThread::~RestartNoticeThread()
{
    {
        const std::lock_guard<std::mutex> hold{ lock };
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void RestartNoticeThread::run()
{
    juce::Thread::setCurrentThreadName("VST3 notices");
    for (;;)
    {
        std::shared_ptr<HostNotices> next;
        {
            std::unique_lock<std::mutex> hold{ lock };
            wake.wait(hold, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            next = std::move(queue.front());
            queue.pop_front();
        }
        if (const auto flags = next->takeOutsideHostCalls(); flags != 0)
            next->tell(flags);
    }
}
} // namespace orv
