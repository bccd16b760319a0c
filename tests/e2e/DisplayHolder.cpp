// Keeps a bare virtual X server usable for the application the end-to-end script starts: it
// creates the window-manager atoms the framework expects (the same code the window tests run)
// and stays connected, since the server forgets its atoms when its last client leaves. It says
// "ready" once the atoms exist and then waits until it is terminated.
//
// Called with "expose", it covers the whole screen for a moment and goes, the way a closing
// full-screen window does on a desktop without a compositor: every window under it is told to
// draw all of itself anew, which gives the script a fresh picture to compare with.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <X11/Xlib.h>

#include "common/TestEnvironment.h"

namespace
{
int exposeEverything()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window cover =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned) DisplayWidth(display, screen),
                      (unsigned) DisplayHeight(display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    usleep(100 * 1000);
    XDestroyWindow(display, cover);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "expose") == 0)
        return exposeEverything();

    // Without a reachable display there is nothing to prepare, and the script must not go on.
    // The probe stays open: closing the last connection would make the server reset and drop
    // what is made next while the reset is still under way.
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    orvtest::prepareVirtualDisplay();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
