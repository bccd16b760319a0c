/*
 * Checks LookAndFeelOverlay and its variants by recording what their drawing calls emit with
 * orvtest::record, then comparing draw-op areas, gradient stops, glyph runs and colours against
 * fixed numbers, mostly at scales 1 and 1.5. Each test builds a fresh look-and-feel and a bare
 * JUCE component, and sets the public scale field before anything is drawn or sized. Results are
 * read back through ofKind, glyphs and containsGlyphRun. Expected text runs are built with the
 * same embedded font through fittedTextGlyphs, so a change in font or layout shows up as a missing
 * run rather than as a pixel difference.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/lookandfeel/LfBubbleTextEditor.h"
#include "ui/lookandfeel/LfTextEditor.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

// First and last gradient colours as ARGB words, together with the start and end y of the gradient
// line.
struct GradientStops
{
    juce::uint32 top, bottom;
    float y1, y2;
};

// Dereferences op.fill.gradient without a check, so callers must pass a gradient-filled op; with a
// one-colour gradient, top and bottom are the same.
GradientStops stops(const DrawOp& op)
{
    const auto& gr = *op.fill.gradient;
    return { gr.getColour(0).getARGB(), gr.getColour(gr.getNumColours() - 1).getARGB(), gr.point1.y, gr.point2.y };
}

TEST(LookAndFeelOverlay, ButtonBoxReleasedAndHeldDown)
{
    LookAndFeelOverlay laf;
    juce::TextButton button("OK");
    button.setBounds(0, 0, 100, 24);

    // Neither highlighted nor pressed: four stacked paths. The first two are 23 high and the
    // second is offset by half a pixel, then come insets of 1 and 2 pixels on each side.
    const auto released = orvtest::record([&](juce::Graphics& g) {
                              laf.drawButtonBackground(g, button, juce::Colours::red, false, false);
                          }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(released.size(), 4u);
    EXPECT_EQ(released[0].area, R(0, 0, 100, 23));
    EXPECT_EQ(released[1].area, R(0.5f, 0.5f, 100, 23));
    EXPECT_EQ(released[2].area, R(1, 1, 98, 21));
    EXPECT_EQ(released[3].area, R(2, 2, 96, 19));
    // The innermost path carries the face gradient, which runs from its top at y 2 to y 20, one
    // pixel above its bottom edge at 21.
    const auto g1 = stops(released[3]);
    EXPECT_EQ(g1.top, 0xffeaeaeau);
    EXPECT_EQ(g1.bottom, 0xffddddddu);
    EXPECT_FLOAT_EQ(g1.y1, 2.0f);
    EXPECT_FLOAT_EQ(g1.y2, 20.0f);

    // Pressed and highlighted drops one path and uses the full height of 24, and the face gradient
    // starts from a different top colour.
    const auto down = orvtest::record([&](juce::Graphics& g) {
                          laf.drawButtonBackground(g, button, juce::Colours::red, true, true);
                      }).ofKind(DrawOp::fillPath);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[0].area, R(0, 0, 100, 24));
    EXPECT_EQ(down[1].area, R(1, 1, 98, 22));
    EXPECT_EQ(down[2].area, R(2, 2, 96, 20));
    EXPECT_EQ(stops(down[2]).top, 0xffe7e7e7u);
}

TEST(LookAndFeelOverlay, EmbossedButtonTextMovesDownWhenPressed)
{
    LookAndFeelOverlay laf;
    juce::TextButton button("Save");
    button.setBounds(0, 0, 100, 24);
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff223344u));
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    for (bool down : { false, true })
    {
        // d shifts both runs down by one pixel when pressed: the white run moves from y 3 to 4 and
        // the text run from y 2 to 3, so the white run always sits one pixel below the text.
        const int d = down ? 1 : 0;
        const auto glyphs =
            orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, down); }).glyphs();
        EXPECT_TRUE(orvtest::containsGlyphRun(
            glyphs, orvtest::fittedTextGlyphs(font, "Save", { 1, 3 + d, 98, 16 }, juce::Justification::centred, 2)));
        EXPECT_TRUE(orvtest::containsGlyphRun(
            glyphs, orvtest::fittedTextGlyphs(font, "Save", { 1, 2 + d, 98, 16 }, juce::Justification::centred, 2)));
        // The white run is drawn first and the button's text colour last, so the front and back of
        // the glyph list tell the two runs apart.
        EXPECT_EQ(glyphs.front().colour().getARGB(), 0xffffffffu);
        EXPECT_EQ(glyphs.back().colour().getARGB(), 0xff223344u);
    }
    // Disabled keeps the white run opaque but draws the text in the same RGB at alpha 0x80.
    button.setEnabled(false);
    const auto disabled = orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); });
    EXPECT_EQ(disabled.glyphs().front().colour().getARGB(), 0xffffffffu);
    EXPECT_EQ(disabled.glyphs().back().colour().getARGB(), 0x80223344u);
}

TEST(LookAndFeelOverlay, ToggleTickBoxAndTextAtTwoScales)
{
    struct Case
    {
        float scale;
        R white, ticked;
        int textX, widthLess;
    };
    // The white box and the tick grow with the scale, while the box keeps its 2-pixel left edge.
    // The text offset and the width taken from the text area grow too: 22 becomes 33 and 18
    // becomes 27.
    for (const Case c : { Case{ 1.0f, R(2, 5, 13, 13), R(6, 9, 5, 5), 22, 18 },
                          Case{ 1.5f, R(2, 5.5f, 21.5f, 21.5f), R(9, 12.5f, 7.5f, 7.5f), 33, 27 } })
    {
        LookAndFeelOverlay laf;
        laf.scale = c.scale;
        juce::ToggleButton button("Linear");
        button.setBounds(0, 0, 120, 30);
        button.setToggleState(true, juce::dontSendNotification);
        const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); });
        // Six filled rectangles: index 2 is the white box and index 3 the gradient. The tick is
        // drawn twice, with index 4 shifted (1, 1) beneath index 5.
        const auto rects = rec.ofKind(DrawOp::fillRect);
        ASSERT_EQ(rects.size(), 6u);
        EXPECT_EQ(rects[2].area, c.white) << c.scale;
        EXPECT_EQ(stops(rects[3]).top, 0xfff9f9f9u); // always asked for the highlighted look
        EXPECT_EQ(rects[5].area, c.ticked) << c.scale;
        EXPECT_EQ(rects[4].area, c.ticked.translated(1, 1)) << c.scale;

        // The label is laid out with the regular font at 14 * scale, centred left in the area to
        // the right of the box.
        const auto run =
            orvtest::fittedTextGlyphs(EmbeddedFonts::getRegularFont(14.0f * c.scale), "Linear",
                                      { c.textX, 1, 120 - c.widthLess, 30 }, juce::Justification::centredLeft, 10);
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), run)) << c.scale;
    }
}

TEST(LookAndFeelOverlay, AlertButtonHeightFollowsTheScale)
{
    LookAndFeelOverlay laf;
    // 22 pixels times the scale, rounded to the nearest integer: 27.5 becomes 28 at 1.25, and 33
    // stays 33 at 1.5.
    EXPECT_EQ(laf.getAlertWindowButtonHeight(), 22);
    laf.scale = 1.25f;
    EXPECT_EQ(laf.getAlertWindowButtonHeight(), 28);
    laf.scale = 1.5f;
    EXPECT_EQ(laf.getAlertWindowButtonHeight(), 33);
}

TEST(LookAndFeelOverlay, ComboLabelSeparatorAndSliderTextBoxSizes)
{
    juce::ComboBox box;
    box.setBounds(0, 0, 120, 22);
    juce::Label label;
    // For each scale: the expected combo label bounds, which lose one more pixel of width and
    // height at 1.5, and the separator item width of 50 * scale, while its height stays 10.
    for (const auto& [scale, bounds, separatorWidth] :
         { std::tuple<float, juce::Rectangle<int>, int>{ 1.0f, { 1, 1, 118, 20 }, 50 },
           { 1.5f, { 1, 1, 117, 19 }, 75 } })
    {
        LookAndFeelOverlay laf;
        laf.scale = scale;
        laf.positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), bounds);
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize({}, true, 0, w, h);
        EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(separatorWidth, 10));
        // The slider text box keeps 50 by 20 pixels and a 14-pixel font at both scales.
        juce::Slider slider;
        std::unique_ptr<juce::Label> textBox(laf.createSliderTextBox(slider));
        EXPECT_EQ(textBox->getBounds().getWidth(), 50);
        EXPECT_EQ(textBox->getBounds().getHeight(), 20);
        EXPECT_FLOAT_EQ(textBox->getFont().getHeight(), 14.0f);
        const auto paths = orvtest::record([&](juce::Graphics& g) {
                               laf.drawComboBox(g, 120, 22, false, 90, 0, 30, 22, box);
                           }).ofKind(DrawOp::fillPath);
        // The first path stops one pixel short of the 22-pixel height.
        EXPECT_EQ(paths.front().area, R(0, 0, 120, 21));
        EXPECT_EQ(paths.size(), 4u); // the grey box only, no arrow
    }
}

// Overlay menus keep the row height the menu asks for and shrink the font to fit it; without one
// a row is 1.3 font heights. The text always has a row height's room on each side.
TEST(LookAndFeelOverlay, PopupRowsTakeTheMenusStandardHeight)
{
    const juce::String text = "Load preset";
    // Rounds the string width up, because the item width is an integer.
    const auto widthAt = [&](float fontHeight) {
        return (int) std::ceil(EmbeddedFonts::getRegularFont(fontHeight).getStringWidthFloat(text));
    };
    struct Case
    {
        float scale;
        int standardHeight;
        int height;
        float fontHeight;
    };
    // A standard height of 0 gives round(14 * scale * 1.3), so 18.2 becomes 18 and 27.3 becomes
    // 27. A larger standard height is kept with the normal font; a smaller one, 13 or 20, is also
    // kept, and the font shrinks to that height / 1.3.
    const Case cases[] = {
        { 1.0f, 0, 18, 14.0f }, { 1.0f, 24, 24, 14.0f }, { 1.0f, 13, 13, 13.0f / 1.3f },
        { 1.5f, 0, 27, 21.0f }, { 1.5f, 30, 30, 21.0f }, { 1.5f, 20, 20, 20.0f / 1.3f },
    };
    for (const auto& c : cases)
    {
        LookAndFeelOverlay laf;
        laf.scale = c.scale;
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize(text, false, c.standardHeight, w, h);
        EXPECT_EQ(h, c.height) << c.scale << " " << c.standardHeight;
        // Width is the rounded-up text width plus 2 * row height; at scale 1 with standard height
        // 24, that adds 48 pixels to the text.
        EXPECT_EQ(w, widthAt(c.fontHeight) + 2 * c.height) << c.scale << " " << c.standardHeight;
    }
}

TEST(LookAndFeelOverlay, LabelsGetABlackFrameUnlessEdited)
{
    LookAndFeelOverlay laf;
    juce::Label label({}, "Name");
    label.setBounds(0, 0, 80, 20);
    // With default colours the last filled rectangle is opaque black, so the frame comes after any
    // background fill; the glyph check shows the text is still drawn.
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_GE(rects.size(), 4u);
    EXPECT_EQ(rects.back().colour().getARGB(), 0xff000000u);
    EXPECT_FALSE(rec.glyphs().empty());
}

TEST(LookAndFeelOverlay, TooltipWrapsAtItsScaledWidth)
{
    const juce::String tip = juce::String::repeatedString("word ", 200);
    LookAndFeelOverlay laf;
    // The 1000-character tip must wrap. At scale 1 it is 250 to 300 pixels wide, and at 1.5 the
    // same limits times 1.5. It is placed at (0, 0) even though the mouse is at (500, 500).
    const auto at1 = laf.getTooltipBounds(tip, { 500, 500 }, { 0, 0, 2000, 2000 });
    EXPECT_EQ(at1.getPosition(), juce::Point<int>(0, 0));
    EXPECT_LE(at1.getWidth(), 300);
    EXPECT_GT(at1.getWidth(), 250);
    laf.scale = 1.5f;
    const auto at15 = laf.getTooltipBounds(tip, { 500, 500 }, { 0, 0, 2000, 2000 });
    EXPECT_LE(at15.getWidth(), 450);
    EXPECT_GT(at15.getWidth(), 375);
}

TEST(LookAndFeelOverlay, TitleBarHasOnlyACloseButtonAtTheRight)
{
    LookAndFeelOverlay laf;
    // Minimise and maximise give null, so positionDocumentWindowButtons only ever gets the close
    // button here.
    EXPECT_EQ(laf.createDocumentWindowButton(juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ(laf.createDocumentWindowButton(juce::DocumentWindow::maximiseButton), nullptr);
    std::unique_ptr<juce::Button> close(laf.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getName(), "close");

    juce::DocumentWindow window("Dialog", juce::Colours::white, 0, false);
    // For a title bar at y 5 and 400 wide: a 26-pixel bar gives a 23 by 10 button, 31 from the
    // right edge and 9 down. A 20-pixel bar gives 18 by 7, 25 from the right and 6 down.
    for (const auto& [titleBarH, expected] : { std::pair<int, juce::Rectangle<int>>{ 26, { 400 - 31, 5 + 9, 23, 10 } },
                                               { 20, { 400 - 25, 5 + 6, 18, 7 } } })
    {
        laf.positionDocumentWindowButtons(window, 0, 5, 400, titleBarH, nullptr, nullptr, close.get(), true);
        EXPECT_EQ(close->getBounds(), expected);
    }
}

TEST(OverlayVariants, TextEditorFieldsAndLabelFonts)
{
    LookAndFeelOverlay overlay;
    LfTextEditor textEditor;
    juce::TextEditor editor;
    editor.setBounds(0, 0, 100, 20);
    // Draws the background and then the outline for the same editor into one recording, so the op
    // count covers both calls.
    const auto field = [&](juce::LookAndFeel& laf) {
        return orvtest::record([&](juce::Graphics& g) {
            laf.fillTextEditorBackground(g, 100, 20, editor);
            laf.drawTextEditorOutline(g, 100, 20, editor);
        });
    };
    const auto plain = field(textEditor);
    // LfTextEditor emits a single fill and no outline op.
    ASSERT_EQ(plain.ops.size(), 1u);
    EXPECT_EQ(plain.ops[0].colour().getARGB(), 0xffeeeeeeu);
    EXPECT_EQ(field(overlay).ops.front().colour().getARGB(), 0xffe0e0e0u);

    textEditor.scale = 1.5f;
    overlay.scale = 1.5f;
    juce::Label label;
    // The label font scales from 15 in LfTextEditor and from 14 in the overlay, giving 22.5 and 21
    // at 1.5.
    EXPECT_FLOAT_EQ(textEditor.getLabelFont(label).getHeight(), 22.5f);
    EXPECT_FLOAT_EQ(overlay.getLabelFont(label).getHeight(), 21.0f);
}

TEST(OverlayVariants, BubbleLabelTextIsAlwaysBlack)
{
    LfBubbleTextEditor laf;
    juce::Label label({}, "Help text");
    label.setBounds(0, 0, 120, 40);
    // Red text, a blue background and the disabled state are all set, so any path that honoured
    // them would show: no glyph may take another colour and no rectangle may be filled blue.
    label.setColour(juce::Label::textColourId, juce::Colours::red);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::blue);
    label.setEnabled(false);
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); });
    for (const auto& glyph : rec.glyphs())
        EXPECT_EQ(glyph.colour().getARGB(), 0xff000000u);
    for (const auto& rect : rec.ofKind(DrawOp::fillRect))
        EXPECT_NE(rect.colour(), juce::Colours::blue);
}

TEST(OverlayVariants, CheckboxMarkSitsOnTheButtonBox)
{
    // The box is 15 * scale square from y 5. At both scales the mark centre sits 1 pixel right of
    // and 2 above the box centre: (7.5, 12.5) becomes (8.5, 10.5), and (11.25, 16.25) becomes
    // (12.25, 14.25).
    for (const auto& [scale, box, centre] :
         { std::tuple<float, R, juce::Point<float>>{ 1.0f, R(0, 5, 15, 15), { 8.5f, 10.5f } },
           { 1.5f, R(0, 5, 22.5f, 22.5f), { 12.25f, 14.25f } } })
    {
        LookAndFeelOverlayCheckbox laf;
        laf.scale = scale;
        juce::ToggleButton button("Check for updates");
        button.setBounds(0, 0, 200, 30);
        button.setToggleState(true, juce::dontSendNotification);
        const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); });
        const auto paths = rec.ofKind(DrawOp::fillPath);
        ASSERT_GE(paths.size(), 4u);
        // The first path is the box, one pixel short of its full height.
        EXPECT_EQ(paths[0].area, R(box.getX(), box.getY(), box.getWidth(), box.getHeight() - 1.0f)) << scale;

        // The mark is the same glyph drawIconGlyph puts centred on the expected point.
        // The area is made outside the lambda: C++17 lets no lambda capture a structured binding.
        const float h = 13.0f * scale;
        // A 100-pixel square around the expected centre, so that drawIconGlyph centres its glyph
        // on that point.
        const R glyphArea(centre.x - 50.0f, centre.y - 50.0f, 100.0f, 100.0f);
        const auto expected = orvtest::record([&](juce::Graphics& g) { drawIconGlyph(g, 0xF00C, h, glyphArea); });
        const auto marks = rec.ofKind(DrawOp::drawGlyph);
        ASSERT_GE(marks.size(), 2u);
        EXPECT_TRUE(orvtest::containsGlyphRun(marks, expected.glyphs())) << scale;
        // The mark is drawn twice: first as a faint shadow at alpha 0x22, then in opaque black.
        EXPECT_EQ(marks[1].colour().getARGB(), 0xff000000u);
        EXPECT_EQ(marks[0].colour().getARGB(), 0x22000000u);
    }
}

TEST(OverlayVariants, SymbolGlyphHeights)
{
    LookAndFeelOverlaySymbol laf;
    juce::ToggleButton button;
    button.setBounds(0, 0, 24, 24);
    // Returns the font height of the first glyph drawn for the given button text; each call
    // replaces the button text.
    const auto height = [&](const juce::String& text) {
        button.setButtonText(text);
        return orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); })
            .glyphs()
            .front()
            .fontHeight;
    };
    // The height depends on which single character is shown, and two characters use 11.
    EXPECT_FLOAT_EQ(height(juce::String::charToString(0xF062)), 10.0f);
    EXPECT_FLOAT_EQ(height(juce::String::charToString(0xF00D)), 11.0f);
    EXPECT_FLOAT_EQ(height(juce::String::charToString(0xF062) + juce::String::charToString(0xF062)), 11.0f);

    juce::TextButton textButton(juce::String::charToString(0xF00D));
    textButton.setBounds(0, 0, 40, 24);
    laf.scale = 1.5f;
    const auto glyphs =
        orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, textButton, false, false); }).glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    // At 1.5 the text button uses 11 * 1.5 = 16.5. Two glyphs come back for one character, and the
    // first is drawn one pixel lower than the second.
    EXPECT_FLOAT_EQ(glyphs[0].fontHeight, 16.5f);
    EXPECT_FLOAT_EQ(glyphs[0].transform.getTranslationY() - glyphs[1].transform.getTranslationY(), 1.0f);
}
} // namespace
