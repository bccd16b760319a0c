/*
 * Tests for MenuMarker and MouseToggleButton. They paint each component into orvtest::record and
 * check the captured fills, paths and glyphs. Labels are checked by drawing the expected text
 * alone with the same font, position and justification, then looking for that glyph run inside the
 * full recording. The last test puts the button in a desktop window and drives real mouse presses
 * and drags. It checks the toggle state, which label sits on the left, and how many times onClick
 * fired.
 */
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/RecordingContext.h"
#include "ui/frame/settings/MenuMarker.h"
#include "ui/frame/settings/MouseToggleButton.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;

TEST(MenuMarker, BlueSquareWithAWhiteMark)
{
    MenuMarker marker;
    marker.setSize(16, 16);
    const auto rec = orvtest::record([&](juce::Graphics& g) { marker.paint(g); });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].area, juce::Rectangle<float>(0, 0, 16, 16));
    EXPECT_EQ(rects[0].colour().getARGB(), 0xFF0084F2u);
    const auto glyphs = rec.glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].colour().getARGB(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(glyphs[0].fontHeight, 16.0f);
}

// Returns only the glyphs of one text line drawn on its own. Every argument must match what the
// button paints exactly, or containsGlyphRun will not find the run.
std::vector<DrawOp> singleLine(const juce::Font& font, const juce::String& text, int x, int baseline,
                               juce::Justification justification)
{
    return orvtest::record([&](juce::Graphics& g) {
               g.setFont(font);
               g.drawSingleLineText(text, x, baseline, justification);
           })
        .glyphs();
}

TEST(MouseToggleButton, LabelsSwapSidesWithTheStateAndTheMouseStays)
{
    MouseToggleButton button;
    button.setSize(300, 30);
    const auto font = EmbeddedFonts::getRegularFont(7.0f);
    // Indexed 0 for off and 1 for on, so that after the loop the outline painted in both states
    // can be compared.
    juce::Rectangle<float> outlineBounds[2];
    for (bool on : { false, true })
    {
        button.setToggleState(on, juce::dontSendNotification);
        const auto rec = orvtest::record([&](juce::Graphics& g) { button.paintButton(g, false, false); });
        const juce::String left = on ? "Continuous" : "Stepped";
        const juce::String right = on ? "Stepped" : "Continuous";
        // White copies on baseline 9, black text on baseline 10.
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), singleLine(font, left, 90, 9, juce::Justification::right)));
        EXPECT_TRUE(
            orvtest::containsGlyphRun(rec.glyphs(), singleLine(font, left, 90, 10, juce::Justification::right)));
        EXPECT_TRUE(
            orvtest::containsGlyphRun(rec.glyphs(), singleLine(font, right, 210, 10, juce::Justification::left)));

        const auto paths = rec.ofKind(DrawOp::fillPath);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].colour().getARGB(), 0xFF202020u);
        outlineBounds[on ? 1 : 0] = paths[0].area;
    }
    EXPECT_EQ(outlineBounds[0], outlineBounds[1]);
    // Fitted into (60, 0, 180, 30) with its proportions: full height, centred across.
    EXPECT_NEAR(outlineBounds[0].getHeight(), 30.0f, 0.01f);
    EXPECT_NEAR(outlineBounds[0].getCentreX(), 150.0f, 0.01f);
}

TEST(MouseToggleButton, OutlineIsAPortraitMouseAndTinyButtonsDrawItUnscaled)
{
    const auto outline = MouseToggleButton::makeMouseOutline();
    EXPECT_NEAR(outline.getBounds().getWidth(), 254.0f, 0.5f);
    EXPECT_NEAR(outline.getBounds().getHeight(), 474.7f, 0.5f);
    // The path must use non-zero winding rather than even-odd filling.
    EXPECT_TRUE(outline.isUsingNonZeroWinding());

    MouseToggleButton button;
    // At a width of 1 the painted path's bounds must equal the raw outline bounds exactly, as the
    // test name says: no scaling is applied.
    button.setSize(1, 20);
    const auto paths =
        orvtest::record([&](juce::Graphics& g) { button.paintButton(g, false, false); }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].area, outline.getBounds());
}

// Which label the painted button shows left of the mouse: "Stepped" or "Continuous".
juce::String leftLabelOf(MouseToggleButton& button)
{
    // Layout is derived from size. For the 300x40 button used below, the font is 40/4 = 10
    // (integer division), leftEnd is 300*0.3 = 90 and the baseline is 40/3 = 13. The same formulas
    // give font 7, x 90 and baseline 10 for the 300x30 button in the first test.
    const auto font = EmbeddedFonts::getRegularFont((float) (button.getHeight() / 4));
    const int leftEnd = (int) ((float) button.getWidth() * 0.3f);
    const auto glyphs = orvtest::record([&](juce::Graphics& g) { button.paintButton(g, false, false); }).glyphs();
    for (const juce::String label : { "Stepped", "Continuous" })
        if (orvtest::containsGlyphRun(
                glyphs, singleLine(font, label, leftEnd, button.getHeight() / 3, juce::Justification::right)))
            return label;
    // An empty result means neither label was found on the left, so the comparison at the call
    // site fails.
    return {};
}

TEST(MouseToggleButton, ClickingSwapsTheRolesAndADragOffDoesNot)
{
    // This test needs a real desktop window, so it stops early when there is no primary display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");

    // Inside a window, away from its corner, so the click goes through the window's hit testing.
    juce::Component window;
    window.setBounds(60, 60, 420, 120);
    MouseToggleButton button;
    button.setBounds(40, 30, 300, 40);
    window.addAndMakeVisible(button);
    window.addToDesktop(0);
    window.setVisible(true);
    orvtest::pumpBriefly();

    int notifications = 0;
    button.onClick = [&] { ++notifications; };

    using P = juce::Point<float>;
    struct Step
    {
        const char* what;
        P from, to;
        bool on;
    };
    // Points are relative to the button, which is 300x40, so y = 70 and y = -10 fall outside it.
    // Expected states carry over from step to step, so the order matters.
    const Step steps[] = {
        { "click on the mouse picture", { 150, 20 }, { 150, 20 }, true },
        { "second click", { 150, 20 }, { 150, 20 }, false },
        { "click on a label near the edge", { 3, 36 }, { 3, 36 }, true },
        { "press, then drag off and release outside", { 150, 20 }, { 150, 70 }, true },
        { "press outside the button", { 150, -10 }, { 150, -10 }, true },
    };
    int changes = 0;
    // Starts false, matching the button's initial off state that the first click turns on.
    bool previous = false;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        orvtest::dragWithMouse(button, step.from, step.to);
        orvtest::pumpBriefly();
        EXPECT_EQ(button.getToggleState(), step.on);
        EXPECT_EQ(leftLabelOf(button), step.on ? "Continuous" : "Stepped");
        // Counts only steps whose expected state differs from the previous one. For true, false,
        // true, true, true this gives 1, 2, 3, 3, 3, so a drag-off or an outside press must not
        // notify.
        changes += step.on != previous ? 1 : 0;
        previous = step.on;
        EXPECT_EQ(notifications, changes);
    }
}

} // namespace
