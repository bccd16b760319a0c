#include "common/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Window tests need a display that accepts real top-level windows; this catches a test
// environment that cannot give one before the window suites fail in confusing ways.
TEST(DesktopWindow, OpensOnTheVirtualDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");

    juce::DocumentWindow window("probe", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setSize(120, 80);
    window.setVisible(true);
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_NE(window.getPeer(), nullptr);
}
