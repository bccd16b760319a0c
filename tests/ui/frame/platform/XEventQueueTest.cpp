// The test framework first: the X headers, seen through the framework as the code under test
// sees them, define macros that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/platform/XEventQueue.h"

namespace
{
struct PaintCounter : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkgrey);
        ++paints;
    }
    int paints = 0;
};

int queuedAlready(::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}
} // namespace

// An expose event that a reply-waiting call read off the connection waits in Xlib's queue, where
// the event loop (which waits on the socket) never sees it; the handover gives it to the
// framework, and the window draws again.
TEST(XEventQueue, ExposuresReadByAQueryAreHandedToTheWindow)
{
    orvtest::prepareVirtualDisplay();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");

    PaintCounter window;
    window.setBounds(40, 40, 200, 120);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ASSERT_NE(windowSystem, nullptr);
    auto* display = windowSystem->getDisplay();
    ASSERT_NE(display, nullptr);
    auto* x = juce::X11Symbols::getInstance();
    ASSERT_TRUE(orvtest::pumpUntil([&] { return window.paints > 0; }, 3000));
    // Whatever the mapping brought is handled before the count is taken.
    orvtest::pumpUntil([] { return false; }, 200);
    const int before = window.paints;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xClearArea(display, (::Window) window.getPeer()->getNativeHandle(), 0, 0, 0, 0, True);
        // The round trip of a query: the expose event is read into Xlib's queue on the way.
        x->xSync(display, False);
    }
    ASSERT_GT(queuedAlready(display), 0);

    EXPECT_TRUE(orv::XEventQueue::dispatchQueuedEvents());
    EXPECT_EQ(queuedAlready(display), 0);
    EXPECT_TRUE(orvtest::pumpUntil([&] { return window.paints > before; }, 2000));
    window.removeFromDesktop();
}
