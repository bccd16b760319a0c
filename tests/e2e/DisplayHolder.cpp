// Keeps a bare virtual X server usable for the application the end-to-end script starts: it
// creates the window-manager atoms the framework expects (the same code the window tests run)
// and stays connected, since the server forgets its atoms when its last client leaves. It says
// "ready" once the atoms exist and then waits until it is terminated.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <X11/Xlib.h>

#include "common/TestEnvironment.h"

int main()
{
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
