/*
 * Checks the layout, painting and closing behaviour of the frame's overlays: WindowOverlay's
 * scaled geometry and panel shading, ORVDialog's close notification and title bar, and
 * InfoBanner's colours, clicks and timeout. Mouse handlers are called directly with hand-built
 * events. Change and action messages travel through the message loop, so tests pump it with
 * orvtest helpers before counting. Small listener structs record what arrived.
 */
#include "ui/DesktopEvents.h"
#include "ui/RecordingContext.h"
#include "ui/frame/overlays/InfoBanner.h"
#include "ui/frame/overlays/ORVDialog.h"
#include "ui/frame/overlays/WindowOverlay.h"

#include <gtest/gtest.h>

namespace
{
using orv::InfoBanner;
using orv::WindowOverlay;

// Counts resized calls so a test can tell whether setScale laid the overlay out again; it still
// calls the base so the real layout runs.
struct CountingOverlay : WindowOverlay
{
    CountingOverlay() : WindowOverlay("TITLE") {}
    void resized() override
    {
        ++layouts;
        WindowOverlay::resized();
    }
    int layouts = 0;
};

// Counts change messages, which the overlays and the banner send when they ask to close.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct ActionRecorder : juce::ActionListener
{
    void actionListenerCallback(const juce::String& message) override { actions.add(message); }
    juce::StringArray actions;
};

// Each row holds the scale, the nominal panel size, the extra edge added to the window width, the
// side margin and the inner width. At 1.25 the 420×200 panel becomes 525×250, margin 18 where 14 ×
// 1.25 is 17.5, edge 3 where 2 × 1.25 is 2.5, inner 525 - 2 × 18 = 489, window area 528 wide.
TEST(WindowOverlay, GeometryAtTheThreeScales)
{
    struct Case
    {
        float scale;
        int panelWidth, panelHeight, edge, margin, inner;
    };
    for (const auto& c : { Case{ 1.0f, 420, 200, 2, 14, 392 }, Case{ 1.25f, 525, 250, 3, 18, 489 },
                           Case{ 1.5f, 630, 300, 3, 21, 588 } })
    {
        CountingOverlay overlay;
        overlay.setSize(50, 40); // the nominal panel ignores the real size
        overlay.setScale(c.scale);
        EXPECT_EQ(overlay.panelWidth, c.panelWidth);
        EXPECT_EQ(overlay.panelHeight, c.panelHeight);
        EXPECT_EQ(overlay.windowArea, juce::Rectangle<int>(0, 0, c.panelWidth + c.edge, c.panelHeight));
        EXPECT_EQ(overlay.margin, c.margin);
        EXPECT_EQ(overlay.innerWidth, c.inner);
        EXPECT_EQ(overlay.contentOrigin, juce::Point<int>(c.margin, 0));
        // Both look-and-feels get the overlay's scale.
        EXPECT_EQ(overlay.buttonLookAndFeel.scale, c.scale);
        EXPECT_EQ(overlay.symbolLookAndFeel.scale, c.scale);
    }
}

TEST(WindowOverlay, SameScaleNeitherLaysOutNorLosesTheLookScales)
{
    CountingOverlay overlay;
    overlay.setScale(1.25f);
    const int layouts = overlay.layouts;
    // The look scale is spoilt on purpose: repeating the same scale must skip the layout, so
    // layouts stays unchanged, yet still put 1.25 back on the look-and-feel.
    overlay.buttonLookAndFeel.scale = 9.0f;
    overlay.setScale(1.25f);
    EXPECT_EQ(overlay.layouts, layouts);
    EXPECT_EQ(overlay.buttonLookAndFeel.scale, 1.25f);
}

TEST(WindowOverlay, PressesOnThePanelNeverClose)
{
    CountingOverlay overlay;
    overlay.setBounds(0, 0, 360, 140);
    overlay.setScale(1.0f);
    ChangeCounter closes;
    overlay.addChangeListener(&closes);
    // Two opposite corners and the centre of the 360×140 bounds, all on the panel.
    for (auto p : { juce::Point<float>(0, 0), juce::Point<float>(359, 139), juce::Point<float>(180, 70) })
    {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &overlay, &overlay, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1,
                                 false);
        overlay.mouseDown(e);
    }
    // A close sent through the message loop would only arrive once the loop runs, so it is pumped
    // before counting.
    orvtest::pumpBriefly();
    EXPECT_EQ(closes.count, 0);
}

TEST(WindowOverlay, TopEdgeShadingDependsOnTheScale)
{
    // At 1.0 four shading lines start at x 0; at 1.5 there are five, and the first starts at x 1.
    for (const auto& [scale, lines, x0] : { std::tuple<float, int, float>{ 1.0f, 4, 0.0f }, { 1.5f, 5, 1.0f } })
    {
        CountingOverlay overlay;
        overlay.setSize(200, 100);
        overlay.setScale(scale);
        orvtest::RecordingContext context;
        juce::Graphics g(context);
        overlay.paint(g);
        // Filled panel, the shading lines, then the light line over the first of them.
        const auto fills = context.ofKind(orvtest::DrawOp::fillPath);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills.front().colour(), juce::Colour(0xffeeeeeeu));
        // Everything after the panel fill: the shading lines plus the one light line, hence lines
        // + 1.
        const auto shade = std::vector<orvtest::DrawOp>(fills.begin() + 1, fills.end());
        ASSERT_EQ((int) shade.size(), lines + 1) << scale;
        EXPECT_EQ(shade[0].colour(), juce::Colour(0x99000000u));
        EXPECT_NEAR(shade[0].area.getX(), x0, 0.01f);
        EXPECT_EQ(shade.back().colour(), juce::Colour(0xeeffffffu));
        // Here the window area keeps the 200 width set on the component.
        EXPECT_EQ(overlay.windowArea.getWidth(), 200);
    }
}

// May delete the dialog inside its own callback, which the next test needs the dialog to survive.
struct ClosingListener : orv::ORVDialog::Listener
{
    void dialogClosed(orv::ORVDialog* dialog) override
    {
        ++calls;
        if (deletes)
            delete dialog;
    }
    bool deletes = false;
    int calls = 0;
};

// closer owns the heap dialog and deletes it in dialogClosed; nothing else deletes it. Adding
// closer twice registers it once, so it is called once. Had the dialog gone on notifying after
// that delete, keeper would be reached through freed memory.
TEST(ORVDialog, CloseButtonStopsOnceTheWindowIsGone)
{
    auto* dialog = new orv::ORVDialog("T");
    ClosingListener keeper, closer;
    closer.deletes = true;
    dialog->addListener(&keeper);
    dialog->addListener(&closer);
    dialog->addListener(&closer); // each listener once
    dialog->closeButtonPressed();
    EXPECT_EQ(closer.calls, 1);
    EXPECT_EQ(keeper.calls, 0); // the last added is told first, and it deleted the window
}

TEST(ORVDialog, ScaleSetsTitleBarOnlyWhenChanged)
{
    orv::ORVDialog dialog("T");
    dialog.setScale(1.0f);
    // The title bar is 30 high at 1.0 and follows the scale, 45 at 1.5.
    EXPECT_EQ(dialog.getTitleBarHeight(), 30);
    dialog.setScale(1.5f);
    EXPECT_EQ(dialog.getTitleBarHeight(), 45);
    EXPECT_EQ(dialog.lookAndFeel.scale, 1.5f);
    // A height set by hand survives a setScale with the unchanged 1.5; only a change of scale
    // resets it.
    dialog.setTitleBarHeight(10);
    dialog.setScale(1.5f);
    EXPECT_EQ(dialog.getTitleBarHeight(), 10);
    // The dialog's window is kept off the taskbar.
    EXPECT_EQ(dialog.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
}

TEST(InfoBanner, PaintedColoursOfTheThreeKinds)
{
    // Pinning the input first means a change in the library's saturation maths fails here, not in
    // paintedColour.
    const auto latency = juce::Colours::greenyellow.withSaturation(0.5f);
    EXPECT_EQ(latency, juce::Colour(0xffcdff80u));
    EXPECT_EQ(InfoBanner::paintedColour(latency), juce::Colour(0xffeeffd4u));
    EXPECT_EQ(InfoBanner::paintedColour(juce::Colour(0xff9acd32u)), juce::Colour(0xffddeeba));
}

// Builds a one-click mouse event at (x, 10), with c as both the event and the originating
// component, for handlers called directly.
juce::MouseEvent pressAt(juce::Component& c, float x)
{
    const juce::Point<float> p(x, 10.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             {},
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             juce::Time::getCurrentTime(),
             p,
             juce::Time::getCurrentTime(),
             1,
             false };
}

TEST(InfoBanner, ClicksSendTheActionOrCloseExceptNearTheCross)
{
    struct Case
    {
        const char* action;
        float x;
        int closes;
        int actions;
    };
    // On the 400-wide banner: a click at 100 closes when no action is set and sends the action
    // when one is; at 366, 34 from the right edge, nothing happens; at 365 the action is sent.
    for (const auto& c : { Case{ "", 100.0f, 1, 0 }, Case{ "updateNotificationBanner_download", 100.0f, 0, 1 },
                           Case{ "", 400.0f - 34.0f, 0, 0 }, Case{ "a_b", 400.0f - 35.0f, 0, 1 } })
    {
        InfoBanner banner(juce::Colours::yellowgreen, "text", c.action);
        banner.setBounds(0, 0, 400, 28);
        ChangeCounter closes;
        ActionRecorder actions;
        banner.addChangeListener(&closes);
        banner.addActionListener(&actions);
        banner.mouseUp(pressAt(banner, c.x));
        // Action and change messages arrive through the message loop, so it runs before counting.
        orvtest::pumpBriefly();
        EXPECT_EQ(closes.count, c.closes) << c.action << " " << c.x;
        EXPECT_EQ(actions.actions.size(), c.actions) << c.action << " " << c.x;
    }
}

TEST(InfoBanner, TimeoutAndCrossAskOnceToClose)
{
    InfoBanner banner(juce::Colours::yellowgreen, "text", "");
    banner.setBounds(0, 0, 400, 28);
    ChangeCounter closes;
    banner.addChangeListener(&closes);
    // The 60 ms timeout should close within the 2 s wait; the later 200 ms pump with a never-true
    // condition gives a still-running timer the chance to close a second time.
    banner.startTimeout(60);
    EXPECT_TRUE(orvtest::pumpUntil([&] { return closes.count > 0; }, 2000));
    orvtest::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(closes.count, 1); // the timer stopped itself

    // The cross asks for a second close after the timeout's one.
    banner.getCloseButton().triggerClick();
    EXPECT_TRUE(orvtest::pumpUntil([&] { return closes.count > 1; }, 2000));
    banner.setScale(1.5f);
    // At 1.5 on the 400×28 banner the cross is expected 30 wide at x 365 (400 - 30 - 5), y 5 and
    // 19 high.
    EXPECT_EQ(banner.getCloseButton().getBounds(), juce::Rectangle<int>(400 - 30 - 5, 5, 30, 28 - 9));
}
} // namespace
