/*
 * Tests BetterSlider bound to a Parameter: the interval taken from the parameter's step, text
 * conversion, wheel and trackpad moves, snapping with modifiers and snap mode, snapping drags and
 * reset to the declared default. They also test how RotaryRuler builds its ticks and paints them,
 * checked through RecordingContext. Mouse and wheel events are built by the SyntheticMouse helpers
 * and passed straight to the component's handlers, so no window is needed. A recording listener
 * checks that each wheel step or drag reports start, value and end in order.
 */
#include "ui/controls/SyntheticMouse.h"
#include "params/BooleanParameter.h"
#include "params/DiscreteParameter.h"
#include "params/Parameter.h"
#include "ui/RecordingContext.h"
#include "ui/controls/BetterSlider.h"

#include <gtest/gtest.h>

namespace
{
using orv::BetterSlider;
using orv::Parameter;
using orvtest::mouseEventAt;
using orvtest::wheelNotch;

// What the window's editor base would hear from a slider.
struct RecordingSliderListener : juce::Slider::Listener
{
    juce::StringArray events;
    // Values are written with four decimals, so expected strings are built the same way to match
    // the rounding.
    void sliderValueChanged(juce::Slider* s) override { events.add("value " + juce::String(s->getValue(), 4)); }
    void sliderDragStarted(juce::Slider*) override { events.add("start"); }
    void sliderDragEnded(juce::Slider*) override { events.add("end"); }
};

// 0 .. 100 %, linear, so normalised values are value / 100.
std::unique_ptr<Parameter> percent(uint32_t flags = 0, const juce::String& snaps = {})
{
    auto p = std::make_unique<Parameter>("amount", "Amount", "%", 1, "", flags, 0.0, 100.0, 50.0);
    // The snap spec is set only when given, as percentages such as "0,25,60,100".
    if (snaps.isNotEmpty())
        p->setSnapSpec(snaps);
    return p;
}

struct BoundSlider
{
    // With no text box the whole 200 x 60 bounds belong to the knob, so the wheel point (50, 30)
    // is always inside it.
    explicit BoundSlider(std::unique_ptr<Parameter> p,
                         juce::Slider::SliderStyle style = juce::Slider::RotaryHorizontalVerticalDrag)
        : parameter(std::move(p))
    {
        slider.setSliderStyle(style);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds(0, 0, 200, 60);
        slider.setParameter(parameter.get(), 7);
        slider.addListener(&listener);
    }

    // smooth marks a trackpad gesture, and reversed a wheel whose direction the system flips; mods
    // is a bitmask of ModifierKeys flags.
    void wheel(float deltaY, int mods = 0, bool smooth = false, bool reversed = false)
    {
        slider.mouseWheelMove(mouseEventAt(slider, { 50, 30 }, juce::ModifierKeys(mods)),
                              wheelNotch(deltaY, smooth, reversed));
    }

    std::unique_ptr<Parameter> parameter;
    BetterSlider slider{ "slider" };
    RecordingSliderListener listener;
};

// Each case checks the interval, the stored binding and that the bound slider starts at the
// parameter's normalised value.
TEST(BetterSlider, BindingTakesTheParametersStepAsTheSlidersInterval)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<Parameter> parameter;
        double interval;
    };
    Case cases[] = {
        { "11 steps", std::make_unique<orv::DiscreteParameter>("d", "D", "", 0, 10, 5, "", 0u), 0.1 },
        { "boolean", std::make_unique<orv::BooleanParameter>("b", "B", "Off,On", 0u, 0.0), 1.0 },
        { "continuous", percent(), 0.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BetterSlider slider("s");
        slider.setParameter(c.parameter.get(), 3);
        EXPECT_NEAR(slider.getInterval(), c.interval, 1e-12);
        EXPECT_EQ(slider.parameterIndex, 3);
        EXPECT_EQ(slider.parameter, c.parameter.get());
        EXPECT_NEAR(slider.getValue(), c.parameter->getNormalisedValue(), 1e-6);
    }
}

TEST(BetterSlider, TextsComeFromTheParameterAndRejectedTextKeepsTheValue)
{
    BoundSlider s(percent());
    s.slider.setValue(0.25, juce::dontSendNotification);
    EXPECT_EQ(s.slider.getTextFromValue(0.25), s.parameter->getTextWithUnitForNormalised(0.25f));
    // Text is read in parameter units, so "40" becomes 0.4, while text that does not parse gives
    // the current value 0.25 back.
    EXPECT_NEAR(s.slider.getValueFromText("40"), 0.4, 1e-6);
    EXPECT_NEAR(s.slider.getValueFromText("not a number"), 0.25, 1e-12);

    BetterSlider unbound("u");
    // Without a parameter the value is shown with two decimals: 0.126 becomes "0.13".
    EXPECT_EQ(unbound.getTextFromValue(0.126), "0.13");
}

TEST(BetterSlider, WheelWithAndWithoutTheSnapModifier)
{
    // Snap points at 0, 25, 60 and 100 %: normalised 0.0, 0.25, 0.6 and 1.0.
    BoundSlider s(percent(0, "0,25,60,100"));
    // The start, 0.59, lies just below the 60 % point, so a plain step and a snap go different
    // ways.
    s.slider.setValue(0.59, juce::dontSendNotification);
    // A zero wheelStep would make the stepping checks below pass without any movement.
    ASSERT_GT(s.slider.wheelStep, 0.0);

    s.wheel(1.0f);
    EXPECT_NEAR(s.slider.getValue(), 0.59 + s.slider.wheelStep, 1e-9) << "a plain notch steps";

    s.slider.setValue(0.59, juce::dontSendNotification);
    const int ctrl = juce::ModifierKeys::ctrlModifier;
    s.wheel(1.0f, ctrl);
    EXPECT_NEAR(s.slider.getValue(), 0.6, 1e-6) << "ctrl goes to the point above";
    s.wheel(1.0f, ctrl);
    EXPECT_NEAR(s.slider.getValue(), 1.0, 1e-6);
    s.wheel(1.0f, ctrl);
    EXPECT_NEAR(s.slider.getValue(), 1.0, 1e-6) << "the last point is the end";
    s.wheel(-1.0f, ctrl);
    EXPECT_NEAR(s.slider.getValue(), 0.6, 1e-6);

    // In snap mode the meanings swap: a plain notch snaps and ctrl steps.
    s.slider.snapMode = true;
    s.slider.setValue(0.3, juce::dontSendNotification);
    s.wheel(-1.0f);
    // From 0.3 the nearest point below is 0.25.
    EXPECT_NEAR(s.slider.getValue(), 0.25, 1e-6);
    s.wheel(-1.0f, ctrl);
    EXPECT_NEAR(s.slider.getValue(), 0.25 - s.slider.wheelStep, 1e-9);

    // Shift makes a continuous step ten times finer.
    s.slider.snapMode = false;
    s.slider.setValue(0.5, juce::dontSendNotification);
    s.wheel(1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(s.slider.getValue(), 0.5 + 0.1 * s.slider.wheelStep, 1e-9);
}

// One notch must make one whole gesture, with start, value and end in that order, so a host sees a
// single undoable change.
TEST(BetterSlider, EachWheelStepIsOneWholeGesture)
{
    BoundSlider s(percent());
    s.slider.setValue(0.5, juce::dontSendNotification);
    s.wheel(-1.0f);
    // The expected text uses the same four-decimal formatting as the listener.
    const juce::String expected = "start value " + juce::String(0.5 - s.slider.wheelStep, 4) + " end";
    EXPECT_EQ(s.listener.events.joinIntoString(" "), expected);

    s.listener.events.clear();
    s.wheel(0.0f);
    EXPECT_TRUE(s.listener.events.isEmpty()) << "a zero delta is ignored";
}

TEST(BetterSlider, TrackpadRules)
{
    // Snap mode: a trackpad gesture goes to the nearest point.
    BoundSlider snapping(percent(0, "0,25,60,100"));
    snapping.slider.snapMode = true;
    snapping.slider.setValue(0.55, juce::dontSendNotification);
    // From 0.55 the nearest point is 0.6 (0.05 away) rather than 0.25 (0.3 away), whatever the
    // small delta.
    snapping.wheel(0.02f, 0, true);
    EXPECT_NEAR(snapping.slider.getValue(), 0.6, 1e-6);

    // A stepped slider does not move, but the gesture still opens and closes.
    BoundSlider stepped(std::make_unique<orv::DiscreteParameter>("d", "D", "", 0, 10, 5, "", 0u));
    const double before = stepped.slider.getValue();
    // A discrete parameter gets an interval of 0.1 (see the first test), and the small swipe must
    // not move it.
    stepped.wheel(0.3f, 0, true);
    EXPECT_DOUBLE_EQ(stepped.slider.getValue(), before);
    EXPECT_EQ(stepped.listener.events.joinIntoString(" "), "start end");

    // A continuous slider moves by the swipe's size.
    BoundSlider smooth(percent());
    smooth.slider.setValue(0.5, juce::dontSendNotification);
    smooth.wheel(0.01f, 0, true);
    // A continuous trackpad move is wheelStep times delta times 25.6: a delta of 0.01 moves 0.256
    // wheel steps.
    EXPECT_NEAR(smooth.slider.getValue(), 0.5 + smooth.slider.wheelStep * 0.01 * 25.6, 1e-6);
}

TEST(BetterSlider, InvertedParameterInSnapModeTurnsEveryWheelDirection)
{
    struct Case
    {
        const char* what;
        juce::String snaps;
        bool inverted, snapMode, reversed;
        float delta;
        int expectedDirection;
    };
    // Per the table, inversion turns the direction only in snap mode, while a reversed wheel turns
    // it even without snap mode.
    const Case cases[] = {
        { "plain, snap mode", "", false, true, false, 1.0f, 1 },
        { "inverted, snap mode", "", true, true, false, 1.0f, -1 },
        { "inverted, snap mode, notch down", "", true, true, false, -1.0f, 1 },
        { "inverted, no snap mode", "", true, false, false, 1.0f, 1 },
        { "reversed wheel", "", false, false, true, 1.0f, -1 },
        { "inverted with points, snap mode", "20,40,60,80", true, true, false, 1.0f, -1 },
        { "plain with points, snap mode", "20,40,60,80", false, true, false, 1.0f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BoundSlider s(percent(c.inverted ? orv::ParamFlags::inverted : 0u, c.snaps));
        s.slider.snapMode = c.snapMode;
        s.slider.setValue(0.5, juce::dontSendNotification);
        s.wheel(c.delta, 0, false, c.reversed);
        const double moved = s.slider.getValue() - 0.5;
        // Only the sign of the move is compared, so step sizes and snap points do not matter here.
        EXPECT_EQ(moved > 0.0 ? 1 : (moved < 0.0 ? -1 : 0), c.expectedDirection);
    }
}

TEST(BetterSlider, DraggingSnapsWhenTheModifierDiffersFromSnapMode)
{
    struct Case
    {
        const char* what;
        bool snapMode;
        juce::ModifierKeys mods;
        bool snaps;
    };
    // Ctrl or the right button snaps unless snap mode is on, where they cancel it instead.
    const Case cases[] = {
        { "plain drag", false, orvtest::leftButton(), false },
        { "ctrl drag", false, orvtest::leftButton(juce::ModifierKeys::ctrlModifier), true },
        { "right-button drag", false, orvtest::rightButton(), true },
        { "snap mode, plain drag", true, orvtest::leftButton(), true },
        { "snap mode, ctrl drag", true, orvtest::leftButton(juce::ModifierKeys::ctrlModifier), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BoundSlider s(percent(0, "25,60"), juce::Slider::LinearHorizontal);
        // Keep the framework from switching to velocity dragging on ctrl.
        s.slider.setVelocityModeParameters(1.0, 1, 0.0, false);
        s.slider.snapMode = c.snapMode;
        // The press is at x = 100, the middle of the 200-pixel track, with its down position given
        // so the drag is measured from there.
        s.slider.mouseDown(mouseEventAt(s.slider, { 100, 30 }, c.mods, 1, false, { 100, 30 }));
        // Drag to about 27 %: near the 25 % point.
        const float x = (float) s.slider.getPositionOfValue(0.27);
        s.slider.mouseDrag(mouseEventAt(s.slider, { x, 30 }, c.mods, 1, true, { 100, 30 }));
        // Without snapping the value only has to be near 0.27, because the drag position is
        // quantised to pixels.
        EXPECT_NEAR(s.slider.getValue(), c.snaps ? 0.25 : 0.27, c.snaps ? 1e-6 : 0.01);
        // mouseIsDown must stay set through the drag and clear on release.
        EXPECT_TRUE(s.slider.mouseIsDown);
        s.slider.mouseUp(mouseEventAt(s.slider, { x, 30 }, juce::ModifierKeys(), 1, true, { 100, 30 }));
        EXPECT_FALSE(s.slider.mouseIsDown);
        // Outside a press nothing snaps (the window's refresh sets values freely).
        EXPECT_DOUBLE_EQ(s.slider.snapValue(0.27, juce::Slider::notDragging), 0.27);
    }
}

TEST(BetterSlider, DoubleClickAndAltClickReturnToTheDeclaredDefault)
{
    BoundSlider s(percent());
    // A loaded state changed the default; the reset still goes to the declared 50 %.
    s.parameter->setDefault(80.0);
    // The slider is bound again after the default changed so a reset can't go back to the new
    // default.
    s.slider.setParameter(s.parameter.get(), 7);

    s.slider.setValue(0.1, juce::dontSendNotification);
    // A double click (click count 2) resets, as does an alt click.
    s.slider.mouseDoubleClick(mouseEventAt(s.slider, { 50, 30 }, orvtest::leftButton(), 2));
    EXPECT_NEAR(s.slider.getValue(), 0.5, 1e-9);

    s.slider.setValue(0.1, juce::dontSendNotification);
    const auto alt = orvtest::leftButton(juce::ModifierKeys::altModifier);
    s.slider.mouseDown(mouseEventAt(s.slider, { 50, 30 }, alt));
    s.slider.mouseUp(mouseEventAt(s.slider, { 50, 30 }, juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    EXPECT_NEAR(s.slider.getValue(), 0.5, 1e-9);
}

TEST(BetterSlider, RulerLiesAboveTheTextBox)
{
    BetterSlider slider("s");
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 18);
    slider.setBounds(0, 0, 80, 100);
    // The ruler takes the slider's bounds less the 18-pixel text box: 100 - 18 = 82.
    EXPECT_EQ(slider.ruler.getBounds(), juce::Rectangle<int>(0, 0, 80, 82));
    bool clicks = true, childClicks = true;
    // The ruler takes no clicks, so they reach the slider beneath it.
    slider.ruler.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_EQ(slider.ruler.getParentComponent(), nullptr) << "the owner adds the ruler where it wants one";
}

//==============================================================================
using orv::RotaryRuler;
using orvtest::DrawOp;

TEST(RotaryRuler, TickCountDefaultMarkAndShadowOffset)
{
    struct Case
    {
        int divisions;
        float defaultMark;
        float scale;
        int ticks, marks;
    };
    // Here 48 divisions give 49 ticks, counting both ends. A default mark of -1 or 0 leaves two
    // end marks, while 0.5 adds a third.
    const Case cases[] = { { 48, -1.0f, 1.0f, 49, 2 }, { 42, 0.0f, 1.0f, 43, 2 }, { 42, 0.5f, 1.5f, 43, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.divisions);
        RotaryRuler ruler;
        ruler.scale = c.scale;
        ruler.setBounds(0, 0, 90, 60);
        ruler.setDivisions(c.divisions);
        ruler.setDefaultMark(c.defaultMark);
        // Each pie segment is one closed sub-path.
        auto countSubPaths = [](const juce::Path& p) {
            int n = 0;
            for (juce::Path::Iterator it(p); it.next();)
                n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
            return n;
        };
        EXPECT_EQ(countSubPaths(ruler.makeTickPath()), c.ticks);
        EXPECT_EQ(countSubPaths(ruler.makeEndMarkPath()), c.marks);

        // Square of the smaller side, centred across.
        EXPECT_EQ(ruler.circle, juce::Rectangle<float>(15.25f, 0.0f, 60.0f, 60.0f));

        // Painting is recorded, so fills can be checked by order, position and colour without
        // reading pixels.
        const auto rec = orvtest::record([&](juce::Graphics& g) { ruler.paint(g); });
        const auto fills = rec.ofKind(DrawOp::fillPath);
        ASSERT_EQ(fills.size(), 4u);
        // Shadow, ticks, end-mark shadow, end marks: the shadows sit `scale` pixels right and down.
        EXPECT_NEAR(fills[0].area.getX() - fills[1].area.getX(), c.scale, 1e-3);
        EXPECT_NEAR(fills[0].area.getY() - fills[1].area.getY(), c.scale, 1e-3);
        EXPECT_EQ(fills[2].colour().getARGB(), 0x55000000u);
        EXPECT_EQ(fills[3].colour().getARGB(), 0xddffffffu);
    }
}

// Colour mode 0 fades the ticks toward the left, mode 1 toward the right, and mode 2 paints them
// with a plain colour.
TEST(RotaryRuler, TicksFadeAcrossTheKnob)
{
    RotaryRuler ruler;
    ruler.setBounds(0, 0, 60, 60);
    struct Case
    {
        int mode;
        juce::uint32 left, right;
    };
    // 0xdd x 0.1 = 22.1 -> 0x16; the shadow's 0x55 x 0.1 = 8.5 -> 8 (ties to even).
    const Case cases[] = { { 0, 0x16ffffff, 0xddffffff }, { 1, 0xddffffff, 0x16ffffff } };
    for (const auto& c : cases)
    {
        ruler.setColourMode(c.mode);
        const auto rec = orvtest::record([&](juce::Graphics& g) { ruler.paint(g); });
        const auto ticks = rec.ofKind(DrawOp::fillPath)[1];
        ASSERT_TRUE(ticks.isGradient());
        EXPECT_EQ(ticks.fill.gradient->getColourAtPosition(0.0).getARGB(), c.left);
        EXPECT_EQ(ticks.fill.gradient->getColourAtPosition(1.0).getARGB(), c.right);
        const auto shadow = rec.ofKind(DrawOp::fillPath)[0];
        // The shadow must fade at the same end as the ticks.
        EXPECT_EQ(shadow.fill.gradient->getColourAtPosition(c.mode == 0 ? 0.0 : 1.0).getARGB(), 0x08000000u);
    }
    ruler.setColourMode(2);
    const auto rec = orvtest::record([&](juce::Graphics& g) { ruler.paint(g); });
    // Index 1 is the tick fill, as in the paint order checked above.
    EXPECT_FALSE(rec.ofKind(DrawOp::fillPath)[1].isGradient());
}
} // namespace
