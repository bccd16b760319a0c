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
    - Calls nested on one thread (a host whose restartComponent writes a program that makes
      another notice within that write) and calls on any number of threads are each counted on
      their own stack: no table a host's nesting could fill, and no call waits for another.
    - The limit, which no order the plug-in can see moves: letting go waits for a notice the host
      holds on another thread for as long as the host holds it there, and a host that holds it
      there until the thread letting go moves waits for itself, forever. Two patterns do:
      (a) a restartComponent taken off the host's UI thread that hands its work to that thread
      and waits for it, while the host lets go on that UI thread (a UI thread the host waits for
      is a lock); (b) a host that holds around its teardown a lock its restartComponent takes.
      Not waiting would let the host free the handler and the controller while the notice is
      still inside its restartComponent, which then reads both once the host lets it go on: the
      crash the wait is there to end, for hosts that count references as much as for those that
      count none. Ardour 7.3 and the framework's hosting do neither; every request made within a
      call of the host's is told on the host's own thread, and outside them through its run loop
      while an editor lends one, so only requests with no such way reach the host from the
      notice thread.
    - No host code (addRef, release, queryInterface) runs under a lock of ours.
    - A host that counts references gets our call's reference back once the call has returned;
      one that counts none (addRef answers 1) gets no release. A host that answers a constant
      above 1 and counts nothing is released once too, meaning nothing to it.

    Values a caching host reads back: a host that caches its writes and hands them to the
    plug-in later (the framework's hosting writes from any thread into its copy, and hands the
    values over on its message thread at its next frame, or later when that thread is busy) may
    reread every value on a "values changed" notice between the two: its copy then takes the
    plug-in's older value, and the write it hands over afterwards changes the plug-in but not
    that copy. So after each such notice of the plug-in's own (a program, a restore's values),
    once the host has returned from it, the first host write that moves a value from what the
    host read of it makes one reread due (a write of the value the host read leaves its copy
    right whenever it was cached), told once the run of the host's writes is over (never as a
    write's own call returns, which would clobber the writes still to come): within the next
    call of the host's on the thread that wrote which is not a write (it reads its state or a
    value), through its run loop while an editor lends it, which runs after the run of calls,
    and otherwise (no window open, the usual case while a host automates) once no call of the
    host's is in progress, from the notice thread: the framework's hosting takes that onto its
    message thread after the hand-over under way, so it rereads the writes that notice's reread
    overwrote. A notice of the plug-in's own that comes after the writes answers for them. A host
    told after its calls (Ardour) has no such cache and is never asked to reread.

    Any reread clobbers the writes the host cached before it ran and hands over after it, so
    that reread answers for the notice's and leaves its own. Whether it makes another due turns on
    whether the host processes:
    - A host that has processed no block since it last set the plug-in active or inactive (a
      validator, a host automating with no audio running): the same rule after our reread, so
      each run of writes that moves a value from what the host read makes one more due, and the
      copy ends as the host's last writes once it stops writing. The cost, while it writes: about
      one reread a run of writes (a frame of the host's), each telling its lanes and controls the
      older values of the writes it overwrote until the next one.
    - A host that processes: the framework's hosting keeps its pending "send" mark on each value
      a reread overwrote, so its next block hands the processor the older value as the host's own
      change: what plays, and what a saved project holds, is then not the host's last write.
      Each reread more would do that to more values than it mends, so a notice costs one reread.
      What it leaves: a write the host caches between its hand-over and that one reread, and
      never writes again, stays older in the host's copy, or, where the block handed the older
      value back, plays older (left to the host: no call the interface gives a plug-in reads or
      clears that mark, and a processor cannot tell such a block's value from a host's own
      automation, which other hosts send it ahead of their controller's copy). What plays and
      what a project saves come before what the host's copy shows; no order the plug-in can see
      tells when a host's cache is empty.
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
    // program: the write picks a program, whose own notice follows). index and value: which
    // value and what it is now, where the caller knows them (-1: unknown).
    void hostWroteValue(bool changed, bool program, int index = -1, double value = 0.0);

    // The host read a value, on its thread (what a reread takes into its copy).
    void hostReadValue(int index, double value) noexcept;

    // The host processed a block (the audio thread: it only marks it), or set the plug-in active
    // or inactive.
    void blockProcessed() noexcept
    {
        if (! blockSinceActivation.load(std::memory_order_relaxed))
            blockSinceActivation.store(true, std::memory_order_relaxed);
    }
    void activated() noexcept { blockSinceActivation.store(false); }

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
    // Called on the host's thread as its outermost call ends, just before that call stops
    // counting and takes what it is to tell.
    std::function<void()> asOutermostCallEnds;

private:
    template <typename Call> bool callHandler(Call&& call);
    void tell(Steinberg::int32 flags);
    void handOver();
    void postToNoticeThread();
    void hold(Steinberg::int32 flags, ThreadId withinCallOn);
    void outermostCallEnds(bool offlineBlock);
    Steinberg::int32 takeForCallOnLocked(ThreadId thread);
    void reached(CallPoint point)
    {
        if (atCallPoint)
            atCallPoint(point);
    }

    // A call of ours in the host's hands: its handler and the thread it runs on, kept on the
    // calling thread's stack and linked to the others in the host's hands.
    struct CallInHost
    {
        Handler* handler = nullptr;
        ThreadId thread = nullptr;
        CallInHost* next = nullptr;
    };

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
    // A hand-over waits on the notice thread.
    std::atomic<bool> postedToNoticeThread{ false };

    // Held only to read or swap these, never across a call into the host's code (addRef and
    // release too).
    std::mutex lock;
    std::condition_variable callReturned;
    Handler* heldHandler = nullptr;
    CallInHost* callsInHost = nullptr;
    juce::AudioProcessor* processor = nullptr;
    LatencyReached latencyReached = nullptr;
    Steinberg::int32 flags = 0;
    std::array<HeldWithinCall, 8> heldWithinCalls{};
    // The host reread its values on a notice: its next write of a value other than it read makes
    // the reread that answers for it due. After a reread of ours, only while the host has
    // processed no block since it last set the plug-in active or inactive.
    bool rereadArmed = false;
    bool armedByOwnNotice = false;
    std::atomic<bool> blockSinceActivation{ false };
    // What the host last read of each value (its copy after a reread); NaN: never read, or past
    // the values kept.
    static constexpr int kReadValuesKept = 256;
    std::array<std::atomic<double>, kReadValuesKept> readValues;
    // A reread is due once the run of the host's writes on rereadDueOn is over.
    bool rereadDue = false;
    ThreadId rereadDueOn = nullptr;

    // The thread that hands the host a latency notice, while it does.
    std::atomic<ThreadId> latencyNoticeThread{ nullptr };
};
} // namespace orv
