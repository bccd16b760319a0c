/*
 * Binds REAPER's extension functions into one process-wide table and wraps one host-application
 * interface per processor, holding its own reference to it. The first binding made from a host
 * context fills the table once, under a mutex, using that binding's getApi. bindFromHostContext
 * queries the interface, builds the binding and fills the table if nothing filled it yet. It hands
 * the binding back only when GetCursorPosition was found. resetForTesting empties the table and
 * clears the flag under the same mutex.
 */
#include "processor/ReaperExtensions.h"

#include <atomic>
#include <mutex>

namespace orv
{
const Steinberg::TUID kReaperHostApplicationIid = INLINE_UID(0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C);

namespace
{
ReaperApi reaperApi;
// Set only after performInit returns, under bindMutex; isBound reads it without taking the lock.
std::atomic<bool> reaperBound{ false };
std::mutex bindMutex; // two instances created at once on different threads fill the table once

template <typename Function>
void bindEntry(Function& entry, const std::function<void*(const char*)>& lookup, const char* name)
{
    // A name the host does not know yields null, so the entry stays null.
    entry = reinterpret_cast<Function>(lookup(name));
}
} // namespace

ReaperExtensions::ReaperExtensions(IReaperHostApplication* app) : hostApplication(app)
{
    if (hostApplication != nullptr)
        hostApplication->addRef();
}

ReaperExtensions::~ReaperExtensions()
{
    if (hostApplication != nullptr)
        hostApplication->release();
}

void* ReaperExtensions::getApi(const char* functionName) const
{
    return hostApplication != nullptr ? hostApplication->getReaperApi(functionName) : nullptr;
}

void* ReaperExtensions::getParent(Steinberg::uint32 selector) const
{
    return hostApplication != nullptr ? hostApplication->getReaperParent(selector) : nullptr;
}

ReaperApi& ReaperExtensions::api() { return reaperApi; }

bool ReaperExtensions::isBound() { return reaperBound.load(); }

void ReaperExtensions::performInit(const std::function<void*(const char*)>& lookup)
{
    // An empty lookup leaves every entry as it was.
    if (! lookup)
        return;
    bindEntry(reaperApi.GetCursorPosition, lookup, "GetCursorPosition");
    bindEntry(reaperApi.Audio_IsRunning, lookup, "Audio_IsRunning");
    bindEntry(reaperApi.OnPlayButton, lookup, "OnPlayButton");
    bindEntry(reaperApi.OnStopButton, lookup, "OnStopButton");
    bindEntry(reaperApi.CSurf_OnRecord, lookup, "CSurf_OnRecord");
    bindEntry(reaperApi.CSurf_OnStop, lookup, "CSurf_OnStop");
    bindEntry(reaperApi.CSurf_GoStart, lookup, "CSurf_GoStart");
    bindEntry(reaperApi.SetEditCurPos, lookup, "SetEditCurPos");
    bindEntry(reaperApi.GetTakeName, lookup, "GetTakeName");
    bindEntry(reaperApi.GetSetMediaTrackInfo_String, lookup, "GetSetMediaTrackInfo_String");
}

void ReaperExtensions::resetForTesting()
{
    std::lock_guard<std::mutex> guard(bindMutex);
    reaperApi = ReaperApi();
    reaperBound = false;
}

ReaperExtensions* ReaperExtensions::bindFromHostContext(Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return nullptr;
    void* object = nullptr;
    if (hostContext->queryInterface(kReaperHostApplicationIid, &object) != Steinberg::kResultOk || object == nullptr)
        return nullptr;

    auto* app = static_cast<IReaperHostApplication*>(object);
    auto* binding = new ReaperExtensions(app);
    app->release(); // queryInterface's reference; the binding holds its own

    {
        std::lock_guard<std::mutex> guard(bindMutex);
        if (! reaperBound.load())
        {
            performInit([binding](const char* name) { return binding->getApi(name); });
            // The flag is set even when the host knew none of the names. A later binding then
            // never retries the lookup, and each one fails the GetCursorPosition test below.
            reaperBound = true;
        }
    }

    if (reaperApi.GetCursorPosition == nullptr)
    {
        delete binding;
        return nullptr;
    }
    return binding;
}
} // namespace orv
