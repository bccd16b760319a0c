/*
 * Checks the stereo pad control: how an Alt-press, drags and a real double-click change or only
 * restate its two values, and in what order listeners hear of it. It also checks where its two
 * rays point for given balance and width, and that setScale enlarges only the drawing. Handlers
 * are called directly with events built by SyntheticMouse.h, except in the double-click test,
 * which needs a display and clicks a window on the desktop. Drawing is checked through the paths
 * from makeRayPath and makeSectorPath and through the fills that paint records.
 */
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/RecordingContext.h"
#include "ui/controls/SyntheticMouse.h"
#include "ui/controls/XYSlider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using orv::StereoControl;
using orv::XYSlider;
using orvtest::DrawOp;

// Keeps the notifications as words in arrival order, and the values as they stood at the latest
// change, so a test can tell a reset before the start from one after it.
struct RecordingPadListener : XYSlider::Listener
{
    juce::StringArray events;
    juce::String valuesAtChange;
    void xySliderValueChanged(XYSlider* s) override
    {
        events.add("value");
        valuesAtChange = juce::String(s->x) + "," + juce::String(s->y);
    }
    void xySliderDragStarted(XYSlider*) override { events.add("start"); }
    void xySliderDragEnded(XYSlider*) override { events.add("end"); }
};

struct Pad
{
    // Values of 0.2 and 0.9 differ from the 0.5 defaults, so any reset shows in x and y.
    Pad()
    {
        pad.setBounds(0, 0, 54, 38);
        pad.defaultX = 0.5;
        pad.defaultY = 0.5;
        pad.setValueX(0.2f);
        pad.setValueY(0.9f);
        pad.addListener(&listener);
    }
    StereoControl pad;
    RecordingPadListener listener;
};

TEST(StereoPad, AltPressResetsAndNotifiesBeforeTheDragStarts)
{
    Pad p;
    p.pad.mouseDown(orvtest::mouseEventAt(p.pad, { 10, 10 }, orvtest::leftButton(juce::ModifierKeys::altModifier)));
    EXPECT_EQ(p.listener.events.joinIntoString(" "), "value start");
    EXPECT_EQ(p.listener.valuesAtChange, "0.5,0.5");

    Pad plain;
    plain.pad.mouseDown(orvtest::mouseEventAt(plain.pad, { 10, 10 }, orvtest::leftButton()));
    EXPECT_EQ(plain.listener.events.joinIntoString(" "), "start");
    EXPECT_FLOAT_EQ((float) plain.pad.x, 0.2f);
}

TEST(StereoPad, DraggingRestatesTheValuesWithoutMovingThem)
{
    Pad p;
    // Drags without a press: each still reports a value change, yet x and y stay where they were,
    // wherever the pointer goes, even outside the pad.
    for (float x : { 20.0f, 200.0f, -50.0f })
        p.pad.mouseDrag(orvtest::mouseEventAt(p.pad, { x, 300 }, orvtest::leftButton(), 1, true, { 10, 10 }));
    p.pad.mouseUp(orvtest::mouseEventAt(p.pad, { 10, 10 }, juce::ModifierKeys(), 1, true, { 10, 10 }));
    EXPECT_EQ(p.listener.events.joinIntoString(" "), "value value value end");
    EXPECT_FLOAT_EQ((float) p.pad.x, 0.2f);
    EXPECT_FLOAT_EQ((float) p.pad.y, 0.9f);

    // Values outside 0..1 are only brought back into range.
    p.pad.setValueX(1.7f);
    p.pad.mouseDrag(orvtest::mouseEventAt(p.pad, { 5, 5 }, orvtest::leftButton(), 1, true, { 10, 10 }));
    EXPECT_DOUBLE_EQ(p.pad.x, 1.0);
}

TEST(StereoPad, RealDoubleClickResetsAfterTheSecondRelease)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    juce::Component window;
    window.setBounds(60, 60, 200, 120);
    Pad p;
    p.pad.setBounds(30, 30, 54, 38);
    window.addAndMakeVisible(p.pad);
    window.addToDesktop(0);
    window.setVisible(true);
    orvtest::pumpBriefly();
    // A first click away from the measured pair, so the pair cannot join an earlier click.
    orvtest::clickWithMouse(p.pad, { 2, 2 });
    orvtest::pumpBriefly();
    p.listener.events.clear();
    orvtest::clickWithMouse(p.pad, { 40, 30 });
    orvtest::clickWithMouse(p.pad, { 40, 30 });
    orvtest::pumpBriefly();
    // Each click gives a start and an end; only after the second release does the reset arrive, as
    // one value change.
    EXPECT_EQ(p.listener.events.joinIntoString(" "), "start end start end value");
    EXPECT_DOUBLE_EQ(p.pad.x, 0.5);
    EXPECT_DOUBLE_EQ(p.pad.y, 0.5);
}

TEST(StereoPad, RaysShowWidthAndBalance)
{
    struct Case
    {
        const char* what;
        double x, y;
        float firstAngle, secondAngle; // radians, clockwise from twelve o'clock
        juce::uint32 secondColour;
    };
    // 60 degrees in radians; 0.017453292 is pi / 180.
    const float sixty = 60.0f * 0.017453292f;
    const Case cases[] = {
        { "centred, no width", 0.5, 0.0, 0.0f, 0.0f, 0xf30582ff },
        { "centred, full width", 0.5, 1.0, -sixty, sixty, 0xf30582ff },
        { "balance right, no width", 0.7, 0.0, 0.2f, 0.2f, 0xffffc300 },
        { "half width on the sector's edges", 0.5, 0.5, -sixty / 2, sixty / 2, 0xf30582ff },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StereoControl pad;
        pad.setBounds(0, 0, 54, 38);
        pad.setValueX((float) c.x);
        pad.setValueY((float) c.y);
        // A ray path starts at one point and draws a line to its tip, so the tip is the point of
        // the path's second element.
        auto tip = [](const juce::Path& ray) {
            juce::Path::Iterator it(ray);
            it.next();
            it.next();
            return juce::Point<float>(it.x1, it.y1);
        };
        auto expectedTip = [](float angle) {
            // Tips lie on an ellipse around (27, 19), the middle of the 54 x 38 pad, with a radius
            // of 18 across and 15 upward.
            return juce::Point<float>(27.0f + 18.0f * std::sin(angle), 19.0f - 15.0f * std::cos(angle));
        };
        EXPECT_LT(tip(pad.makeRayPath(false)).getDistanceFrom(expectedTip(c.firstAngle)), 1e-3f);
        EXPECT_LT(tip(pad.makeRayPath(true)).getDistanceFrom(expectedTip(c.secondAngle)), 1e-3f);

        const auto rec = orvtest::record([&](juce::Graphics& g) { pad.paint(g); });
        const auto fills = rec.ofKind(DrawOp::fillPath);
        // The sector is filled first with its own colour. fills[1] is the first ray, as the scale
        // test also reads it, and fills[2] is the second ray, whose colour changes only in the
        // balance case.
        ASSERT_EQ(fills.size(), 3u);
        EXPECT_EQ(fills[0].colour().getARGB(), 0x590582ffu);
        EXPECT_EQ(fills[1].colour().getARGB(), 0xf30582ffu);
        EXPECT_EQ(fills[2].colour().getARGB(), c.secondColour);
    }
}

TEST(StereoPad, ScaleEnlargesOnlyTheDrawing)
{
    StereoControl pad;
    pad.setBounds(0, 0, 81, 57);
    pad.setValueX(0.5f);
    pad.setValueY(0.0f);
    pad.setScale(1.5f);
    EXPECT_FLOAT_EQ(pad.scale, 1.0f) << "the inherited scale stays";
    EXPECT_EQ(pad.getBounds(), juce::Rectangle<int>(0, 0, 81, 57));
    // At 1.5 the centre moves to (40.5, 28.5) and the upward radius of 15 becomes 22.5, so a
    // zero-width ray rises from the centre to 22.5 above it.
    const auto ray = pad.makeRayPath(false).getBounds();
    EXPECT_NEAR(ray.getX(), 40.5f, 1e-4f);
    EXPECT_NEAR(ray.getBottom(), 28.5f, 1e-4f);
    EXPECT_NEAR(ray.getHeight(), 22.5f, 1e-4f);
    const auto sector = pad.makeSectorPath().getBounds();
    EXPECT_NEAR(sector.getCentreX(), 40.5f, 1e-3f);
    EXPECT_NEAR(sector.getWidth(), 27.0f, 1e-3f) << "sin 30 deg either side of radius 27";
    EXPECT_NEAR(sector.getY(), 28.5f - 22.5f, 0.01f);

    const auto rec = orvtest::record([&](juce::Graphics& g) { pad.paint(g); });
    EXPECT_NEAR(rec.ofKind(DrawOp::fillPath)[1].area.getWidth(), 2.25f, 1e-3f) << "ray width 1.5 x scale";
}
} // namespace
