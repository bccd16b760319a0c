// This file alone sees the X headers through the framework (their macros clash with our names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/platform/XEventQueue.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace orv
{
namespace XEventQueue
{
bool dispatchQueuedEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what Xlib already holds: this neither reads the socket nor waits.
        waiting = x->xEventsQueued(display, QueuedAlready);
    }
    if (waiting <= 0)
        return false;

    // The framework's own handler for the connection, as if the socket had become readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    return true;
#else
    return false;
#endif
}
} // namespace XEventQueue
} // namespace orv
