#pragma once

#include <pluginterfaces/base/funknown.h>

namespace orv
{
// REAPER's VST3 host-application interface, as REAPER publishes it for plug-ins: its API
// functions by name and the objects (track, take) the plug-in sits on.
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    virtual void* PLUGIN_API getReaperApi(Steinberg::CStringA functionName) = 0;
    virtual void* PLUGIN_API getReaperParent(Steinberg::uint32 selector) = 0;
    virtual void* PLUGIN_API reaperExtended(Steinberg::uint32 call, void* parm1, void* parm2, void* parm3) = 0;
};

// The interface id REAPER answers queryInterface for.
extern const Steinberg::TUID kReaperHostApplicationIid;

// Selectors of getReaperParent.
enum ReaperParent : Steinberg::uint32
{
    reaperParentTrack = 1,
    reaperParentTake = 2
};
} // namespace orv
