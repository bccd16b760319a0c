// Work left for the message thread by an owner that another thread may free at any moment: a
// host freeing an instance right after a restore. Once the owner has stopped its notice, no run
// is under way and none starts, whether the run had begun, was posted or was only triggered.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "processor/StoppableNotice.h"

namespace
{
void dispatchFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

template <typename Done> bool dispatchUntil(Done done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        dispatchFor(5);
    return done();
}

// Runs the message thread until the work under test has started (entered), while another thread
// waits for that and then acts; false when the work never started.
bool dispatchWhileAnotherThreadActs(std::atomic<bool>& entered, const std::function<void()>& act)
{
    std::thread other([&] {
        while (! entered.load())
            std::this_thread::yield();
        act();
    });
    const bool ran = dispatchUntil([&] { return entered.load(); });
    if (! ran)
        entered = true; // lets the other thread go
    other.join();
    return ran;
}

// An owner as the processor is one: its work writes its own members, and the notice is its last
// member, so it is stopped before any other member goes.
struct Owner
{
    explicit Owner(std::chrono::milliseconds holdFor) : hold(holdFor) {}
    std::chrono::milliseconds hold;
    std::atomic<bool>* entered = nullptr;
    // Read as the run ends: whether the owner's free had returned by then.
    std::atomic<bool>* freed = nullptr;
    std::atomic<bool>* freedDuringRun = nullptr;
    std::vector<int> writes = std::vector<int>(64, 0);
    int runs = 0;
    orv::StoppableNotice notice{ [this] {
        if (entered != nullptr)
            entered->store(true);
        std::this_thread::sleep_for(hold);
        ++runs;
        for (auto& w : writes)
            ++w;
        if (freed != nullptr)
            freedDuringRun->store(freed->load());
    } };
};
} // namespace

// The owner freed on another thread while its work runs on the message thread: the free waits
// for the run, and the run writes into an owner that is still there.
TEST(StoppableNotice, AnOwnerFreedWhileItsWorkRunsGoesOnlyOnceTheRunIsOver)
{
    std::atomic<bool> entered{ false }, freed{ false }, freedDuringRun{ false };
    auto owner = std::make_unique<Owner>(std::chrono::milliseconds(30));
    owner->entered = &entered;
    owner->freed = &freed;
    owner->freedDuringRun = &freedDuringRun;
    owner->notice.trigger();
    EXPECT_TRUE(dispatchWhileAnotherThreadActs(entered, [&] {
        owner.reset();
        freed = true;
    }));
    EXPECT_FALSE(freedDuringRun);
}

// Whatever was left when the owner stopped or went, nothing runs after.
TEST(StoppableNotice, NothingRunsAfterTheStop)
{
    struct Case
    {
        const char* name;
        bool freeOwner;
    };
    for (const auto& c : { Case{ "stopped, posted", false }, Case{ "freed, posted", true } })
    {
        SCOPED_TRACE(c.name);
        int runs = 0;
        {
            auto notice = std::make_unique<orv::StoppableNotice>([&] { ++runs; });
            notice->trigger();
            if (c.freeOwner)
                notice.reset();
            else
                notice->stop();
            dispatchFor(30);
            if (notice != nullptr)
            {
                notice->trigger(); // a stopped notice takes no more work
                dispatchFor(30);
            }
        }
        EXPECT_EQ(runs, 0);
    }

    // Triggers before the message thread comes round are one run; a cancelled one none, and a
    // trigger after a run runs again.
    int runs = 0;
    orv::StoppableNotice notice([&] { ++runs; });
    for (int i = 0; i < 3; ++i)
        notice.trigger();
    EXPECT_TRUE(dispatchUntil([&] { return runs > 0; }));
    dispatchFor(30);
    EXPECT_EQ(runs, 1);
    notice.trigger();
    notice.cancel();
    dispatchFor(30);
    EXPECT_EQ(runs, 1);
    notice.trigger();
    EXPECT_TRUE(dispatchUntil([&] { return runs > 1; }));
    EXPECT_EQ(runs, 2);
}

// A listener that leaves the owner while a run still calls it (the VST3 controller as the host
// terminates it) waits for that run, and only for it: the notice goes on working afterwards.
TEST(StoppableNotice, ALeavingListenerWaitsForTheRunUnderWayOnly)
{
    std::atomic<bool> entered{ false }, left{ false }, leftDuringRun{ false };
    std::atomic<int> runs{ 0 };
    orv::StoppableNotice notice([&] {
        if (runs++ > 0)
            return;
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        leftDuringRun = left.load();
    });
    notice.trigger();
    EXPECT_TRUE(dispatchWhileAnotherThreadActs(entered, [&] {
        notice.waitForRunUnderWay();
        left = true;
    }));
    EXPECT_FALSE(leftDuringRun);
    notice.trigger();
    EXPECT_TRUE(dispatchUntil([&] { return runs.load() > 1; }));
}
