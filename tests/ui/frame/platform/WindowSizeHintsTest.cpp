// The test framework first: the X headers, seen through the framework as the code under test
// sees them, define macros that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"

#include <vector>

// A window of a fixed size tells the desktop that size as its smallest, largest and natural one,
// and tells it again whenever its content changes size. An LV2 host embedding the plug-in's
// window sizes its own window from these hints: hints left at an earlier size kept the host's
// window at that size, with the smaller window in its corner.
namespace
{
struct SizeHints
{
    long flags = 0;
    juce::Point<long> minimum, maximum, base;
};

// WM_NORMAL_HINTS as any X client reads it.
SizeHints readSizeHints(juce::Component& window)
{
    SizeHints hints;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::XWindowSystemUtilities::GetXProperty property(display, handle, XA_WM_NORMAL_HINTS, 0, 18, false,
                                                        XA_WM_SIZE_HINTS);
    if (! property.success || property.actualFormat != 32 || property.numItems < 17)
        return hints;
    const auto* v = reinterpret_cast<const long*>(property.data);
    hints.flags = v[0];
    hints.minimum = { v[5], v[6] };
    hints.maximum = { v[7], v[8] };
    hints.base = { v[15], v[16] };
    return hints;
}

struct Content : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};
} // namespace

TEST(WindowSizeHints, AFixedSizeWindowReportsEachSizeItTakes)
{
    orvtest::prepareVirtualDisplay();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");

    Content window;
    window.setBounds(30, 30, 920, 626);
    window.addToDesktop(0); // no title bar, not resizable: how a plug-in's window is embedded
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);

    // The product window's sizes: display shown and hidden at 100 %, then 150 % and back.
    const std::vector<juce::Point<int>> sizes{ { 920, 359 },  { 920, 626 }, { 1380, 939 },
                                               { 1380, 538 }, { 920, 359 }, { 1303, 626 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE(size.toString());
        window.setSize(size.x, size.y);
        orvtest::pumpBriefly();
        const auto hints = readSizeHints(window);
        const juce::Point<long> expected(size.x, size.y);
        ASSERT_EQ(hints.flags & (PMinSize | PMaxSize | PBaseSize), PMinSize | PMaxSize | PBaseSize)
            << "flags " << hints.flags;
        EXPECT_EQ(hints.minimum, expected);
        EXPECT_EQ(hints.maximum, expected);
        EXPECT_EQ(hints.base, expected);
    }
    window.removeFromDesktop();
}
