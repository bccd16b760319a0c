#include "common/TestEnvironment.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace orvtest
{
namespace
{
// The window tests each need a display to themselves: a window of another test would take their
// focus and key presses. ctest, given a list of displays (scripts/test starts them), hands each
// such test one of its own (its "displays" resource); without that list, the tests ctest marks as
// needing one queue for the display they were given, holding a lock on it while they run.
void takeADisplayOfOurOwn()
{
    if (const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS"))
    {
        // "id:<display number>,slots:1"
        const std::string text(given);
        const auto start = text.find("id:");
        if (start != std::string::npos)
        {
            const auto end = text.find(',', start);
            const std::string number = text.substr(start + 3, end == std::string::npos ? end : end - start - 3);
            setenv("DISPLAY", (":" + number).c_str(), 1);
            return;
        }
    }
    const char* queue = std::getenv("ORV_TEST_DISPLAY_QUEUE");
    const char* display = std::getenv("DISPLAY");
    if (queue == nullptr || *queue == '\0' || display == nullptr || *display == '\0')
        return;
    std::string name(display);
    for (char& c : name)
        if (c == '/' || c == ':' || c == '.')
            c = '_';
    const char* folder = std::getenv("TMPDIR");
    const std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/orv-test-display" + name + ".lock";
    // Kept open, and so locked, until the process ends.
    const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0)
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR)
        {
        }
    // A test that starts this program again as a worker of its own waits for it while holding the
    // display: the worker runs within that turn and must not queue behind its own parent, which
    // would wait for good.
    unsetenv("ORV_TEST_DISPLAY_QUEUE");
}
} // namespace

void prepareVirtualDisplay()
{
    static const bool displayChosen = (takeADisplayOfOurOwn(), true);
    (void) displayChosen;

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
