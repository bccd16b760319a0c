#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace juce
{
class AudioProcessor;
}

namespace orv
{
/*  The restart requests of one VST3 controller on their way to the host's component handler
    (`restartComponent`, `setDirty`): the requests held, the handler, and whether a call of the
    host's into the plug-in is in progress. The controller holds it shared with whatever hands the
    requests to the host outside the host's calls (the notice thread, the host's run loop), which
    so never touches a controller the host may be destroying. The VST3 client only calls it.

    How a notice reaches the handler, and why letting go of the handler is safe:
    - Every call into the handler takes it anew under `lock`, then a reference of its own, and
      counts as in the host's hands until it returns. A notice that comes after the host let go
      (setHandler with none or another, or the controller's terminate), even one on its way
      before, finds no handler and is dropped.
    - A call already in the host's hands when the host lets go is waited for or not by whether
      the host counts references. COM asks addRef to answer the count after it; the rule trusts
      that answer and nothing else:
      - 2 or more (setHandler holds a reference too): the host counts them, and our call's own
        reference keeps the handler alive until the call has returned and released it, so
        letting go waits for nothing. Such a call may be blocked inside the host's
        restartComponent on a lock the host holds around letting go; waiting for it would hang
        host and plug-in for good.
      - 1 (the answer whatever happened, as Ardour's is): the host counts none and may free its
        handler as soon as it has let go, with our call still inside. Letting go waits until the
        calls on other threads into that handler have returned (a call on the thread that lets go
        is the host letting go from within our own notice, never waited for), but at most
        `lettingGoWaitMs`: a host that also holds, around letting go, a lock its restartComponent
        takes would otherwise wait for good. Past the bound the call is abandoned: letting go
        returns, and the call, whenever the host lets it return, touches the handler no more (its
        release would mean nothing to that host) and reads only these shared notices.
      A host that answers a constant above 1 and counts nothing is taken as counting: nothing
      waits for its notices, and its handler must outlive a notice in its hands, as a handler
      that counts would.
    - Such waits stay rare: within a host's call a request is told on the host's own thread as
      the call returns, and outside its calls through its run loop while it lends one. Only a
      host that hears after its calls (Ardour, which holds a lock around them that its
      restartComponent takes) or a request made outside any call while no run loop is lent
      reaches the host from the notice thread (RestartNoticeThread).
*/
class HostNotices
{
public:
    using Handler = Steinberg::Vst::IComponentHandler;
    using ThreadId = juce::Thread::ThreadID;
    // Told to the processor once the host has been handed a new latency.
    using LatencyReached = void (*)(juce::AudioProcessor*, int latencySamples);

    static constexpr Steinberg::int32 kMarkDirty = 1 << 16;
    // Marks a "values changed" notice that only has the host read its own writes back.
    static constexpr Steinberg::int32 kReread = 1 << 17;
    // How long letting go waits for a notice in the hands of a host that counts no references.
    static constexpr int kLettingGoWaitMs = 1000;

    explicit HostNotices(int lettingGoWaitMsIn = kLettingGoWaitMs) : lettingGoWaitMs(lettingGoWaitMsIn) {}
    ~HostNotices() { setHandler(nullptr); }
    HostNotices(const HostNotices&) = delete;
    HostNotices& operator=(const HostNotices&) = delete;

    // Hands the host the requests in flags: a dirty mark (kMarkDirty) and a restart request.
    void tell(Steinberg::int32 flags);

    // The host's handler from now on (none: the host let go). Returns once no call of ours is in
    // the previous handler, or may still be by the rule above.
    void setHandler(Handler* handler);

    void setProcessor(juce::AudioProcessor* p, LatencyReached reached);

    // Holds a request. withinCallOn: the thread whose call of the host's made it, if one did.
    void hold(Steinberg::int32 flags, ThreadId withinCallOn);

    // The host's outermost call on this thread returns. It is no longer counted and takes what it
    // is to tell in one step, so a hand-over that finds no call in progress cannot take a request
    // held for this call and tell it off the host's thread.
    Steinberg::int32 endCallOn(ThreadId thread);

    // What the host's call on this thread tells as it returns: what was requested within calls on
    // this thread and what was requested outside any call, never what a call on another thread
    // requested, which that call's end tells on its own thread.
    Steinberg::int32 takeForCallOn(ThreadId thread);

    // Of what the host's call on this thread is to tell, those in mask.
    Steinberg::int32 take(Steinberg::int32 mask, ThreadId thread);

    // Nothing while a call of the host's is in progress on any thread: its end hands them over.
    Steinberg::int32 takeOutsideHostCalls();

    /*  Whether a value the host writes now may be missing from its own copy of the values. A
        host that caches its writes and hands them to the plug-in later (the framework's hosting
        writes from any thread into its copy and hands the values over on its message thread a
        frame later) may reread every value on a "values changed" notice between the two: its
        copy then takes the plug-in's older value, and the write it hands over afterwards
        changes the plug-in but not that copy (a program chosen among a round of automated
        writes left values the host held that the plug-in no longer played). A write that
        changes a value within kRereadWindowMs of such a notice is followed by a reread (kReread
        with "values changed"), so the host reads its own writes back; the last write of the
        burst brings the last reread. Only a notice that moved values (a program) opens the
        window, not such a reread, so a host that automates on afterwards is not asked to reread
        at every write for good. A host that hears after its calls (Ardour) is told from another
        thread and has no such cache: it is left as it was.
    */
    bool hostMayHaveRereadBeforeThisWrite() const noexcept
    {
        const auto told = valuesNoticeToldAtMs.load();
        return toldWithinHostCalls.load() && told > 0.0
               && juce::Time::getMillisecondCounterHiRes() - told < kRereadWindowMs;
    }

    // A host hands over what it cached before a reread within a frame or two of its own; a
    // loaded machine's host, or a sanitizer's build, took more than half a second.
    static constexpr double kRereadWindowMs = 2000.0;

    // True on the thread that hands the host a latency notice, while it does.
    bool isTellingLatencyOnThisThread() const noexcept
    {
        return latencyNoticeThread.load() == juce::Thread::getCurrentThreadId();
    }

    // Calls of the host's into the plug-in in progress, on any thread.
    std::atomic<int> hostCallsInProgress{ 0 };

    // False for a host that holds a lock around its calls into the plug-in which its
    // restartComponent takes too: it hears of a request made within its call only after it.
    std::atomic<bool> toldWithinHostCalls{ true };

    // A hand-over waits in the host's run loop.
    std::atomic<bool> postedToHostLoop{ false };

    // Ardour answers IHostApplication::getName with its program name: "Ardour", or for the
    // builds of its code sold as Mixbus a name starting with "Mixbus" ("Mixbus", "Mixbus32C",
    // "MixbusVBM"), at most followed by a version ("Ardour8", "MixbusVBM-10"). It holds a lock
    // around its calls into the plug-in that its restartComponent takes. Any other host whose
    // name merely contains these words is any other host.
    static bool isArdourProgramName(const juce::String& name);

private:
    template <typename Call> void callHandler(Call&& call);

    struct CallInHost
    {
        Handler* handler = nullptr;
        ThreadId thread = nullptr;
        // The host counts references, so ours keeps its handler alive while the call runs.
        bool keptAlive = false;
    };

    // Requests made within the host's calls, kept apart by the thread of the call: more than a
    // few threads (the host's own, a view polling values, a render) never call at once.
    struct HeldWithinCall
    {
        ThreadId thread = nullptr;
        Steinberg::int32 flags = 0;
    };

    CallInHost* freeCallEntry();
    Steinberg::int32 takeForCallOnLocked(ThreadId thread);

    const int lettingGoWaitMs;

    // Held only to read or swap these, never across a call into the host.
    std::mutex lock;
    std::condition_variable callReturned;
    Handler* heldHandler = nullptr;
    std::array<CallInHost, 8> callsInHost{};
    juce::AudioProcessor* processor = nullptr;
    LatencyReached latencyReached = nullptr;
    Steinberg::int32 flags = 0;
    std::array<HeldWithinCall, 8> heldWithinCalls{};

    // The thread that hands the host a latency notice, while it does.
    std::atomic<ThreadId> latencyNoticeThread{ nullptr };

    // When the host last returned from a "values changed" notice (0: never).
    std::atomic<double> valuesNoticeToldAtMs{ 0.0 };
};
} // namespace orv
