/*
 * Picks the services the process uses and screens addresses before they reach the desktop. get
 * prefers the pointer a ScopedOverride installed, and otherwise returns a LinuxPlatformServices
 * that is built on the first call and kept for the process.
 */
#include "ui/frame/platform/PlatformServices.h"

#include "ui/frame/platform/LinuxPlatformServices.h"

namespace orv
{
namespace
{
PlatformServices* overrideServices = nullptr;
juce::WeakReference<juce::LookAndFeel> messageBoxLook;
} // namespace

void PlatformServices::setMessageBoxLook(juce::LookAndFeel* look) { messageBoxLook = look; }

juce::LookAndFeel* PlatformServices::getMessageBoxLook() { return messageBoxLook.get(); }

PlatformServices& PlatformServices::get()
{
    if (overrideServices != nullptr)
        return *overrideServices;
    static LinuxPlatformServices platform;
    return platform;
}

// Overrides nest: each one saves the pointer it replaces, so they must end in reverse order of
// creation.
PlatformServices::ScopedOverride::ScopedOverride(PlatformServices& services) : previous(overrideServices)
{
    overrideServices = &services;
}

PlatformServices::ScopedOverride::~ScopedOverride() { overrideServices = previous; }

bool PlatformServices::isOpenableUrl(const juce::String& url)
{
    if (url.isEmpty() || url.length() > 8192)
        return false;
    // A line break or any other control character refuses the whole address.
    for (auto c : url)
        if (c < 0x20 || c == 0x7f)
            return false;
    const auto lower = url.toLowerCase();
    // Requiring one of these prefixes, compared without regard to case, also keeps any address
    // from beginning with a dash.
    return lower.startsWith("https://") || lower.startsWith("http://") || lower.startsWith("mailto:");
}
} // namespace orv
