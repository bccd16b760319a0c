#include "common/TestEnvironment.h"

#include <X11/Xlib.h>

namespace orvtest
{
void prepareVirtualDisplay()
{
    // The framework looks window-manager atoms up without creating them and then sets window
    // properties with whatever it got. A bare virtual X server, with no window manager, has
    // none of them, so the first window dies with BadAtom. Creating the atoms up front gives
    // the tests the display a desktop session would have.
    static const char* const names[] = {
        "WM_PROTOCOLS",
        "WM_TAKE_FOCUS",
        "WM_DELETE_WINDOW",
        "WM_CHANGE_STATE",
        "WM_STATE",
        "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_ABOVE",
        "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA",
        "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE",
        "_NET_WM_ACTION_CLOSE",
        "_NET_WM_ALLOWED_ACTIONS",
        "_MOTIF_WM_HINTS",
        "_WIN_HINTS",
        "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    };

    // The connection stays open for the whole run: a virtual server forgets its atoms when its
    // last client disconnects.
    static Display* display = XOpenDisplay(nullptr);
    if (display != nullptr)
    {
        for (const char* name : names)
            XInternAtom(display, name, False);
        XSync(display, False);
    }
}
} // namespace orvtest
