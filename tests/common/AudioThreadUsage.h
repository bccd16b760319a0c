#pragma once

// A test's stand-in for a host's audio thread: how it gets ready to play as one, and what the
// kernel counts of its own work, which the machine's other work cannot fake.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstring>

namespace orvtest
{
// The calling thread's time on a core.
inline int64_t threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What the kernel counts for the calling thread: its page faults, how often it left the
// processor, voluntarily (it waited: a lock held elsewhere, a sleep, a page read from disk) or
// because the scheduler took it away, and its time on a core.
struct ThreadUsage
{
    long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
    int64_t cpuNs = 0;

    static ThreadUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return { usage.ru_minflt, usage.ru_majflt, usage.ru_nvcsw, usage.ru_nivcsw, threadCpuNs() };
    }
    long pageFaults() const { return minorFaults + majorFaults; }
};

// A long-lived audio thread has its stack in place; a test thread touches it first.
__attribute__((noinline)) inline void touchStack()
{
    volatile char area[256 * 1024];
    std::memset(const_cast<char*>(area), 0, sizeof(area));
}

// Makes the calling thread play as a host's audio thread: at the real-time priority hosts give
// theirs (where the system allows one: false where it does not), its stack in place.
inline bool becomeAudioThread()
{
    sched_param priority{};
    priority.sched_priority = 20;
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    touchStack();
    return realTime;
}
} // namespace orvtest
