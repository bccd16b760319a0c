#include "analysis/juce/AbandonedThreads.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct AbandonedList
{
    std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> threads;
};

// Never destroyed: leaving the process must not delete (and so wait for) a thread that still runs.
AbandonedList& abandonedList()
{
    static auto* list = new AbandonedList();
    return *list;
}

// A host may unload the plug-in's library once its last instance is closed, while a thread handed
// over still runs the library's code. From the first hand-over on the library holds a reference to
// itself that is never released, marked never to unload, so its code stays mapped until the process
// ends. Where that cannot be had (the program itself, which is never unloaded), the wait below runs
// at unloading instead.
void keepThisLibraryLoaded()
{
    static const bool kept = [] {
        static const char anchor = 0;
        Dl_info info{};
        if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused(kept);
}

// The process' end destroys this library's statics, and those of the framework linked into it, under
// any thread still running: it waits a bounded while for them first. Made at the first hand-over, so
// it is destroyed before everything the threads use that was made earlier.
struct WaitForAbandonedThreads
{
    ~WaitForAbandonedThreads()
    {
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        AbandonedList& list = abandonedList();
        // The threads never take the list's lock.
        std::lock_guard<std::mutex> guard(list.lock);
        for (const auto& thread : list.threads)
        {
            const int left = orv::AbandonedThreads::kExitTimeoutMs - int(juce::Time::getMillisecondCounter() - start);
            if (left <= 0 || ! thread->waitForThreadToExit(left))
                break;
        }
    }
};
} // namespace

namespace orv
{
void AbandonedThreads::adopt(std::unique_ptr<juce::Thread> thread)
{
    if (thread == nullptr)
        return;
    keepThisLibraryLoaded();
    static WaitForAbandonedThreads waitAtExit;
    AbandonedList& list = abandonedList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.threads.push_back(std::move(thread));
}

int AbandonedThreads::collect()
{
    AbandonedList& list = abandonedList();
    std::lock_guard<std::mutex> guard(list.lock);
    auto& threads = list.threads;
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [](const std::unique_ptr<juce::Thread>& t) { return ! t->isThreadRunning(); }),
                  threads.end());
    return int(threads.size());
}
} // namespace orv
