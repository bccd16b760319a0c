#pragma once

#include <functional>

#include "processor/ReaperHostApplication.h"

namespace orv
{
// The functions of REAPER's extension API that this plug-in calls, bound by name once per
// process. An entry stays null when the host does not offer it; callers test each entry.
struct ReaperApi
{
    void* (*GetCursorPosition)() = nullptr; // only its presence is used: proof of a real REAPER
    int (*Audio_IsRunning)() = nullptr;
    void (*OnPlayButton)() = nullptr;
    void (*OnStopButton)() = nullptr;
    void (*CSurf_OnRecord)() = nullptr;
    void (*CSurf_OnStop)() = nullptr;
    void (*CSurf_GoStart)() = nullptr;
    void (*SetEditCurPos)(double time, bool moveView, bool seekPlay) = nullptr;
    const char* (*GetTakeName)(void* take) = nullptr;
    bool (*GetSetMediaTrackInfo_String)(void* track, const char* name, char* buffer, bool set) = nullptr;
};

// One processor's binding to REAPER through its VST3 host-application interface. The API table
// and the flag that tells it was filled are process-wide; each processor keeps its own binding
// object (it holds the interface that knows which track and take this instance sits on).
class ReaperExtensions
{
public:
    // Takes a reference to the interface and releases it when deleted.
    explicit ReaperExtensions(IReaperHostApplication* hostApplication);
    ~ReaperExtensions();

    ReaperExtensions(const ReaperExtensions&) = delete;
    ReaperExtensions& operator=(const ReaperExtensions&) = delete;

    void* getApi(const char* functionName) const;
    void* getParent(Steinberg::uint32 selector) const;

    static ReaperApi& api();
    static bool isBound();
    // Fills the table through the lookup (null where the host does not know a name). The first
    // processor given a REAPER handle does this; later ones only test GetCursorPosition.
    static void performInit(const std::function<void*(const char*)>& lookup);
    // Forgets the table (tests start a fresh "process" with it).
    static void resetForTesting();

    // The binding of a host context, or null when the context offers no REAPER interface or the
    // host does not provide REAPER's API.
    static ReaperExtensions* bindFromHostContext(Steinberg::FUnknown* hostContext);

private:
    IReaperHostApplication* hostApplication;
};
} // namespace orv
