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
    restartComponent on any thread. A notice in the host's restartComponent holds up this thread
    and the host letting go of that handler, which waits for it to come out (see HostNotices),
    never the plug-in's message thread, which the host's teardown also waits for (the last
    instance stops and joins it, and releasing the processor takes its lock) and which never
    calls the host.

    One for the process, started with the first notice. The library is never unloaded while the
    process runs, so the thread is ended as the process quits (exit running static destructors):
    joined when it waits for work or runs our own code, but never while it is inside a call of the
    host's, which may be blocked on a lock the quitting host holds (then the process ends with it
    still there, and the object it reads is never freed).
*/
class RestartNoticeThread
{
public:
    // Tells the host what the notices hold once no call of the host's is in progress.
    static void post(std::shared_ptr<HostNotices> notices);

private:
    struct Ender;

    RestartNoticeThread();
    ~RestartNoticeThread() = delete;
    void run();
    void end();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HostNotices>> queue;
    bool stopping = false;
    // The thread is handing notices to the host (its calls may be blocked in the host's code).
    bool telling = false;
    std::thread thread;
};
} // namespace orv
