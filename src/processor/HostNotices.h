#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace juce
{
class AudioProcessor;
}

namespace orv
{
/*  The restart requests of one VST3 controller on their way to the host's component handler
    (`restartComponent`, `setDirty`): when each reaches the host, on which thread, and that none
    reaches a handler the host let go of. The controller holds it shared with whatever hands the
    requests to the host outside the host's calls (the notice thread, the host's run loop), which
    so never touches a controller the host may be destroying. The VST3 client only forwards the
    framework's calls to it (a call of the host's begins and ends, a request, a value the host
    wrote, the handler set).

    When a request reaches the host:
    - Made within a call of the host's (a program it chose, a value it wrote, an activation): as
      the host's outermost call on that thread returns, on that thread and within the call, so a
      host that takes a request from another thread later (the framework's hosting, which then
      may run it on an instance it deleted meanwhile) has nothing to keep. A host that holds a
      lock around its calls which its restartComponent takes (Ardour, known by its name) hears
      once the call has returned instead, from outside it.
    - Made outside the host's calls (a latency settled while the host only plays), or meant for
      after them: at once, through the host's run loop while an editor has lent it (on the host's
      own thread), from the notice thread otherwise. While a call of the host's is in progress
      its end brings them.

    How a notice reaches the handler, and why letting go of the handler never waits for it:
    - Every call into the handler takes the handler under `lock` and, under that same lock, its
      own reference (addRef). The host lets go (setHandler with none or another, the controller's
      terminate) by swapping the handler under that lock, so a call either took its reference
      before the host let go or finds no handler and is dropped: nothing of ours reaches a handler
      after the host let go of it, however long a thread of ours is held anywhere.
    - A host that counts references (addRef answers 2 or more, setHandler holding one too) keeps
      its handler alive for the call's own reference, released once the call has returned.
    - A host that counts none (addRef answers 1 whatever happened, as Ardour's does) gets no
      release, so nothing of ours touches its handler after our call into it has returned.
    - Letting go waits for no call in the host's hands: such a call may be blocked inside the
      host's restartComponent on a lock the host holds around letting go (or around quitting),
      and waiting for it would hold the host's teardown for as long as the call is held, or for
      good. A host that counts none and frees its handler while its own restartComponent still
      runs in it on another thread has a race of its own code the plug-in cannot close without
      that wait; its handler's call already entered is its own.
    A host that answers a constant above 1 and counts nothing is taken as counting: its handler
    must outlive a notice in its hands, as a handler that counts would.

    Values a caching host reads back: a host that caches its writes and hands them to the
    plug-in later (the framework's hosting writes from any thread into its copy, and hands the
    values over on its message thread at its next frame, or later when that thread is busy) may
    reread every value on a "values changed" notice between the two: its copy then takes the
    plug-in's older value, and the write it hands over afterwards changes the plug-in but not
    that copy. So after every such notice the host returned from, the first host write that
    changes a value makes a reread due, told once the run of the host's writes is over (never as
    a write's own call returns, which would clobber the writes still to come), and that reread is such a notice
    again. The run is over when the host makes a call on that thread that is not a write (it
    reads its state or a value), or when its run loop, while an editor lends it, runs after the
    run of calls: either way on the host's own thread, never from another thread, which a host
    may take later than it reads its values. A program's notice that comes after the writes
    answers for them. This is an order, not a time: however long the host holds its writes, the
    first one handed over after the reread brings the next, and a run of writes costs a reread.
    A host told after its calls (Ardour) has no such cache and is never asked to reread.
*/
class HostNotices : public std::enable_shared_from_this<HostNotices>
{
public:
    using Handler = Steinberg::Vst::IComponentHandler;
    using ThreadId = juce::Thread::ThreadID;
    // Told to the processor once the host has been handed a new latency.
    using LatencyReached = void (*)(juce::AudioProcessor*, int latencySamples);

    static constexpr Steinberg::int32 kMarkDirty = 1 << 16;
    // Marks a "values changed" notice that only has the host read its own writes back.
    static constexpr Steinberg::int32 kReread = 1 << 17;

    // The ways onto threads that may call the host outside its calls. The VST3 client gives its
    // run loop and message thread; by default requests go to the notice thread.
    class Delivery
    {
    public:
        virtual ~Delivery() = default;
        // An editor has lent the host's run loop: what is posted to it runs on the host's thread.
        virtual bool hostLoopLent() { return false; }
        virtual void postToHostLoop(std::function<void()> task) { task(); }
        // This is the plug-in's own message thread, which never calls the host.
        virtual bool onPluginMessageThread() { return false; }
        virtual void postToNoticeThread(std::shared_ptr<HostNotices> notices);
    };

    // Where each call into the handler has come to: a test holds the calling thread at each.
    enum class CallPoint
    {
        handlerTaken,   // the handler and the call's reference taken, the notices' lock let go
        beforeHostCall, // just before restartComponent or setDirty
        afterHostCall,  // returned from the host, before giving back the reference
        callDone        // reference given back (if the host counts them)
    };

    explicit HostNotices(std::unique_ptr<Delivery> deliveryIn = nullptr);
    ~HostNotices() { setHandler(nullptr); }
    HostNotices(const HostNotices&) = delete;
    HostNotices& operator=(const HostNotices&) = delete;

    // The host's handler from now on (none: the host let go). Returns at once: no call of ours
    // reaches the previous handler after this, and none in the host's hands is waited for.
    void setHandler(Handler* handler);

    void setProcessor(juce::AudioProcessor* p, LatencyReached reached);

    // Whether the host hears of requests made within its calls as the call returns (false for a
    // host that holds a lock around its calls which its restartComponent takes: Ardour).
    void setToldWithinHostCalls(bool within) noexcept { toldWithinHostCalls = within; }

    // A call of the host's into the plug-in begins and ends on this thread (notices: those of the
    // controller called, none while it has none). offlineBlock: an offline process call, whose
    // settled latency is told as it returns. Counted per thread, so the call that ends last tells.
    static void hostCallBegins(HostNotices* notices, bool offlineBlock = false) noexcept;
    static void hostCallEnds(HostNotices* notices, bool offlineBlock = false);

    // A call of the host's is on this thread's stack.
    static bool inHostCallOnThisThread() noexcept;
    // ... and it is not a block: the host reads the values once it returns.
    static bool hostReadsValuesAfterCallOnThisThread() noexcept;

    // The plug-in asks the host for flags (kMarkDirty and restart flags), on any thread.
    void request(Steinberg::int32 flags);

    // The host wrote a value within its call on this thread (changed: the plug-in's value moved;
    // program: the write picks a program, whose own notice follows).
    void hostWroteValue(bool changed, bool program);

    // Hands the host what is held for outside its calls, if no call of the host's is in progress
    // (the notice thread and the host's run loop call this; onHostsThread: the latter).
    void tellOutsideHostCalls(bool onHostsThread = false);

    // True on the thread that hands the host a latency notice, while it does.
    bool isTellingLatencyOnThisThread() const noexcept
    {
        return latencyNoticeThread.load() == juce::Thread::getCurrentThreadId();
    }

    // Ardour answers IHostApplication::getName with its program name: "Ardour", or for the
    // builds of its code sold as Mixbus a name starting with "Mixbus" ("Mixbus", "Mixbus32C",
    // "MixbusVBM"), at most followed by a version ("Ardour8", "MixbusVBM-10"). It holds a lock
    // around its calls into the plug-in that its restartComponent takes. Any other host whose
    // name merely contains these words is any other host.
    static bool isArdourProgramName(const juce::String& name);

    // Test seam: called on the calling thread at each point of a call into the handler.
    std::function<void(CallPoint)> atCallPoint;

private:
    template <typename Call> bool callHandler(Call&& call);
    void tell(Steinberg::int32 flags);
    void handOver();
    void hold(Steinberg::int32 flags, ThreadId withinCallOn);
    void outermostCallEnds(bool offlineBlock);
    Steinberg::int32 takeForCallOnLocked(ThreadId thread);
    void reached(CallPoint point)
    {
        if (atCallPoint)
            atCallPoint(point);
    }

    // Requests made within the host's calls, kept apart by the thread of the call: more than a
    // few threads (the host's own, a view polling values, a render) never call at once.
    struct HeldWithinCall
    {
        ThreadId thread = nullptr;
        Steinberg::int32 flags = 0;
    };

    const std::unique_ptr<Delivery> delivery;

    // Calls of the host's into the plug-in in progress, on any thread.
    std::atomic<int> hostCallsInProgress{ 0 };
    std::atomic<bool> toldWithinHostCalls{ true };
    // A hand-over waits in the host's run loop.
    std::atomic<bool> postedToHostLoop{ false };

    // Held only to read or swap these (and to take a reference on the handler), never across a
    // call into the host.
    std::mutex lock;
    Handler* heldHandler = nullptr;
    juce::AudioProcessor* processor = nullptr;
    LatencyReached latencyReached = nullptr;
    Steinberg::int32 flags = 0;
    std::array<HeldWithinCall, 8> heldWithinCalls{};
    // The host reread its values on our notice; its next changed write makes a reread due.
    bool rereadArmed = false;
    // A reread is due once the run of the host's writes on rereadDueOn is over.
    bool rereadDue = false;
    ThreadId rereadDueOn = nullptr;

    // The thread that hands the host a latency notice, while it does.
    std::atomic<ThreadId> latencyNoticeThread{ nullptr };
};
} // namespace orv
