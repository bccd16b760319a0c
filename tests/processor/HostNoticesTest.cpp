// The hand-off of VST3 restart requests to a host's handler, alone: handlers that count
// references and handlers that do not, a notice held inside the host's restartComponent while the
// host lets go, and a host that holds, around letting go, the lock its restartComponent takes.
#include "processor/HostNotices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A host's component handler. One that counts references answers addRef with the count, as COM
// asks; one that counts none answers 1 whatever happened. What the plug-in does to it is counted,
// and what it does after the test marked the handler gone counts as done to a freed handler.
class NoticeHandler final : public Vst::IComponentHandler
{
public:
    explicit NoticeHandler(bool countsIn) : counts(countsIn) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        const bool known = std::memcmp(iid, FUnknown_iid, sizeof(TUID)) == 0
                           || std::memcmp(iid, Vst::IComponentHandler_iid, sizeof(TUID)) == 0;
        *obj = known ? this : nullptr;
        if (! known)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override
    {
        touch();
        return counts ? ++references : 1;
    }
    uint32 PLUGIN_API release() override
    {
        touch();
        return counts ? --references : 1;
    }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override
    {
        touch();
        ++inCall;
        if (inRestart)
            inRestart();
        ++restarts;
        // A host that frees the handler as soon as its own code in it has run.
        if (goneOnReturn.load())
            gone = true;
        --inCall;
        return kResultOk;
    }

    void touch()
    {
        if (gone.load())
            ++touchedWhenGone;
    }

    const bool counts;
    std::atomic<uint32> references{ 1 };
    std::atomic<int> inCall{ 0 }, restarts{ 0 }, touchedWhenGone{ 0 };
    std::atomic<bool> gone{ false }, goneOnReturn{ false };
    // What the host does inside restartComponent, on the notice's thread.
    std::function<void()> inRestart;
};

// A notice on its way from a thread of its own, as the notice thread sends it; waits until it is
// inside the host's restartComponent.
class NoticeOnItsWay
{
public:
    NoticeOnItsWay(orv::HostNotices& notices, NoticeHandler& handler)
        : thread([&notices] { notices.tell(Vst::kParamValuesChanged); })
    {
        const auto start = Clock::now();
        while (handler.inCall.load() == 0 && msSince(start) < 10000.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~NoticeOnItsWay() { thread.join(); }

private:
    std::thread thread;
};

// A notice held in the handler of a host that counts references never holds up letting go: the
// notice's own reference keeps the handler, and every reference comes back once it returns. One
// held in the handler of a host that counts none is waited for until it has left: the host may
// free the handler as soon as it has let go.
TEST(HostNotices, LettingGoWaitsForANoticeInTheHostOnlyWhenTheHostCountsNoReferences)
{
    for (const bool counts : { true, false })
    {
        SCOPED_TRACE(counts ? "counting references" : "counting none");
        NoticeHandler handler(counts);
        auto notices = std::make_shared<orv::HostNotices>();
        notices->setHandler(&handler);
        std::atomic<bool> hold{ true };
        handler.inRestart = [&] {
            const auto start = Clock::now();
            while (hold.load() && msSince(start) < (counts ? 10000.0 : 300.0))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        double lettingGoMs = 0.0;
        bool inHostWhenLetGo = false;
        {
            NoticeOnItsWay notice(*notices, handler);
            ASSERT_EQ(handler.inCall.load(), 1) << "the notice never reached the host";
            const auto start = Clock::now();
            notices->setHandler(nullptr);
            lettingGoMs = msSince(start);
            inHostWhenLetGo = handler.inCall.load() != 0;
            // A host that counts none frees its handler once it has let go.
            if (! counts)
                handler.gone = true;
            hold = false;
        }
        EXPECT_EQ(handler.restarts.load(), 1);
        if (counts)
        {
            EXPECT_TRUE(inHostWhenLetGo) << "letting go waited " << lettingGoMs << " ms for a notice kept safe";
            EXPECT_EQ(handler.references.load(), 1u) << "references kept on the host's handler";
        }
        else
        {
            EXPECT_FALSE(inHostWhenLetGo) << "the host may free its handler with the notice inside";
            EXPECT_GE(lettingGoMs, 200.0);
        }

        // Once let go, a notice reaches that handler no more.
        handler.gone = true;
        EXPECT_EQ(handler.touchedWhenGone.load(), 0) << "the notice touched the handler after the host let go";
        notices->tell(Vst::kParamValuesChanged | Vst::kLatencyChanged);
        EXPECT_EQ(handler.touchedWhenGone.load(), 0);
        EXPECT_EQ(handler.restarts.load(), 1);
    }
}

// A host that counts no references and holds, around letting go, the lock its restartComponent
// takes: the notice waits inside the host for that lock while letting go waits for the notice.
// Letting go gives up on the notice after its bound, so the host's teardown goes on; the notice
// returns once the host frees its lock and touches nothing of the host's afterwards.
TEST(HostNotices, AHostLockedAroundLettingGoNeverFreezes)
{
    constexpr int kBoundMs = 300;
    NoticeHandler handler(false);
    auto notices = std::make_shared<orv::HostNotices>(kBoundMs);
    notices->setHandler(&handler);
    std::timed_mutex hostLock;
    std::atomic<bool> gaveUp{ false }, tookLock{ false };
    std::atomic<bool> hostHoldsLock{ false };
    handler.goneOnReturn = true;
    handler.inRestart = [&] {
        // A real host waits for good; this one gives up after seconds and says so.
        while (! hostHoldsLock.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::unique_lock<std::timed_mutex> lock(hostLock, std::defer_lock);
        if (! lock.try_lock_for(std::chrono::seconds(6)))
            gaveUp = true;
        else
            tookLock = true;
    };

    double lettingGoMs = 0.0;
    {
        std::unique_lock<std::timed_mutex> teardown(hostLock);
        hostHoldsLock = true;
        NoticeOnItsWay notice(*notices, handler);
        const auto start = Clock::now();
        notices->setHandler(nullptr);
        lettingGoMs = msSince(start);
        teardown.unlock();
    }

    std::cout << "[host notices] letting go under the host's lock took " << lettingGoMs << " ms (bound " << kBoundMs
              << " ms)" << std::endl;
    EXPECT_FALSE(gaveUp.load()) << "host and plug-in waited for each other";
    EXPECT_TRUE(tookLock.load());
    EXPECT_GE(lettingGoMs, kBoundMs - 50.0);
    EXPECT_LT(lettingGoMs, 3000.0);
    EXPECT_EQ(handler.touchedWhenGone.load(), 0) << "the notice touched the handler after it returned";
}
} // namespace
