// The hand-off of VST3 restart requests to a host's handler, alone: handlers that count
// references and handlers that do not, a notice held at every point of its call while the host
// lets go, a host that holds around letting go (or quitting) the lock its restartComponent takes,
// and a host that caches its writes while the plug-in changes program.
#include "processor/HostNotices.h"
#include "processor/RestartNoticeThread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;
using Point = orv::HostNotices::CallPoint;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& done, double ms = 20000.0)
{
    const auto start = Clock::now();
    while (! done())
    {
        if (msSince(start) > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Handlers a host has freed, by address: any call that reaches one afterwards is counted (and an
// address sanitizer's build, where they are really freed, stops at it).
struct FreedHandlers
{
    void freed(const void* handler)
    {
        const std::lock_guard<std::mutex> hold{ lock };
        addresses.insert(handler);
    }
    void born(const void* handler)
    {
        const std::lock_guard<std::mutex> hold{ lock };
        addresses.erase(handler);
    }
    void touched(const void* handler)
    {
        const std::lock_guard<std::mutex> hold{ lock };
        if (addresses.count(handler) != 0)
            ++callsIntoFreed;
    }
    std::mutex lock;
    std::set<const void*> addresses;
    std::atomic<int> callsIntoFreed{ 0 };
};

FreedHandlers& freedHandlers()
{
    static FreedHandlers handlers;
    return handlers;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReallyFree = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kReallyFree = true;
#else
constexpr bool kReallyFree = false;
#endif
#else
constexpr bool kReallyFree = false;
#endif

// A host's component handler. One that counts references answers addRef with the count, as COM
// asks, and frees itself with its last release; one that counts none answers 1 whatever
// happened and is freed by its host once it has let go. Every call is recorded against the
// freed handlers.
class RecordedHandler : public Vst::IComponentHandler
{
public:
    explicit RecordedHandler(bool countsIn) : counts(countsIn) { freedHandlers().born(this); }
    virtual ~RecordedHandler() = default;

    uint32 PLUGIN_API addRef() override
    {
        freedHandlers().touched(this);
        return counts ? ++references : 1;
    }
    uint32 PLUGIN_API release() override
    {
        freedHandlers().touched(this);
        if (! counts)
            return 1;
        const auto left = --references;
        if (left == 0)
            free();
        return left;
    }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }

    // The host frees the handler (for one that counts, its last release does).
    void free()
    {
        freedHandlers().freed(this);
        if (kReallyFree)
            delete this;
    }

    const bool counts;
    std::atomic<uint32> references{ 1 };
};

class NoticeHandler final : public RecordedHandler
{
public:
    explicit NoticeHandler(bool countsIn) : RecordedHandler(countsIn) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        freedHandlers().touched(this);
        const bool known = std::memcmp(iid, FUnknown_iid, sizeof(TUID)) == 0
                           || std::memcmp(iid, Vst::IComponentHandler_iid, sizeof(TUID)) == 0;
        *obj = known ? this : nullptr;
        if (! known)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        freedHandlers().touched(this);
        flagsTold |= flags;
        ++inCall;
        if (inRestart)
            inRestart();
        ++restarts;
        --inCall;
        return kResultOk;
    }

    std::atomic<int> inCall{ 0 }, restarts{ 0 };
    std::atomic<int32> flagsTold{ 0 };
    // What the host does inside restartComponent, on the notice's thread.
    std::function<void()> inRestart;
};

// Requests made outside the host's calls are told at once on the thread that made them, as the
// notice thread would tell them.
struct TellHere final : orv::HostNotices::Delivery
{
    void postToNoticeThread(std::shared_ptr<orv::HostNotices> notices) override { notices->tellOutsideHostCalls(); }
};

std::shared_ptr<orv::HostNotices> noticesToldHere()
{
    return std::make_shared<orv::HostNotices>(std::make_unique<TellHere>());
}

// A host's handler, new, and the notices that tell it.
struct HandledNotices
{
    explicit HandledNotices(bool counts) : handler(new NoticeHandler(counts)), notices(noticesToldHere())
    {
        notices->setHandler(handler);
    }
    int callsIntoFreed() const { return freedHandlers().callsIntoFreed.load() - freedBefore; }

    const int freedBefore = freedHandlers().callsIntoFreed.load();
    NoticeHandler* const handler;
    const std::shared_ptr<orv::HostNotices> notices;
};

// Where a notice is held while the host lets go: at each point of our call into the handler, or
// inside the host's restartComponent itself.
enum class HeldAt
{
    handlerTaken,
    beforeHostCall,
    insideHost,
    afterHostCall,
    referenceGivenBack,
    callDone
};

const char* heldAtName(HeldAt at)
{
    switch (at)
    {
        case HeldAt::handlerTaken: return "handler taken, before addRef";
        case HeldAt::beforeHostCall: return "reference taken, before the call";
        case HeldAt::insideHost: return "inside the host's restartComponent";
        case HeldAt::afterHostCall: return "returned, before release";
        case HeldAt::referenceGivenBack: return "released, still counted";
        case HeldAt::callDone: return "done";
    }
    return "";
}

// The notice thread held at every point of its call into the handler (a debugger, a stop signal,
// a swapping machine, the host's own code in restartComponent) while the host lets go on its own
// thread and, as soon as letting go returns, frees its handler and releases the controller: a
// host that counts references drops its own reference, one that counts none frees the handler.
// Letting go waits until the notice has come out of the host, and no more once it has; nothing
// reaches the freed handler, and the host's restartComponent, which reads the controller's values
// back as it returns, never meets a released controller.
TEST(HostNotices, LettingGoWaitsForANoticeHeldAnywhereInItsCallAndNoLonger)
{
    for (const bool counts : { true, false })
    {
        for (const auto at : { HeldAt::handlerTaken, HeldAt::beforeHostCall, HeldAt::insideHost, HeldAt::afterHostCall,
                               HeldAt::referenceGivenBack, HeldAt::callDone })
        {
            SCOPED_TRACE(std::string(counts ? "counting references" : "counting none") + ", held at " + heldAtName(at));
            HandledNotices handled(counts);
            auto* handler = handled.handler;
            auto& notices = handled.notices;
            std::atomic<bool> held{ false }, hold{ true }, controllerReleased{ false };
            std::atomic<int> readsOfReleasedController{ 0 };
            const auto holdHere = [&] {
                held = true;
                waitFor([&] { return ! hold.load(); });
            };
            notices->atCallPoint = [&](Point reached) {
                const bool here = (at == HeldAt::handlerTaken && reached == Point::handlerTaken)
                                  || (at == HeldAt::beforeHostCall && reached == Point::beforeHostCall)
                                  || (at == HeldAt::afterHostCall && reached == Point::afterHostCall)
                                  || (at == HeldAt::referenceGivenBack && reached == Point::referenceGivenBack)
                                  || (at == HeldAt::callDone && reached == Point::callDone);
                if (here)
                    holdHere();
            };
            handler->inRestart = [&] {
                if (at == HeldAt::insideHost)
                    holdHere();
                // The host updates its copy of the values from the controller.
                if (controllerReleased.load())
                    ++readsOfReleasedController;
            };
            std::thread notice([&] { notices->request(Vst::kParamValuesChanged); });
            ASSERT_TRUE(waitFor([&] { return held.load(); })) << "the notice never came to the point";

            std::atomic<bool> waits{ false }, returned{ false };
            notices->whileLettingGoWaits = [&] { waits = true; };
            std::atomic<int> restartsWhenLetGo{ -1 };
            std::thread teardown([&] {
                notices->setHandler(nullptr);
                restartsWhenLetGo = handler->restarts.load();
                returned = true;
                controllerReleased = true;
                if (counts)
                    handler->release();
                else
                    handler->free();
            });
            ASSERT_TRUE(waitFor([&] { return waits.load() || returned.load(); }));
            EXPECT_EQ(waits.load(), at != HeldAt::callDone)
                << (at == HeldAt::callDone ? "letting go waited for a call that had come out"
                                           : "letting go did not wait for the notice");
            EXPECT_FALSE(returned.load() && at != HeldAt::callDone) << "letting go returned with the notice held";
            hold = false;
            notice.join();
            teardown.join();

            EXPECT_EQ(handled.callsIntoFreed(), 0) << "calls into the freed handler";
            EXPECT_EQ(readsOfReleasedController.load(), 0) << "the host's code met a released controller";
            EXPECT_EQ(restartsWhenLetGo.load(), 1) << "the notice had not come out when letting go returned";
            if (counts && ! kReallyFree)
            {
                EXPECT_EQ(handler->references.load(), 0u) << "a reference was not given back";
            }

            // Once let go, a notice reaches that handler no more.
            notices->request(Vst::kParamValuesChanged | Vst::kLatencyChanged);
            EXPECT_EQ(handled.callsIntoFreed(), 0) << "a call reached the freed handler";
        }
    }
}

// Where letting go meets a host's own wait. The host's restartComponent takes a lock of the host's
// and a notice from another thread waits on it inside. A host that lets go outside that lock
// (Ardour's order: it holds the lock around a preset load and each block, never around its
// teardown) waits until whoever holds the lock lets it go, and no longer. One that lets go under
// it waits for itself: here the test, standing in for nothing the host would do, lets the lock go
// once letting go is seen waiting. Not waiting would be the call into the freed handler.
TEST(HostNotices, LettingGoWaitsForTheNoticeOnlyWhileTheHostHoldsIt)
{
    // A lock any thread may let go of.
    struct HostLock
    {
        void take()
        {
            std::unique_lock<std::mutex> hold{ m };
            free.wait(hold, [&] { return ! taken; });
            taken = true;
        }
        void letGo()
        {
            {
                const std::lock_guard<std::mutex> hold{ m };
                taken = false;
            }
            free.notify_all();
        }
        std::mutex m;
        std::condition_variable free;
        bool taken = false;
    };

    for (const bool underTheLock : { false, true })
    {
        for (const bool counts : { true, false })
        {
            SCOPED_TRACE(
                std::string(underTheLock ? "letting go under the lock" : "letting go outside it, a block holds it")
                + (counts ? ", counting references" : ", counting none"));
            HandledNotices handled(counts);
            auto* handler = handled.handler;
            auto& notices = handled.notices;
            HostLock hostLock;
            handler->inRestart = [&] {
                hostLock.take();
                hostLock.letGo();
            };
            // The lock is held as the notice comes: by a block, or by the host's teardown.
            std::atomic<bool> tearingDown{ false }, noticeInside{ false };
            if (! underTheLock)
                hostLock.take();
            std::atomic<bool> waits{ false }, returned{ false };
            std::atomic<int> restartsWhenLetGo{ -1 };
            notices->whileLettingGoWaits = [&] { waits = true; };
            std::thread teardown([&] {
                if (underTheLock)
                    hostLock.take();
                tearingDown = true;
                waitFor([&] { return noticeInside.load(); });
                notices->setHandler(nullptr);
                restartsWhenLetGo = handler->restarts.load();
                returned = true;
                if (counts)
                    handler->release();
                else
                    handler->free();
            });
            ASSERT_TRUE(waitFor([&] { return tearingDown.load(); }));
            std::thread notice([&] { notices->request(Vst::kLatencyChanged); });
            ASSERT_TRUE(waitFor([&] { return handler->inCall.load() == 1; }));
            noticeInside = true;
            ASSERT_TRUE(waitFor([&] { return waits.load(); })) << "letting go did not wait for the notice inside";
            EXPECT_FALSE(returned.load());
            // The block ends (outside the lock), or the test unties the host that waits for itself.
            hostLock.letGo();
            EXPECT_TRUE(waitFor([&] { return returned.load(); })) << "letting go never returned";
            notice.join();
            teardown.join();
            EXPECT_EQ(restartsWhenLetGo.load(), 1) << "the notice had not come out when letting go returned";
            EXPECT_EQ(handled.callsIntoFreed(), 0);
        }
    }
}

// A host that lets go from within its own restartComponent, on the notice's thread: letting go
// waits for no call of its own thread, and the notice comes out.
TEST(HostNotices, LettingGoFromWithinTheNoticeItselfReturns)
{
    for (const bool counts : { true, false })
    {
        SCOPED_TRACE(counts ? "counting references" : "counting none");
        HandledNotices handled(counts);
        auto* handler = handled.handler;
        auto& notices = handled.notices;
        std::atomic<bool> waited{ false };
        notices->whileLettingGoWaits = [&] { waited = true; };
        handler->inRestart = [&] { notices->setHandler(nullptr); };
        std::atomic<bool> done{ false };
        std::thread notice([&] {
            notices->request(Vst::kParamValuesChanged);
            done = true;
        });
        const bool returned = waitFor([&] { return done.load(); });
        EXPECT_TRUE(returned) << "letting go within the notice waited for itself";
        if (! returned)
            notice.detach();
        else
            notice.join();
        EXPECT_FALSE(waited.load());
        if (counts)
            handler->release();
        else
            handler->free();
        EXPECT_EQ(handled.callsIntoFreed(), 0);
    }
}

// No host code (addRef, release, queryInterface, restartComponent, setDirty) runs while the
// notices' lock is held: a host whose code takes a lock it holds while it lets go, or that calls
// back into the plug-in, would otherwise wait for us as we wait for it. Each of the handler's
// calls checks that another thread can take the notices' lock meanwhile.
TEST(HostNotices, NoHostCodeRunsUnderTheNoticesLock)
{
    class ProbingHandler final : public Vst::IComponentHandler, public Vst::IComponentHandler2
    {
    public:
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
        {
            probe("queryInterface");
            if (std::memcmp(iid, Vst::IComponentHandler2_iid, sizeof(TUID)) == 0)
                *obj = static_cast<Vst::IComponentHandler2*>(this);
            else if (std::memcmp(iid, FUnknown_iid, sizeof(TUID)) == 0
                     || std::memcmp(iid, Vst::IComponentHandler_iid, sizeof(TUID)) == 0)
                *obj = static_cast<Vst::IComponentHandler*>(this);
            else
            {
                *obj = nullptr;
                return kNoInterface;
            }
            addRef();
            return kResultOk;
        }
        uint32 PLUGIN_API addRef() override
        {
            probe("addRef");
            return ++references;
        }
        uint32 PLUGIN_API release() override
        {
            probe("release");
            return --references;
        }
        tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
        tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent(int32) override
        {
            probe("restartComponent");
            return kResultOk;
        }
        tresult PLUGIN_API setDirty(TBool) override
        {
            probe("setDirty");
            return kResultOk;
        }
        tresult PLUGIN_API requestOpenEditor(FIDString) override { return kResultOk; }
        tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
        tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

        void probe(const char* call)
        {
            if (notices == nullptr)
                return;
            // Left to end on its own when the lock stays held (it is this thread's): it takes the
            // lock once this call has come out.
            auto took = std::make_shared<std::atomic<bool>>(false);
            ++helpers;
            std::thread([took, n = notices, this] {
                n->setProcessor(nullptr, nullptr);
                *took = true;
                --helpers;
            }).detach();
            const bool free = waitFor([&] { return took->load(); }, 5000.0);
            const std::lock_guard<std::mutex> hold{ lock };
            if (! free)
                underLock.insert(call);
            probed.insert(call);
        }

        std::shared_ptr<orv::HostNotices> notices;
        std::atomic<uint32> references{ 1 };
        std::atomic<int> helpers{ 0 };
        std::mutex lock;
        std::set<std::string> underLock, probed;
    };

    ProbingHandler handler;
    auto notices = noticesToldHere();
    handler.notices = notices;
    notices->setHandler(&handler);
    notices->request(Vst::kParamValuesChanged | orv::HostNotices::kMarkDirty);
    notices->setHandler(nullptr);
    handler.notices = nullptr;
    ASSERT_TRUE(waitFor([&] { return handler.helpers.load() == 0; }));

    for (const auto* call : { "addRef", "release", "queryInterface", "restartComponent", "setDirty" })
    {
        EXPECT_EQ(handler.probed.count(call), 1u) << call << " was never called";
        EXPECT_EQ(handler.underLock.count(call), 0u) << call << " ran under the notices' lock";
    }
    EXPECT_EQ(handler.references.load(), 1u);
}

// A host that quits (exit running every static destructor) while it holds the lock its
// restartComponent takes, with a notice from the notice thread blocked on that lock inside it:
// the process ends. Run in a child process of this program, which the test waits for.
constexpr const char* kQuitChild = "ORV_HOST_NOTICES_QUIT_CHILD";

[[noreturn]] void quitWithANoticeBlockedInTheHost(bool counts, bool noticeInside)
{
    auto* handler = new NoticeHandler(counts);
    auto notices = std::make_shared<orv::HostNotices>();
    notices->setHandler(handler);
    static std::mutex hostLock;
    handler->inRestart = [] { const std::lock_guard<std::mutex> hold{ hostLock }; };
    hostLock.lock();
    if (noticeInside)
    {
        // Outside any call of the host's: through the notice thread.
        notices->request(Vst::kLatencyChanged);
        if (! waitFor([&] { return handler->inCall.load() == 1; }))
            std::_Exit(3);
    }
    std::exit(0);
}

TEST(HostNoticesQuit, AHostQuittingWithItsLockHeldWhileANoticeWaitsOnItEnds)
{
    if (const char* child = std::getenv(kQuitChild))
        quitWithANoticeBlockedInTheHost(child[0] == 'c', child[1] == 'i');

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    for (const auto* variant : { "ci", "ni", "c-" })
    {
        SCOPED_TRACE(std::string(variant[0] == 'c' ? "counting references" : "counting none")
                     + (variant[1] == 'i' ? ", a notice inside" : ", no notice (control)"));
        std::vector<std::string> environment;
        for (auto** e = environ; *e != nullptr; ++e)
            environment.emplace_back(*e);
        environment.push_back(std::string(kQuitChild) + "=" + variant);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe";
        std::vector<char*> argv{ self.data(), const_cast<char*>(filter.c_str()), nullptr };

        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        // A host that never ends never ends; one that ends does so within a second, a loaded
        // machine's within a few.
        const bool ended = waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000.0);
        if (! ended)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "the host never ended: quitting waited for the notice inside it";
        if (ended)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
}

/*  A host that caches its writes as the framework's hosting does: a write goes into its copy at
    once and to the plug-in when its message thread next hands writes over; on "values changed" it
    reads every value back into its copy. The plug-in's side is what the VST3 client does with
    each write: a program write moves every value and asks for "values changed" within the call.
    Everything runs on the test's thread in the order the host's threads would give it: what the
    host's other thread caches while the message thread rereads, however long that thread is
    held, is cached before the reread reaches it.
*/
class CachingHost final : public Vst::IComponentHandler
{
public:
    static constexpr int kValues = 12;
    static constexpr int kProgram = kValues - 1;

    explicit CachingHost(bool loopLentIn) : loopLent(loopLentIn)
    {
        struct Delivery final : orv::HostNotices::Delivery
        {
            explicit Delivery(CachingHost& h, bool lent) : host(h), loopLent(lent) {}
            bool hostLoopLent() override { return loopLent; }
            void postToHostLoop(std::function<void()> task) override { host.loop.push_back(std::move(task)); }
            // The host takes a notice from another thread on its message thread, after what runs
            // there now.
            void postToNoticeThread(std::shared_ptr<orv::HostNotices> n) override
            {
                host.loop.push_back([n] { n->tellOutsideHostCalls(); });
            }
            CachingHost& host;
            const bool loopLent;
        };
        notices = std::make_shared<orv::HostNotices>(std::make_unique<Delivery>(*this, loopLent));
        notices->setHandler(this);
    }
    ~CachingHost() { notices->setHandler(nullptr); }

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) == 0)
            return kResultOk;
        ++rereads;
        for (int i = 0; i < kValues; ++i)
        {
            // A copy: the host's other thread may be done with it as it runs.
            if (auto hook = whileRereading; hook && takingProgram)
                hook(i);
            copy[(size_t) i] = played[(size_t) i];
            notices->hostReadValue(i, played[(size_t) i]);
        }
        return kResultOk;
    }

    // The host's other thread writes a value.
    void cache(int index, float value)
    {
        copy[(size_t) index] = value;
        pending[(size_t) index] = value;
        isPending[(size_t) index] = true;
    }

    // The host's message thread hands its cached writes over, one call each.
    void handOver()
    {
        // Its audio thread has handed values to the processor since the last hand-over (and may
        // have handed a reread's value over as a write of its own).
        if (playing)
            notices->blockProcessed();
        for (int i = 0; i < kValues; ++i)
        {
            if (! std::exchange(isPending[(size_t) i], false))
                continue;
            orv::HostNotices::hostCallBegins(notices.get());
            const auto value = pending[(size_t) i];
            const bool changed = played[(size_t) i] != value;
            played[(size_t) i] = value;
            takingProgram = i == kProgram && changed;
            if (takingProgram)
            {
                ++programs;
                for (int v = 0; v < kProgram; ++v)
                    played[(size_t) v] = value * 0.5f + (float) v * 0.01f;
                notices->request(Vst::kParamValuesChanged);
            }
            notices->hostWroteValue(changed, i == kProgram, i, value);
            orv::HostNotices::hostCallEnds(notices.get());
            takingProgram = false;
        }
    }

    // A call of the host's on its message thread that writes nothing (it reads its state, say).
    void readsState()
    {
        orv::HostNotices::hostCallBegins(notices.get());
        orv::HostNotices::hostCallEnds(notices.get());
    }

    // What the host does once its writes are handed over: its loop runs what was posted to it,
    // and, with no loop lent, it goes on to a call that writes nothing, unless it only writes.
    void afterItsWrites()
    {
        runLoop();
        if (! loopLent && ! onlyWrites)
            readsState();
    }

    // The host's message thread runs what was posted to it.
    void runLoop()
    {
        while (! loop.empty())
        {
            auto task = std::move(loop.front());
            loop.erase(loop.begin());
            task();
        }
    }

    int valuesOff() const
    {
        int off = 0;
        for (int i = 0; i < kValues; ++i)
            off += copy[(size_t) i] != played[(size_t) i] ? 1 : 0;
        return off;
    }

    const bool loopLent;
    // With no window open, a host that only automates makes no call but its writes; what the
    // notice thread tells it, it takes on its message thread after them.
    bool onlyWrites = false;
    // Blocks run between the hand-overs.
    bool playing = false;
    std::shared_ptr<orv::HostNotices> notices;
    std::array<float, kValues> copy{}, played{}, pending{};
    std::array<bool, kValues> isPending{};
    std::vector<std::function<void()>> loop;
    // What the host's other thread does while the message thread takes a program's values.
    std::function<void(int)> whileRereading;
    bool takingProgram = false;
    int rereads = 0, programs = 0;
};

// How a caching host reaches the plug-in after its writes: through the run loop an open window
// lends; with no window, by a call that writes nothing (it reads its state); or, with no window
// while it only automates, not at all.
enum class HostMode
{
    loopLent,
    callsAfterItsWrites,
    onlyWrites
};

const char* hostModeName(HostMode mode)
{
    switch (mode)
    {
        case HostMode::loopLent: return "the host's loop lent";
        case HostMode::callsAfterItsWrites: return "no loop lent, a call after the writes";
        case HostMode::onlyWrites: return "no loop lent, only writes";
    }
    return "";
}

// The host picks a program; while its message thread rereads the values (held there as long as
// it may be), its other thread writes every value, and the message thread hands those writes
// over afterwards. The host's copy ends as the plug-in plays, and the round costs the program's
// notice and one reread.
TEST(HostNoticesRereads, AHostHeldWhileItRereadsAProgramHoldsWhatThePlugInPlaysAfterItsWrites)
{
    for (const auto mode : { HostMode::loopLent, HostMode::callsAfterItsWrites, HostMode::onlyWrites })
    {
        SCOPED_TRACE(hostModeName(mode));
        CachingHost host(mode == HostMode::loopLent);
        host.onlyWrites = mode == HostMode::onlyWrites;
        host.whileRereading = [&](int index) {
            if (index != 0)
                return;
            host.whileRereading = nullptr;
            for (int v = 0; v < CachingHost::kProgram; ++v)
                host.cache(v, 0.9f - (float) v * 0.02f);
        };
        host.cache(CachingHost::kProgram, 0.4f);
        host.handOver();
        EXPECT_EQ(host.rereads, 1) << "the program's notice";
        host.handOver();
        EXPECT_EQ(host.rereads, 1) << "a reread among the writes";
        host.afterItsWrites();
        EXPECT_EQ(host.valuesOff(), 0) << "values the host holds that the plug-in does not play";
        EXPECT_LE(host.rereads, 2);
    }
}

// A host automating every value, a program among them, each program's writes partly cached while
// the host takes the program's values: the copy ends as the plug-in plays. While blocks run a
// program costs its notice and one reread, whatever the number of values written before the next
// program; with none, a run of writes that moves values from what the host read costs one more.
// A host that only writes values, with no notice of ours since, is asked for nothing.
TEST(HostNoticesRereads, AutomationCostsOneRereadAProgramAndEndsAgreeing)
{
    for (const auto mode : { HostMode::loopLent, HostMode::callsAfterItsWrites, HostMode::onlyWrites })
        for (const bool playing : { true, false })
        {
            SCOPED_TRACE(hostModeName(mode));
            SCOPED_TRACE(playing ? "blocks running" : "no blocks");
            CachingHost host(mode == HostMode::loopLent);
            host.onlyWrites = mode == HostMode::onlyWrites;
            host.playing = playing;
            std::mt19937 random(7);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            std::uniform_int_distribution<int> at(0, CachingHost::kValues - 1);

            // Values alone, before any notice: no reread.
            for (int v = 0; v < CachingHost::kProgram; ++v)
                host.cache(v, value(random));
            host.handOver();
            host.afterItsWrites();
            EXPECT_EQ(host.rereads, 0);

            int most = 0, worst = 0;
            for (int round = 0; round < 200; ++round)
            {
                const auto before = host.rereads;
                for (int v = 0; v < CachingHost::kValues; ++v)
                    if (v == CachingHost::kProgram ? round % 3 == 0 : value(random) < 0.5f)
                        host.cache(v, value(random));
                // The other thread goes on writing while the message thread rereads.
                const int from = at(random);
                host.whileRereading = [&, from](int index) {
                    if (index != from)
                        return;
                    host.whileRereading = nullptr;
                    for (int v = 0; v < CachingHost::kProgram; v += 2)
                        host.cache(v, value(random));
                };
                host.handOver();
                host.afterItsWrites();
                host.whileRereading = nullptr;
                most = std::max(most, host.rereads - before);
                // What the host has handed over it holds as the plug-in plays it.
                int off = 0;
                for (int v = 0; v < CachingHost::kValues; ++v)
                    off += ! host.isPending[(size_t) v] && host.copy[(size_t) v] != host.played[(size_t) v] ? 1 : 0;
                worst = std::max(worst, off);
            }
            host.handOver();
            host.afterItsWrites();
            std::cout << "[host notices] " << host.rereads << " rereads in 200 rounds of " << CachingHost::kValues
                      << " writes, at most " << most << " a round" << std::endl;
            EXPECT_EQ(worst, 0) << "values the host held after a round that the plug-in did not play";
            EXPECT_EQ(host.valuesOff(), 0) << "values the host holds that the plug-in does not play";
            EXPECT_LE(most, 2);
            if (playing)
            {
                EXPECT_LE(host.rereads, 2 * host.programs) << "of " << host.programs << " programs";
            }
        }
}

// Requests posted for outside the host's calls are kept until the test runs them, as a host's
// other thread would take them later.
struct KeptForLater final : orv::HostNotices::Delivery
{
    void postToNoticeThread(std::shared_ptr<orv::HostNotices> n) override
    {
        const std::lock_guard<std::mutex> hold{ lock };
        posted.push_back(std::move(n));
    }
    int runPosted()
    {
        std::vector<std::shared_ptr<orv::HostNotices>> taken;
        {
            const std::lock_guard<std::mutex> hold{ lock };
            taken.swap(posted);
        }
        for (auto& n : taken)
            n->tellOutsideHostCalls();
        return (int) taken.size();
    }
    std::mutex lock;
    std::vector<std::shared_ptr<orv::HostNotices>> posted;
};

// A call of the host's on the calling thread, with what it does inside.
void hostCall(orv::HostNotices& notices, const std::function<void()>& inside = {})
{
    orv::HostNotices::hostCallBegins(&notices);
    if (inside)
        inside();
    orv::HostNotices::hostCallEnds(&notices);
}

// A program the host picks within its call, its notice told as the call returns; and a write of
// the host's that changes a value.
void hostPicksProgram(orv::HostNotices& notices)
{
    hostCall(notices, [&] {
        notices.request(Vst::kParamValuesChanged);
        notices.hostWroteValue(true, true);
    });
}

void hostWritesAChange(orv::HostNotices& notices)
{
    hostCall(notices, [&] { notices.hostWroteValue(true, false); });
}

// After a program's notice, the host's message thread hands a changed write over while a view of
// the host's polls a value on another thread. The reread the write makes due is told within the
// next call on the thread that wrote which is not a write, or once no call is in progress from
// the notice thread, never at the end of another thread's call; while blocks run the reread makes
// no other due, and a run of the host's writes posts one hand-over to the notice thread, not one
// a write.
TEST(HostNoticesRereads, ARereadIsToldAfterTheWritersRunOnceAndOnlyOnce)
{
    NoticeHandler handler(true);
    auto* delivery = new KeptForLater;
    auto notices = std::make_shared<orv::HostNotices>(std::unique_ptr<orv::HostNotices::Delivery>(delivery));
    notices->setHandler(&handler);
    const auto onThread = [](const std::function<void()>& work) { std::thread(work).join(); };

    // The program's notice, told as the host's call on its message thread returns.
    hostCall(*notices, [&] {
        notices->request(Vst::kParamValuesChanged);
        notices->hostWroteValue(true, true);
    });
    ASSERT_EQ(handler.restarts.load(), 1);

    // A view polls on another thread, its call in progress while the message thread writes.
    std::atomic<bool> viewIn{ false }, viewMayEnd{ false }, viewOut{ false };
    std::thread view([&] {
        hostCall(*notices, [&] {
            viewIn = true;
            waitFor([&] { return viewMayEnd.load(); });
        });
        viewOut = true;
    });
    ASSERT_TRUE(waitFor([&] { return viewIn.load(); }));
    for (int write = 0; write < 5; ++write)
        hostCall(*notices, [&] { notices->hostWroteValue(true, false); });
    viewMayEnd = true;
    ASSERT_TRUE(waitFor([&] { return viewOut.load(); }));
    view.join();
    EXPECT_EQ(handler.restarts.load(), 1) << "the reread was told at the end of the view's call";
    EXPECT_EQ(delivery->runPosted(), 1) << "hand-overs posted to the notice thread";
    EXPECT_EQ(handler.restarts.load(), 2) << "the reread never came";

    // The host goes on automating, blocks running: the reread made no other due.
    notices->blockProcessed();
    for (int write = 0; write < 5; ++write)
        onThread([&] { hostCall(*notices, [&] { notices->hostWroteValue(true, false); }); });
    hostCall(*notices);
    delivery->runPosted();
    EXPECT_EQ(handler.restarts.load(), 2) << "a reread made another due";

    // Another program, and the host's writes with no other call in progress: each write's end
    // finds the reread due, and one hand-over waits on the notice thread for all of them.
    hostCall(*notices, [&] {
        notices->request(Vst::kParamValuesChanged);
        notices->hostWroteValue(true, true);
    });
    EXPECT_EQ(handler.restarts.load(), 3);
    for (int write = 0; write < 5; ++write)
        hostCall(*notices, [&] { notices->hostWroteValue(true, false); });
    EXPECT_EQ(delivery->runPosted(), 1) << "hand-overs posted to the notice thread for 5 writes";
    EXPECT_EQ(handler.restarts.load(), 4);

    // Another: told within the writer's next call that is not a write, the hand-over left
    // waiting then tells nothing more.
    hostCall(*notices, [&] {
        notices->request(Vst::kParamValuesChanged);
        notices->hostWroteValue(true, true);
    });
    hostCall(*notices, [&] { notices->hostWroteValue(true, false); });
    EXPECT_EQ(handler.restarts.load(), 5);
    hostCall(*notices);
    EXPECT_EQ(handler.restarts.load(), 6) << "the writer's next call that is not a write";
    delivery->runPosted();
    EXPECT_EQ(handler.restarts.load(), 6);
    notices->setHandler(nullptr);
}

// Which writes make a reread due: after a notice of the plug-in's own, the first write that moves a
// value from what the host read (a write of the value it read leaves its copy right whenever it
// was cached); after a reread of ours, the same while the host has processed no block since it
// activated the plug-in, and none once it has (a block may hand the processor a reread's value
// as the host's own write), until it activates the plug-in again.
TEST(HostNoticesRereads, AWriteOtherThanTheHostReadMakesARereadDueAndAfterOursOnlyWithNoBlocks)
{
    NoticeHandler handler(true);
    auto* delivery = new KeptForLater;
    auto notices = std::make_shared<orv::HostNotices>(std::unique_ptr<orv::HostNotices::Delivery>(delivery));
    notices->setHandler(&handler);
    // The host rereads on each notice and writes value 0 as its message thread hands it over.
    // Each step, then the notices posted outside the host's calls run, and the host has been told
    // to reread this many times in all.
    enum class Step
    {
        program,  // the host picks a program (the plug-in's own notice, told within its call)
        read,     // the host reads value 0 (its copy)
        write,    // the host writes value 0
        block,    // the host processes a block
        activate, // the host sets the plug-in active again
    };
    struct Row
    {
        Step step;
        double value;
        int restarts;
        const char* why; // what a wrong count would mean
    };
    const Row rows[] = {
        { Step::program, 0.0, 1, "the program's notice" },
        { Step::read, 0.5, 1, "" },
        { Step::write, 0.5, 1, "a reread for a write of the value the host read" },
        { Step::write, 0.7, 2, "no reread for a write the program's reread may have overwritten" },
        // Our reread, no blocks: another, and again.
        { Step::read, 0.7, 2, "" },
        { Step::write, 0.9, 3, "no reread for a write our reread may have overwritten" },
        { Step::read, 0.9, 3, "" },
        { Step::write, 0.9, 3, "a reread for a write of the value the host read" },
        // A block: none.
        { Step::block, 0.0, 3, "" },
        { Step::write, 0.3, 3, "a reread after ours while blocks run" },
        // The plug-in's own notice costs its one reread, blocks or not.
        { Step::program, 0.0, 4, "the program's notice" },
        { Step::read, 0.2, 4, "" },
        { Step::block, 0.0, 4, "" },
        { Step::write, 0.6, 5, "no reread after the program's notice while blocks run" },
        { Step::read, 0.6, 5, "" },
        { Step::write, 0.1, 5, "a reread after ours while blocks run" },
        // Activated again, no block since: our reread's writes make another due.
        { Step::activate, 0.0, 5, "" },
        { Step::write, 0.4, 6, "no reread with no block since the host activated the plug-in" },
    };
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        switch (row.step)
        {
            case Step::program: hostPicksProgram(*notices); break;
            case Step::read: hostCall(*notices, [&] { notices->hostReadValue(0, row.value); }); break;
            case Step::write: hostCall(*notices, [&] { notices->hostWroteValue(true, false, 0, row.value); }); break;
            case Step::block: notices->blockProcessed(); break;
            case Step::activate: notices->activated(); break;
        }
        delivery->runPosted();
        ASSERT_EQ(handler.restarts.load(), row.restarts) << "step " << i << ": " << row.why;
    }
    notices->setHandler(nullptr);
}

// A notice of the plug-in's own made while a reread is due (a program picked in its window, told
// from outside the host's calls) answers for that reread: the host hears one notice, and, as after
// any notice of the plug-in's own, its next changed write makes the one reread due again.
TEST(HostNoticesRereads, ANoticeOfThePlugInsOwnAnswersForADueReread)
{
    NoticeHandler handler(true);
    auto* delivery = new KeptForLater;
    auto notices = std::make_shared<orv::HostNotices>(std::unique_ptr<orv::HostNotices::Delivery>(delivery));
    notices->setHandler(&handler);
    hostPicksProgram(*notices);
    ASSERT_EQ(handler.restarts.load(), 1);

    hostWritesAChange(*notices);
    notices->request(Vst::kParamValuesChanged);
    delivery->runPosted();
    EXPECT_EQ(handler.restarts.load(), 2) << "the plug-in's notice and the due reread told apart";

    hostWritesAChange(*notices);
    delivery->runPosted();
    EXPECT_EQ(handler.restarts.load(), 3) << "no reread for the writes after the plug-in's notice";
    notices->setHandler(nullptr);
}

// What was held for a handler the host let go of stays with it: a request held outside the host's
// calls, one held within a call still in progress on another thread, and a reread due. The
// handler the host sets next hears only what is asked of it.
TEST(HostNotices, AHandlerSetAfterLettingGoHearsNothingHeldForTheOneBefore)
{
    NoticeHandler first(true), next(true);
    auto* delivery = new KeptForLater;
    auto notices = std::make_shared<orv::HostNotices>(std::unique_ptr<orv::HostNotices::Delivery>(delivery));
    notices->setHandler(&first);
    hostPicksProgram(*notices);
    hostWritesAChange(*notices);
    notices->request(Vst::kLatencyChanged);

    std::atomic<bool> callIn{ false }, callMayEnd{ false };
    std::thread other([&] {
        hostCall(*notices, [&] {
            notices->request(Vst::kIoChanged);
            callIn = true;
            waitFor([&] { return callMayEnd.load(); });
        });
    });
    ASSERT_TRUE(waitFor([&] { return callIn.load(); }));
    notices->setHandler(nullptr);
    notices->setHandler(&next);
    callMayEnd = true;
    other.join();
    delivery->runPosted();
    EXPECT_EQ(next.flagsTold.load(), 0) << "the new handler was told what the one before was to hear";

    // A changed write of the host's: no reread was due for the new handler.
    hostWritesAChange(*notices);
    delivery->runPosted();
    EXPECT_EQ(next.restarts.load(), 0);

    notices->request(Vst::kLatencyChanged);
    delivery->runPosted();
    EXPECT_EQ(next.flagsTold.load(), Vst::kLatencyChanged) << "what is asked of the new handler";
    notices->setHandler(nullptr);
}

// A request made while the notice thread is inside the host's restartComponent for an earlier one
// is handed over once that returns, by the real notice thread.
TEST(HostNotices, ARequestMadeWhileTheNoticeThreadIsInTheHostReachesItNext)
{
    NoticeHandler handler(true);
    auto notices = std::make_shared<orv::HostNotices>();
    std::atomic<bool> inside{ false }, mayReturn{ false };
    handler.inRestart = [&] {
        if (handler.restarts.load() != 0)
            return;
        inside = true;
        waitFor([&] { return mayReturn.load(); });
    };
    notices->setHandler(&handler);
    notices->request(Vst::kParamValuesChanged);
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    notices->request(Vst::kLatencyChanged);
    mayReturn = true;
    EXPECT_TRUE(waitFor([&] { return handler.restarts.load() == 2; })) << "restarts: " << handler.restarts.load();
    EXPECT_EQ(handler.flagsTold.load(), Vst::kParamValuesChanged | Vst::kLatencyChanged);
    notices->setHandler(nullptr);
}

// A request made within a host's call is told on that call's thread as it ends, even when a
// hand-over runs on another thread right as the call ends.
TEST(HostNotices, AHandOverAsAHostCallEndsLeavesItsRequestToItsOwnThread)
{
    NoticeHandler handler(true);
    auto notices = noticesToldHere();
    notices->setHandler(&handler);
    const auto hostThread = std::this_thread::get_id();
    std::atomic<int> offTheHostsThread{ 0 };
    handler.inRestart = [&] {
        if (std::this_thread::get_id() != hostThread)
            ++offTheHostsThread;
    };
    notices->asOutermostCallEnds = [&] { std::thread([&] { notices->tellOutsideHostCalls(); }).join(); };
    hostCall(*notices, [&] { notices->request(Vst::kParamValuesChanged); });
    notices->asOutermostCallEnds = nullptr;
    EXPECT_EQ(handler.restarts.load(), 1);
    EXPECT_EQ(offTheHostsThread.load(), 0) << "told from the hand-over's thread";
    notices->setHandler(nullptr);
}

// A host whose restartComponent writes a value that makes another notice within that write,
// again and again on one thread: every notice reaches the host, none waits for another, however
// deep the host nests them.
TEST(HostNotices, NoticesNestedInTheHostOnOneThreadNeverWait)
{
    for (const bool noticeThread : { false, true })
    {
        SCOPED_TRACE(noticeThread ? "from the notice thread" : "on the host's own thread");
        auto* handler = new NoticeHandler(true);
        auto notices = noticeThread ? std::make_shared<orv::HostNotices>() : noticesToldHere();
        notices->setHandler(handler);
        constexpr int kDepth = 24;
        std::atomic<int> depth{ 0 };
        handler->inRestart = [&] {
            if (++depth >= kDepth)
                return;
            hostCall(*notices, [&] { notices->request(Vst::kParamValuesChanged); });
        };
        std::atomic<bool> done{ false };
        auto* first = new std::thread([&] {
            if (noticeThread)
                notices->request(Vst::kLatencyChanged);
            else
                hostCall(*notices, [&] { notices->request(Vst::kLatencyChanged); });
            done = true;
        });
        const bool ended =
            waitFor([&] { return done.load() && depth.load() >= kDepth && handler->inCall == 0; }, 30000.0);
        EXPECT_TRUE(ended) << "a nested notice waits, " << depth.load() << " deep";
        if (! ended)
        {
            // Left as it is: it waits for itself.
            first->detach();
            continue;
        }
        first->join();
        delete first;
        EXPECT_EQ(handler->restarts.load(), kDepth);
        notices->setHandler(nullptr);
        handler->release();
    }
}

/*  A seeded random walk of the notices with the real notice thread: 16 threads of a host make
    requests outside its calls and within them, nested deeper than any table of calls would hold;
    the host's restartComponent reads its controller and now and then writes a value that makes
    another notice within it. The host lets go at a random moment, swapping to another handler or
    letting go with none, and then at once frees its handler (one that counts references drops its
    own, one that counts none is freed by the host) or, letting go with none, releases the
    controller too. No call reaches a freed handler and no host code reads a released controller.
    ORV_HOST_NOTICES_WALK_SEEDS runs more seeds.
*/
struct WalkController
{
    std::atomic<bool> released{ false };
};

class WalkHandler final : public RecordedHandler
{
public:
    WalkHandler(bool countsIn, WalkController& c) : RecordedHandler(countsIn), controller(c) {}

    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API restartComponent(int32) override
    {
        freedHandlers().touched(this);
        readController();
        if (inRestart)
            inRestart();
        std::this_thread::yield();
        // The host reads the values back as it returns.
        readController();
        freedHandlers().touched(this);
        return kResultOk;
    }
    void readController()
    {
        if (controller.released.load())
            ++readsOfReleased();
    }
    static std::atomic<int>& readsOfReleased()
    {
        static std::atomic<int> reads{ 0 };
        return reads;
    }

    WalkController& controller;
    std::function<void()> inRestart;
};

struct WalkFigures
{
    int callsIntoFreed = 0;
    int readsOfReleased = 0;
    bool ended = true;
};

WalkFigures walk(unsigned seed)
{
    WalkFigures figures;
    const int freedBefore = freedHandlers().callsIntoFreed.load();
    const int readsBefore = WalkHandler::readsOfReleased().load();
    std::mt19937 random(seed);
    auto notices = std::make_shared<orv::HostNotices>();
    std::atomic<bool> stop{ false };
    std::atomic<int> threadsDone{ 0 };

    // What a handler's restartComponent does: now and then a write that makes another notice.
    const auto nest = [n = notices.get()](unsigned threadSeed) {
        return [n, threadSeed] {
            thread_local std::mt19937 r(threadSeed);
            thread_local int depth = 0;
            if (depth >= 12 || r() % 4 != 0)
                return;
            ++depth;
            hostCall(*n, [n] {
                n->request(Vst::kParamValuesChanged);
                n->hostWroteValue(true, true);
            });
            --depth;
        };
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
    {
        threads.emplace_back([&, t, threadSeed = (unsigned) random()] {
            std::mt19937 r(threadSeed);
            while (! stop.load())
            {
                const auto pick = r() % 10;
                if (pick == 0)
                    notices->request(Vst::kLatencyChanged);
                else if (pick == 1)
                    notices->request(orv::HostNotices::kMarkDirty | Vst::kParamValuesChanged);
                else if (pick == 2)
                    std::this_thread::yield();
                else
                {
                    // Calls nested deeper than a table of a few would hold.
                    const int deep = 1 + (int) (r() % 12);
                    for (int d = 0; d < deep; ++d)
                        orv::HostNotices::hostCallBegins(notices.get());
                    notices->request(Vst::kParamValuesChanged);
                    notices->hostWroteValue(r() % 2 == 0, false);
                    for (int d = 0; d < deep; ++d)
                        orv::HostNotices::hostCallEnds(notices.get());
                }
                if (t == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(r() % 50));
            }
            ++threadsDone;
        });
    }

    // The host: handlers set and let go of at random moments.
    std::vector<std::unique_ptr<WalkController>> controllers;
    controllers.push_back(std::make_unique<WalkController>());
    auto* handler = new WalkHandler(random() % 2 == 0, *controllers.back());
    handler->inRestart = nest((unsigned) random());
    notices->setHandler(handler);
    for (int cycle = 0; cycle < 150; ++cycle)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30));
        const bool swap = random() % 2 == 0;
        auto* previous = handler;
        if (swap)
        {
            handler = new WalkHandler(random() % 2 == 0, *controllers.back());
            handler->inRestart = nest((unsigned) random());
            notices->setHandler(handler);
        }
        else
        {
            notices->setHandler(nullptr);
            controllers.back()->released = true;
        }
        if (previous->counts)
            previous->release();
        else
            previous->free();
        if (! swap)
        {
            controllers.push_back(std::make_unique<WalkController>());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
            handler = new WalkHandler(random() % 2 == 0, *controllers.back());
            handler->inRestart = nest((unsigned) random());
            notices->setHandler(handler);
        }
    }
    notices->setHandler(nullptr);
    controllers.back()->released = true;
    stop = true;
    // A hung walk is left as it is; the bound only ends a run in which it never ends.
    figures.ended = waitFor([&] { return threadsDone.load() == 16; }, 60000.0);
    for (auto& t : threads)
    {
        if (figures.ended)
            t.join();
        else
            t.detach();
    }
    if (handler->counts)
        handler->release();
    else
        handler->free();
    // What is still on its way to the notice thread finds no handler.
    notices->request(Vst::kLatencyChanged);
    notices.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    figures.callsIntoFreed = freedHandlers().callsIntoFreed.load() - freedBefore;
    figures.readsOfReleased = WalkHandler::readsOfReleased().load() - readsBefore;
    if (! figures.ended)
    {
        // The controllers stay for the threads left running.
        for (auto& c : controllers)
            c.release();
    }
    return figures;
}

TEST(HostNoticesWalk, NoCallReachesAFreedHandlerNorAReleasedControllerWhateverTheOrder)
{
    const char* seedsText = std::getenv("ORV_HOST_NOTICES_WALK_SEEDS");
    // A sanitizer's build runs each seed many times slower, with its own scheduling.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kSeeds = 12;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr int kSeeds = 12;
#else
    constexpr int kSeeds = 40;
#endif
#else
    constexpr int kSeeds = 40;
#endif
    const int seeds = seedsText != nullptr ? std::max(1, std::atoi(seedsText)) : kSeeds;
    int callsIntoFreed = 0, readsOfReleased = 0, failingSeeds = 0;
    for (int seed = 1; seed <= seeds; ++seed)
    {
        const auto f = walk((unsigned) seed);
        ASSERT_TRUE(f.ended) << "seed " << seed << ": the walk never ended (a notice waits for itself)";
        callsIntoFreed += f.callsIntoFreed;
        readsOfReleased += f.readsOfReleased;
        if (f.callsIntoFreed != 0 || f.readsOfReleased != 0)
        {
            ++failingSeeds;
            ADD_FAILURE() << "seed " << seed << ": " << f.callsIntoFreed << " calls into freed handlers, "
                          << f.readsOfReleased << " reads of a released controller";
        }
    }
    std::cout << "[host notices walk] " << seeds << " seeds: " << callsIntoFreed << " calls into freed handlers, "
              << readsOfReleased << " reads of a released controller, " << failingSeeds << " seeds failing"
              << std::endl;
}
} // namespace
