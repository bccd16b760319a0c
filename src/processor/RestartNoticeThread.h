#pragma once

#include "processor/HostNotices.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orv
{
/*  The thread VST3 restart requests reach the host from while no run loop of the host's is lent
    and no call of the host's is there to carry them: the host has then given no way onto its own
    thread, and a host that holds a lock around its call that its restartComponent takes (Ardour
    does around a program change) cannot hear within the call either. Ardour takes
    restartComponent on any thread. A notice blocked in the host's restartComponent holds up only
    this thread: the plug-in's message thread, which the host's teardown waits for (the last
    instance stops and joins it, and releasing the processor takes its lock), never calls the
    host, and letting go of the handler waits for such a notice only as HostNotices says. One for
    the process, started with the first notice, ended as the library is unloaded.
*/
class RestartNoticeThread
{
public:
    // Tells the host what the notices hold once no call of the host's is in progress.
    static void post(std::shared_ptr<HostNotices> notices);

private:
    RestartNoticeThread();
    ~RestartNoticeThread();
    void run();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HostNotices>> queue;
    bool stopping = false;
    std::thread thread;
};
} // namespace orv
