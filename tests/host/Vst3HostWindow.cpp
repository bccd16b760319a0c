/*
 * Opens the default X display and maps a 1400 by 1000 window on its root, synced before returning;
 * the destructor destroys that window and closes the display.
 */
#include "host/Vst3TestHost.h"

#include <X11/Xlib.h>

namespace vst3host
{
ParentWindow::ParentWindow()
{
    auto* x = ::XOpenDisplay(nullptr);
    if (x == nullptr)
        return;
    display = x;
    window = ::XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1400, 1000, 0, 0, 0);
    ::XMapWindow(x, window);
    ::XSync(x, False);
}

ParentWindow::~ParentWindow()
{
    // A constructor that could not open a display stored none, so there is nothing to destroy.
    if (display == nullptr)
        return;
    auto* x = static_cast<::Display*>(display);
    ::XDestroyWindow(x, window);
    ::XCloseDisplay(x);
}
} // namespace vst3host
