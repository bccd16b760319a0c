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

    How a notice reaches the handler, and what letting go of it waits for. The interface asks for
    restartComponent on the host's UI thread, so a host need not guard its teardown against its
    own restartComponent: where a notice still crosses threads (the notice thread), letting go
    waits for it, as a call on the host's own thread would have ended before the host could let
    go. What the two hosts we load in do, read in their own sources:
    - Ardour 7.3's handler counts no references (addRef and release answer 1); its host context
      lends no run loop, its handler one only once the plug-in's window has been made. Its
      restartComponent takes the instance's own lock (not on its process thread), which it holds
      around loading a preset and, as a try-lock, around each block, never while it lets go: its
      teardown lets go (setComponentHandler(nullptr)), terminates and releases the controller in
      a row. "Values changed" reads every value back from the controller.
    - The framework's hosting counts references and lends a run loop only to an open editor (its
      window's frame); its restartComponent takes no lock: on its message thread it reads every
      value back at once, from another thread it posts that onto its message thread. It lets go
      on its message thread, then terminates and releases.
    So, for both kinds of host:
    - Every call into the handler finds it under `lock` and is counted, under that same lock, as in
      the host's hands until it has come out (its reference given back). The host lets go
      (setHandler with none or another, the controller's terminate or destruction) by swapping
      the handler under that lock, so a notice either was counted before or finds no handler and
      is dropped; and letting go returns only once no call so counted on another thread is left.
      A notice held anywhere (before its addRef, inside the host, before its release) holds
      letting go until it has come out; none reaches the handler, nor host code anything of the
      controller, once letting go has returned, whether the host counts references or not.
    - The wait is the host's own call's work, never a timer: the call waits at most for what the
      host's restartComponent waits for. Letting go on the thread of our own notice (the host
      letting go from within its restartComponent) does not wait for that notice.
    - The limit: a host that takes restartComponent from another thread and holds, while it lets
      go, a lock its restartComponent takes waits for itself. Neither host above does; every
      request made within a call of the host's is told on the host's own thread, and outside them
      through its run loop while an editor lends one, so only requests with no such way reach the
      host from the notice thread.
    - No host code (addRef, release, queryInterface) runs under a lock of ours.
    - A host that counts references gets our call's reference back once the call has returned;
      one that counts none (addRef answers 1) gets no release. A host that answers a constant
      above 1 and counts nothing is released once too, meaning nothing to it.

    Values a caching host reads back: a host that caches its writes and hands them to the
    plug-in later (the framework's hosting writes from any thread into its copy, and hands the
    values over on its message thread at its next frame, or later when that thread is busy) may
    reread every value on a "values changed" notice between the two: its copy then takes the
    plug-in's older value, and the write it hands over afterwards changes the plug-in but not
    that copy. So after every such notice the host returned from, the first host write that
    changes a value makes a reread due, told once the run of the host's writes is over (never as
    a write's own call returns, which would clobber the writes still to come), and that reread
    is such a notice again. The run is over when the host makes a call on that thread that is
    not a write (it reads its state or a value: told within it), when its run loop, while an
    editor lends it, runs after the run of calls, and otherwise (no window open, the usual case
    while a host automates) once no call of the host's is in progress, from the notice thread:
    the framework's hosting takes that onto its message thread after the work it is doing, so it
    rereads after the writes it was handing over. A program's notice that comes after the writes
    answers for them. This is an order, not a time: however long the host holds its writes, the
    first one handed over after the reread brings the next, and a run of writes costs a reread.
    A host told after its calls (Ardour) has no such cache and is never asked to reread.

    Why the rereads go on while a host's automation changes values, once a notice made one due:
    a reread clobbers exactly the writes the host cached before it ran and hands over after it,
    and when the host cached a write (on any thread, into its own copy) and when its message
    thread ran the reread are orders inside the host that no call of its into the plug-in shows.
    The first run handed over after a reread may therefore hold clobbered writes whatever the
    plug-in saw before it (the reread's own reads included), and a run that changes a value
    makes the next reread due. Holding back that reread on any order the plug-in can see (only
    writes handed over before the reread was told, only the first run after the reread's reads)
    leaves the host's copy stale for good whenever the clobbered write was the last one written
    to that value, which is the fault the reread is there to mend. So the cost is one reread a
    run of changed writes (at most a host frame's worth), ending once the host's writes stop
    changing values or a notice answers for them; a host that makes no notice due (no program,
    no values changed by the plug-in) is never asked to reread.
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
        handlerTaken,       // the handler found and the call counted, the notices' lock let go
        beforeHostCall,     // the call's reference taken, just before restartComponent or setDirty
        afterHostCall,      // returned from the host, before giving back the reference
        referenceGivenBack, // reference given back (if the host counts them), still counted
        callDone            // no longer counted: letting go waits for it no more
    };

    explicit HostNotices(std::unique_ptr<Delivery> deliveryIn = nullptr);
    ~HostNotices() { setHandler(nullptr); }
    HostNotices(const HostNotices&) = delete;
    HostNotices& operator=(const HostNotices&) = delete;

    // The host's handler from now on (none: the host let go). Returns once no call of ours on
    // another thread is in the previous handler; none reaches it after this.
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
    // (the notice thread and the host's run loop call this).
    void tellOutsideHostCalls();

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

    // Test seams: called on the calling thread at each point of a call into the handler, and as
    // letting go is about to wait for a call in the host's hands (outside the notices' lock).
    std::function<void(CallPoint)> atCallPoint;
    std::function<void()> whileLettingGoWaits;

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

    // A call of ours in the host's hands: its handler and the thread it runs on.
    struct CallInHost
    {
        Handler* handler = nullptr;
        ThreadId thread = nullptr;
    };
    CallInHost* freeCallEntry();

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

    // Held only to read or swap these, never across a call into the host's code (addRef and
    // release too).
    std::mutex lock;
    std::condition_variable callReturned;
    Handler* heldHandler = nullptr;
    std::array<CallInHost, 8> callsInHost{};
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
