#include "processor/HostNotices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orv
{
using Steinberg::int32;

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
        callHandler([restartFlags](Handler& handler) { handler.restartComponent(restartFlags); });
        if (latencyNotice)
            latencyNoticeThread = nullptr;
        if ((restartFlags & Steinberg::Vst::kParamValuesChanged) != 0 && (newFlags & kReread) == 0)
            valuesNoticeToldAtMs = juce::Time::getMillisecondCounterHiRes();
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
    if (handler != nullptr)
        handler->addRef();

    Handler* previous = nullptr;
    {
        std::unique_lock<std::mutex> hold{ lock };
        previous = std::exchange(heldHandler, handler);
        if (handler == nullptr)
        {
            flags = 0;
            heldWithinCalls.fill({});
        }

        // The same handler handed again is not let go of.
        const auto lettingGo = previous != nullptr && previous != handler;
        const auto thisThread = juce::Thread::getCurrentThreadId();
        callReturned.wait_for(hold, std::chrono::milliseconds(lettingGoWaitMs), [&] {
            return std::none_of(callsInHost.begin(), callsInHost.end(), [&](const CallInHost& call) {
                return lettingGo && call.handler == previous && call.thread != thisThread && ! call.keptAlive;
            });
        });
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

int32 HostNotices::endCallOn(ThreadId thread)
{
    const std::lock_guard<std::mutex> guard{ lock };
    --hostCallsInProgress;
    return takeForCallOnLocked(thread);
}

int32 HostNotices::takeForCallOn(ThreadId thread)
{
    const std::lock_guard<std::mutex> guard{ lock };
    return takeForCallOnLocked(thread);
}

int32 HostNotices::take(int32 mask, ThreadId thread)
{
    const std::lock_guard<std::mutex> guard{ lock };
    auto taken = flags & mask;
    flags &= ~mask;
    for (auto& held : heldWithinCalls)
    {
        if (held.thread == thread)
        {
            taken |= held.flags & mask;
            held.flags &= ~mask;
        }
    }
    return taken;
}

int32 HostNotices::takeOutsideHostCalls()
{
    const std::lock_guard<std::mutex> guard{ lock };
    if (hostCallsInProgress.load() != 0)
        return 0;
    auto taken = std::exchange(flags, 0);
    for (auto& held : heldWithinCalls)
        taken |= std::exchange(held, {}).flags;
    return taken;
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

// Makes one call into the handler held at this moment, if the host still holds one out.
template <typename Call> void HostNotices::callHandler(Call&& call)
{
    CallInHost* entry = nullptr;
    Handler* handler = nullptr;
    {
        std::unique_lock<std::mutex> guard{ lock };
        // More threads than the table holds never tell the host at once; one more waits here.
        callReturned.wait(guard, [this] { return heldHandler == nullptr || freeCallEntry() != nullptr; });
        handler = heldHandler;
        if (handler == nullptr)
            return;
        // Counted as not kept alive until the host has answered the addRef: a host letting go
        // meanwhile waits for this call.
        entry = freeCallEntry();
        *entry = { handler, juce::Thread::getCurrentThreadId(), false };
    }

    const auto keptAlive = handler->addRef() > 1;
    {
        const std::lock_guard<std::mutex> guard{ lock };
        entry->keptAlive = keptAlive;
    }
    callReturned.notify_all();

    call(*handler);

    {
        const std::lock_guard<std::mutex> guard{ lock };
        *entry = {};
    }
    callReturned.notify_all();

    // A call abandoned by a host that counts no references ends here too, touching nothing.
    if (keptAlive)
        handler->release();
}

HostNotices::CallInHost* HostNotices::freeCallEntry()
{
    for (auto& entry : callsInHost)
        if (entry.handler == nullptr)
            return &entry;
    return nullptr;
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
