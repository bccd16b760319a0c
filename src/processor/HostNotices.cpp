#include "processor/HostNotices.h"

#include "processor/RestartNoticeThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace orv
{
using Steinberg::int32;

HostNotices::HostNotices(std::unique_ptr<Delivery> deliveryIn)
    : delivery(deliveryIn != nullptr ? std::move(deliveryIn) : std::make_unique<Delivery>())
{
    for (auto& read : readValues)
        read.store(std::numeric_limits<double>::quiet_NaN());
}

void HostNotices::Delivery::postToNoticeThread(std::shared_ptr<HostNotices> notices)
{
    RestartNoticeThread::post(std::move(notices));
}

void HostNotices::tell(int32 newFlags)
{
    if ((newFlags & kMarkDirty) != 0)
    {
        callHandler([](Handler& handler) {
            // By the interface's inline id: FUnknownPtr would need the SDK's id objects, which
            // only the VST3 client defines.
            void* found = nullptr;
            if (handler.queryInterface(Steinberg::Vst::IComponentHandler2_iid, &found) == Steinberg::kResultOk
                && found != nullptr)
            {
                auto* handler2 = static_cast<Steinberg::Vst::IComponentHandler2*>(found);
                handler2->setDirty(true);
                handler2->release();
            }
        });
    }

    const auto restartFlags = newFlags & ~(kMarkDirty | kReread);
    const auto latencyNotice = (restartFlags & Steinberg::Vst::kLatencyChanged) != 0;
    if (restartFlags != 0)
    {
        // A host may take a new latency up by re-activating the plug-in within this call, as the
        // VST3 documentation asks: the client keeps the plug-in prepared through that activation
        // (it asks isTellingLatencyOnThisThread).
        if (latencyNotice)
            latencyNoticeThread = juce::Thread::getCurrentThreadId();
        const auto told = callHandler([restartFlags](Handler& handler) { handler.restartComponent(restartFlags); });
        if (latencyNotice)
            latencyNoticeThread = nullptr;

        // The host has read every value: writes it hands over from now on may be missing from
        // its copy, and this notice answered for the writes before it. After a notice of the
        // plug-in's own the next write that moves a value from what the host read makes a
        // reread due; after a reread of ours, only for a host that has processed no block since
        // it activated the plug-in (see HostNotices.h).
        if (told && (restartFlags & Steinberg::Vst::kParamValuesChanged) != 0 && toldWithinHostCalls.load())
        {
            const std::lock_guard<std::mutex> hold{ lock };
            rereadArmed = true;
            armedByOwnNotice = (newFlags & kReread) == 0;
            rereadDue = false;
        }
    }

    // From now on the host compensates the new latency (or reads it when it next asks).
    if (latencyNotice)
    {
        const std::lock_guard<std::mutex> hold{ lock };
        if (processor != nullptr && latencyReached != nullptr)
            latencyReached(processor, processor->getLatencySamples());
    }
}

void HostNotices::setHandler(Handler* handler)
{
    // The host's own code (addRef, release) never runs under our lock: a host whose addRef took a
    // lock it holds while it lets go would wait for us as we wait for it.
    if (handler != nullptr)
        handler->addRef();

    const auto thisThread = juce::Thread::getCurrentThreadId();
    Handler* previous = nullptr;
    {
        std::unique_lock<std::mutex> guard{ lock };
        previous = std::exchange(heldHandler, handler);
        if (handler == nullptr)
        {
            flags = 0;
            heldWithinCalls.fill({});
            rereadArmed = false;
            rereadDue = false;
            for (auto& read : readValues)
                read.store(std::numeric_limits<double>::quiet_NaN());
        }

        // A call of ours on another thread that found the previous handler is waited for until it
        // has come out of the host (its own work bounds the wait); one on this thread is the host
        // letting go from within our own notice, and is not.
        const auto callIntoPrevious = [&] {
            if (previous == nullptr || previous == handler)
                return false;
            for (auto* c = callsInHost; c != nullptr; c = c->next)
                if (c->handler == previous && c->thread != thisThread)
                    return true;
            return false;
        };
        if (callIntoPrevious())
        {
            if (whileLettingGoWaits)
            {
                guard.unlock();
                whileLettingGoWaits();
                guard.lock();
            }
            callReturned.wait(guard, [&] { return ! callIntoPrevious(); });
        }
    }

    if (previous != nullptr)
        previous->release();
}

void HostNotices::setProcessor(juce::AudioProcessor* p, LatencyReached reached)
{
    const std::lock_guard<std::mutex> hold{ lock };
    processor = p;
    latencyReached = reached;
}

void HostNotices::hold(int32 newFlags, ThreadId withinCallOn)
{
    const std::lock_guard<std::mutex> guard{ lock };

    if (withinCallOn != nullptr)
    {
        for (auto& held : heldWithinCalls)
        {
            if (held.thread == withinCallOn)
            {
                held.flags |= newFlags;
                return;
            }
        }
        for (auto& held : heldWithinCalls)
        {
            if (held.thread == nullptr)
            {
                held = { withinCallOn, newFlags };
                return;
            }
        }
    }

    // Made outside the host's calls (or on more threads at once than are kept apart): told by the
    // next call of the host's to return, or handed over when none is in progress.
    flags |= newFlags;
}

/*  Touched on the audio thread too (a latency it settles). A plug-in loaded with dlopen gets
    general-dynamic thread-locals, whose block glibc allocates on a thread's first touch: the
    initial-exec model puts them in the static TLS block every thread already has. That block has
    only a small surplus for dlopen'ed libraries, so these stay a few bytes.
*/
#define ORV_STATIC_TLS __attribute__((tls_model("initial-exec")))

namespace
{
thread_local int hostCallDepth ORV_STATIC_TLS = 0;
thread_local bool inOfflineBlock ORV_STATIC_TLS = false;
// The host's call on this thread wrote a value.
thread_local bool wroteValue ORV_STATIC_TLS = false;
} // namespace

void HostNotices::hostCallBegins(HostNotices* notices, bool offlineBlock) noexcept
{
    ++hostCallDepth;
    if (offlineBlock)
        inOfflineBlock = true;
    if (notices != nullptr)
        ++notices->hostCallsInProgress;
}

void HostNotices::hostCallEnds(HostNotices* notices, bool offlineBlock)
{
    const auto outermost = --hostCallDepth == 0;
    if (offlineBlock)
        inOfflineBlock = false;
    if (notices == nullptr)
        return;
    if (outermost)
        notices->outermostCallEnds(offlineBlock);
    else
        --notices->hostCallsInProgress;
}

bool HostNotices::inHostCallOnThisThread() noexcept { return hostCallDepth > 0; }

bool HostNotices::hostReadsValuesAfterCallOnThisThread() noexcept { return hostCallDepth > 0 && ! inOfflineBlock; }

void HostNotices::request(int32 newFlags)
{
    if (newFlags == 0)
        return;

    // Within a call of the host's on this thread: told as the outermost one returns. Outside any:
    // handed over at once.
    const auto withinHostCall = inHostCallOnThisThread();
    hold(newFlags, withinHostCall ? juce::Thread::getCurrentThreadId() : nullptr);
    if (! withinHostCall)
        handOver();
}

void HostNotices::hostWroteValue(bool changed, bool program, int index, double value)
{
    wroteValue = true;
    // A write that moved nothing leaves the host's copy right whenever it reread, and so does one
    // of the value the host last read; a program's own notice follows its write.
    if (! changed || program || ! toldWithinHostCalls.load())
        return;
    if (index >= 0 && index < kReadValuesKept && readValues[(size_t) index].load() == value)
        return;

    const std::lock_guard<std::mutex> guard{ lock };
    if (! rereadArmed)
        return;
    // A host that processes may have its next block hand the processor the value a reread read
    // as the host's own change (the framework's hosting keeps its "send" mark on a value a
    // reread overwrote): each reread more would do so to more values than it mends, so for a host
    // that has processed a block since it activated the plug-in, a notice costs one reread.
    if (! armedByOwnNotice && blockSinceActivation.load())
        return;
    rereadArmed = false;
    rereadDue = true;
    rereadDueOn = juce::Thread::getCurrentThreadId();
}

void HostNotices::hostReadValue(int index, double value) noexcept
{
    if (index >= 0 && index < kReadValuesKept && toldWithinHostCalls.load())
        readValues[(size_t) index].store(value);
}

void HostNotices::outermostCallEnds(bool offlineBlock)
{
    const auto thread = juce::Thread::getCurrentThreadId();
    const auto wasAWrite = std::exchange(wroteValue, false);

    // An offline block's latency, told as its call returns: a render reads the latency after
    // each block, so it compensates the very block whose delay changed.
    if (offlineBlock)
    {
        int32 latency = 0;
        {
            const std::lock_guard<std::mutex> guard{ lock };
            latency = flags & Steinberg::Vst::kLatencyChanged;
            flags &= ~Steinberg::Vst::kLatencyChanged;
            for (auto& held : heldWithinCalls)
            {
                if (held.thread == thread)
                {
                    latency |= held.flags & Steinberg::Vst::kLatencyChanged;
                    held.flags &= ~Steinberg::Vst::kLatencyChanged;
                }
            }
        }
        if (latency != 0)
            tell(Steinberg::Vst::kLatencyChanged);
    }

    if (! toldWithinHostCalls.load())
    {
        --hostCallsInProgress;
        handOver();
        return;
    }

    // No longer counted, and what the call is to tell taken, in one step: a hand-over that finds
    // no call in progress cannot take a request held for this call and tell it off the host's
    // thread.
    int32 toTell = 0;
    if (asOutermostCallEnds)
        asOutermostCallEnds();
    {
        const std::lock_guard<std::mutex> guard{ lock };
        --hostCallsInProgress;
        toTell = takeForCallOnLocked(thread);
    }
    while (toTell != 0)
    {
        tell(toTell);
        const std::lock_guard<std::mutex> guard{ lock };
        toTell = takeForCallOnLocked(thread);
    }
    // A reread waits until the run of the host's writes is over: told within the next call of
    // the host's on the thread that wrote which is not a write (the host reading its state or
    // values, a frame later with its writes handed over), through the host's loop, which runs
    // after the run of calls, while one is lent, and otherwise from the notice thread once no
    // call of the host's is in progress (a host with no window open lends no loop and, while it
    // only automates, makes no other call; one that takes the notice from another thread runs
    // it on its own thread after the work it is doing).
    bool dueNow = false, dueAfter = false;
    {
        const std::lock_guard<std::mutex> guard{ lock };
        if (rereadDue && ! wasAWrite && rereadDueOn == thread)
            dueNow = std::exchange(rereadDue, false);
        else
            dueAfter = rereadDue;
    }
    if (dueNow)
        tell(Steinberg::Vst::kParamValuesChanged | kReread);
    else if (dueAfter)
        handOver();
}

// One hand-over waits on the notice thread at most: it takes whatever is held when it runs, so
// the requests and writes that come meanwhile are carried by it.
void HostNotices::postToNoticeThread()
{
    if (! postedToNoticeThread.exchange(true))
        delivery->postToNoticeThread(shared_from_this());
}

void HostNotices::tellOutsideHostCalls()
{
    // Cleared before anything is taken: what is held after this point is carried by another
    // hand-over.
    postedToNoticeThread = false;
    int32 taken = 0;
    {
        const std::lock_guard<std::mutex> guard{ lock };
        if (hostCallsInProgress.load() != 0)
            return;
        taken = std::exchange(flags, 0);
        for (auto& held : heldWithinCalls)
            taken |= std::exchange(held, {}).flags;
        // On the host's thread, or from the notice thread, which the host's calls have left. A
        // notice of the plug-in's own that goes with it answers for it.
        if (std::exchange(rereadDue, false) && (taken & Steinberg::Vst::kParamValuesChanged) == 0)
            taken |= Steinberg::Vst::kParamValuesChanged | kReread;
    }
    if (taken != 0)
        tell(taken);
}

/*  Hands held requests to the host outside its calls: on the host's own thread through its run
    loop while an editor has lent it, from the notice thread otherwise (the plug-in's own message
    thread never calls the host). While a call of the host's is in progress its end brings them.
    Only these shared notices are read, never the controller, which the host may be letting go of.
*/
void HostNotices::handOver()
{
    if (hostCallsInProgress.load() != 0)
        return;

    if (! delivery->hostLoopLent())
    {
        postToNoticeThread();
        return;
    }

    if (postedToHostLoop.exchange(true))
        return;

    delivery->postToHostLoop([notices = shared_from_this()] {
        notices->postedToHostLoop = false;
        // The editor closed meanwhile: this is the plug-in's own message thread.
        if (notices->delivery->onPluginMessageThread())
            notices->postToNoticeThread();
        else
            notices->tellOutsideHostCalls();
    });
}

bool HostNotices::isArdourProgramName(const juce::String& name)
{
    for (const auto* product : { "Ardour", "Mixbus" })
    {
        if (! name.startsWithIgnoreCase(product))
            continue;

        auto rest = name.substring(juce::String(product).length());
        if (juce::String(product) == "Mixbus")
            for (const auto* edition : { "32C", "VBM" })
                if (rest.startsWithIgnoreCase(edition))
                    rest = rest.substring(juce::String(edition).length());
        if (rest.startsWithChar('-') || rest.startsWithChar(' '))
            rest = rest.substring(1);
        if (rest.isEmpty())
            return true;
        return rest.containsOnly("0123456789.") && juce::CharacterFunctions::isDigit(rest[0]);
    }
    return false;
}

// Makes one call into the handler held at this moment, if the host still holds one out, and says
// whether it did.
template <typename Call> bool HostNotices::callHandler(Call&& call)
{
    Handler* handler = nullptr;
    // Kept on this call's own stack, so calls nested on one thread (a host whose restartComponent
    // makes another notice within it) and on any number of threads are counted without a bound
    // and never wait for one another.
    CallInHost entry;
    {
        // Counted as in the host's hands under the same lock scope that found the handler: the
        // host lets go under this lock and then waits for every call so counted, so it cannot
        // free the handler (or the controller its code may read) between our finding it and our
        // call's return.
        const std::lock_guard<std::mutex> guard{ lock };
        handler = heldHandler;
        if (handler == nullptr)
            return false;
        entry = { handler, juce::Thread::getCurrentThreadId(), callsInHost };
        callsInHost = &entry;
    }

    reached(CallPoint::handlerTaken);
    // A host that counts references keeps its handler for our own reference until we give it
    // back; one that counts none (addRef answers 1) gets no release, its answer meaning nothing.
    const bool keptAlive = handler->addRef() > 1;
    reached(CallPoint::beforeHostCall);
    call(*handler);
    reached(CallPoint::afterHostCall);
    if (keptAlive)
        handler->release();
    reached(CallPoint::referenceGivenBack);

    {
        const std::lock_guard<std::mutex> guard{ lock };
        for (auto** link = &callsInHost; *link != nullptr; link = &(*link)->next)
        {
            if (*link == &entry)
            {
                *link = entry.next;
                break;
            }
        }
    }
    callReturned.notify_all();
    reached(CallPoint::callDone);
    return true;
}

int32 HostNotices::takeForCallOnLocked(ThreadId thread)
{
    auto taken = std::exchange(flags, 0);
    for (auto& held : heldWithinCalls)
        if (held.thread == thread)
            taken |= std::exchange(held, {}).flags;
    return taken;
}
} // namespace orv
