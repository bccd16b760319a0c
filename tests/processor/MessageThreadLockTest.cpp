// The framework's message-thread lock, taken from another thread: a caller that releases and
// destroys its lock as soon as it has it (the plug-ins' teardown does) must not leave the message
// thread still signalling the destroyed lock. That signal is a moment on an idle machine, so the
// case forces the order that a loaded one only sometimes gives: the caller is held just after it
// posts its request, until the message thread is inside its signal; the message thread is held
// there while the caller may go on. The program is linked with the two calls wrapped (see
// tests/CMakeLists.txt); outside this case the wrappers only pass the calls on.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <new>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using Lock = juce::MessageManager::Lock;

// Storage the case owns, so a lock destroyed too early is still memory the message thread may
// touch without taking the program down, and the fault shows as a failure instead.
alignas(Lock) unsigned char lockStorage[sizeof(Lock)];

std::atomic<bool> armed{ false };
std::atomic<bool> messageThreadSignalling{ false };
std::atomic<bool> callerHeld{ false };
std::atomic<bool> lockDestroyed{ false };
std::atomic<bool> destroyedWhileSignalled{ false };
thread_local bool holdAfterPosting = false;

// Generous: on a busy machine a thread may wait a while for a core. The message thread's hold is
// what a passing run costs, so it is shorter; a caller going on needs microseconds of it.
constexpr auto kCallerWait = std::chrono::seconds(10);
constexpr auto kMessageThreadHold = std::chrono::milliseconds(1000);

template <typename Condition> bool waitFor(Condition condition, Clock::duration limit)
{
    const auto end = Clock::now() + limit;
    while (! condition())
    {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool insideLockStorage(const void* p)
{
    const auto* c = static_cast<const unsigned char*>(p);
    return c >= lockStorage && c < lockStorage + sizeof(lockStorage);
}
} // namespace

extern "C"
{
    ssize_t __real_write(int fd, const void* data, size_t size);
    void __real__ZNSt18condition_variable10notify_allEv(std::condition_variable* condition) noexcept;

    // The request is posted through the message queue's wake-up write: hold the caller right after
    // it until the message thread is signalling its lock.
    ssize_t __wrap_write(int fd, const void* data, size_t size)
    {
        const auto written = __real_write(fd, data, size);
        if (holdAfterPosting)
        {
            holdAfterPosting = false;
            callerHeld = waitFor([] { return messageThreadSignalling.load(); }, kCallerWait);
        }
        return written;
    }

    // The lock's event signals through its condition variable, which lies inside the lock.
    void __wrap__ZNSt18condition_variable10notify_allEv(std::condition_variable* condition) noexcept
    {
        if (armed.load() && insideLockStorage(condition))
        {
            armed = false;
            messageThreadSignalling = true;
            if (waitFor([] { return lockDestroyed.load(); }, kMessageThreadHold))
            {
                destroyedWhileSignalled = true;
                return; // the condition variable no longer exists
            }
        }
        __real__ZNSt18condition_variable10notify_allEv(condition);
    }
}

TEST(MessageThreadLock, IsHandedOverOnlyOnceTheMessageThreadHasLetGoOfIt)
{
    auto* mm = juce::MessageManager::getInstance();
    ASSERT_TRUE(mm->isThisTheMessageThread());
    // Messages other cases left behind go first: a full queue posts without the wake-up write.
    mm->runDispatchLoopUntil(20);
    messageThreadSignalling = false;
    callerHeld = false;
    lockDestroyed = false;
    destroyedWhileSignalled = false;

    std::atomic<bool> held{ false };
    std::thread caller([&held] {
        auto* lock = new (lockStorage) Lock();
        armed = true;
        holdAfterPosting = true;
        lock->enter();
        holdAfterPosting = false;
        held = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        lock->exit();
        lock->~Lock();
        lockDestroyed = true;
    });

    const auto end = Clock::now() + kCallerWait;
    while (! lockDestroyed && Clock::now() < end)
        mm->runDispatchLoopUntil(5);
    armed = false;

    if (! lockDestroyed)
    {
        // A caller stuck in the lock cannot be joined; the failure is the report.
        caller.detach();
        FAIL() << "the caller never got the message thread's lock";
    }
    caller.join();
    EXPECT_TRUE(held);
    ASSERT_TRUE(messageThreadSignalling && callerHeld) << "the order was not forced";
    EXPECT_FALSE(destroyedWhileSignalled)
        << "the caller had the lock, released and destroyed it while the message thread still signalled it";
}
