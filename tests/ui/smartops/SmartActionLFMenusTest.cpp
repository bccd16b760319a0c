/*
 * Tests SmartActionLF's popup menu, tooltip and window drawing. Each test sets the look-and-feel's
 * scale, calls one sizing or drawing method, and checks the numbers it returns or the operations
 * caught by a recording Graphics context, filtered by kind into filled rectangles, filled paths
 * and glyphs. Expected areas, colours and glyph positions are fixed values worked out from the
 * item area and the scale, so any change to SmartActionLF's insets, padding or colours shows up as
 * an exact mismatch. Every test builds its own SmartActionLF, so no setting carries over between
 * tests.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/smartops/SmartActionLF.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

TEST(SmartActionLFMenus, IdealItemSizes)
{
    struct Case
    {
        float scale;
        bool separator;
        int standardHeight;
        int width, height; // width -1: text width plus twice the height
    };
    // Separator rows come out 10 high, or 12 when the caller passes 25, and always 50 wide. Text
    // rows grow with the scale: 21, 26 and 32 at scales 1, 1.25 and 1.5.
    const Case cases[] = {
        { 1.0f, true, 0, 50, 10 },
        { 1.0f, true, 25, 50, 12 },
        { 1.5f, true, 0, 50, 10 },
        { 1.0f, false, 0, -1, 21 },
        { 1.25f, false, 0, -1, 26 },
        { 1.5f, false, 0, -1, 32 },
        // The caller's standard height does not change an item's height.
        { 1.5f, false, 17, -1, 32 },
        { 1.0f, false, 40, -1, 21 },
    };
    for (const auto& c : cases)
    {
        SmartActionLF laf;
        laf.scale = c.scale;
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize("Pink Noise", c.separator, c.standardHeight, w, h);
        // The streamed fields identify the failing row, because the loop keeps going after a
        // failed case.
        EXPECT_EQ(h, c.height) << c.scale << " " << c.separator << " " << c.standardHeight;
        // For text rows the expected width is the string width in the 14-point regular font times
        // the scale, plus twice the row height. At scale 1 that adds 42 pixels to the text width.
        const int expectedW =
            c.width >= 0
                ? c.width
                : (int) EmbeddedFonts::getRegularFont(14.0f * c.scale).getStringWidthFloat("Pink Noise") + 2 * c.height;
        EXPECT_EQ(w, expectedW) << c.scale;
    }
}

TEST(SmartActionLFMenus, ItemTextsLineUpWhetherTickedOrNot)
{
    SmartActionLF laf;
    const juce::Rectangle<int> area(0, 0, 200, 21);
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    // r = (1, 1, 198, 19); icon column 19 * 5 / 4 = 23; text width 198 - 23 - 3.
    const auto run =
        orvtest::fittedTextGlyphs(font, "Select All", { 24, 1, 172, 19 }, juce::Justification::centredLeft, 1);

    // Both passes expect the same glyph run starting at x 24. The tick column is therefore
    // reserved even when there is no tick, so ticked and unticked texts line up.
    for (bool ticked : { false, true })
    {
        const auto rec = orvtest::record([&](juce::Graphics& g) {
            laf.drawPopupMenuItem(g, area, false, true, false, ticked, false, "Select All", {}, nullptr, nullptr);
        });
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), run)) << ticked;
        const auto paths = rec.ofKind(DrawOp::fillPath);
        ASSERT_EQ(paths.size(), ticked ? 1u : 0u);
        if (ticked)
        {
            // The expanded(0.01f) margin absorbs float rounding at the edges of the tick's path
            // bounds.
            EXPECT_TRUE(R(5, 5, 15, 11).expanded(0.01f).contains(paths[0].area));
        }
    }
}

TEST(SmartActionLFMenus, HighlightedInactiveItemAndIconOverTick)
{
    SmartActionLF laf;
    // The flags follow JUCE's order (separator, active, highlighted, ticked, submenu), so this
    // item is inactive but highlighted. It should draw one highlight rectangle inset by a pixel,
    // and its text at partial alpha.
    const auto rec = orvtest::record([&](juce::Graphics& g) {
        laf.drawPopupMenuItem(g, { 0, 0, 200, 21 }, false, false, true, false, false, "Save Reference", {}, nullptr,
                              nullptr);
    });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].area, R(1, 1, 198, 19));
    EXPECT_EQ(rects[0].colour().getARGB(), 0x99222222u);
    ASSERT_FALSE(rec.glyphs().empty());
    EXPECT_EQ(rec.glyphs().front().colour().getARGB(), 0x4cffffffu);

    // An item with both an icon and a tick shows the icon only.
    juce::DrawableRectangle icon;
    icon.setRectangle(juce::Parallelogram<float>(R(0, 0, 40, 40)));
    icon.setFill(juce::Colours::green);
    const auto withIcon = orvtest::record([&](juce::Graphics& g) {
        laf.drawPopupMenuItem(g, { 0, 0, 200, 21 }, false, true, false, true, false, "From File", {}, &icon, nullptr);
    });
    const auto paths = withIcon.ofKind(DrawOp::fillPath);
    ASSERT_FALSE(paths.empty());
    // Every filled path must be green, so every path comes from the icon; a tick would add a path
    // in another colour.
    for (const auto& p : paths)
        EXPECT_EQ(p.colour(), juce::Colours::green);
}

TEST(SmartActionLFMenus, SeparatorIsTwoEngravedLinesInTheMiddle)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SmartActionLF laf;
        laf.scale = scale;
        // The inset is 15.5 times the scale, truncated: 15 at scale 1 and 23 at scale 1.5. The two
        // one-pixel lines sit at y 44 and 45, the middle of the 40..50 area.
        const int inset = (int) (15.5f * scale);
        const auto rects =
            orvtest::record([&](juce::Graphics& g) {
                laf.drawPopupMenuItem(g, { 0, 40, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
            }).ofKind(DrawOp::fillRect);
        ASSERT_EQ(rects.size(), 2u) << scale;
        EXPECT_EQ(rects[0].area, R((float) inset, 44, (float) (200 - 2 * inset), 1)) << scale;
        EXPECT_EQ(rects[0].colour().getARGB(), 0x33000000u);
        EXPECT_EQ(rects[1].area, R((float) inset, 45, (float) (200 - 2 * inset), 1)) << scale;
        EXPECT_EQ(rects[1].colour().getARGB(), 0x22ffffffu);
    }

    // A separator only one pixel high draws only inside its own area.
    SmartActionLF laf;
    // Every filled rectangle must lie inside the one-pixel band. The lines may be clipped or left
    // out, but never drawn below the item.
    for (const auto& op :
         orvtest::record([&](juce::Graphics& g) {
             laf.drawPopupMenuItem(g, { 0, 40, 200, 1 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
         }).ofKind(DrawOp::fillRect))
        EXPECT_TRUE(R(0, 40, 200, 1).contains(op.area));
}

TEST(SmartActionLFMenus, BackgroundWithALightRimOnTopAndLeft)
{
    SmartActionLF laf;
    // First the whole 120 by 80 area is filled. Then two rim paths follow: a one-pixel top edge
    // centred on y 0, and a left edge centred on x 0 running from y 1 to y 79.
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawPopupMenuBackground(g, 120, 80); });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].area, R(0, 0, 120, 80));
    EXPECT_EQ(rects[0].colour().getARGB(), 0xff323232u);
    const auto rim = rec.ofKind(DrawOp::fillPath);
    ASSERT_EQ(rim.size(), 2u);
    EXPECT_EQ(rim[0].colour().getARGB(), 0x33ffffffu);
    EXPECT_EQ(rim[0].area, R(0, -0.5f, 120, 1));
    EXPECT_EQ(rim[1].area, R(-0.5f, 1, 1, 78));
}

TEST(SmartActionLFMenus, TooltipSizeAndText)
{
    for (float scale : { 1.0f, 1.25f })
    {
        SmartActionLF laf;
        laf.scale = scale;
        const juce::String tip = "Learns the spectrum of the input while audio plays; press again to stop.";
        // The bounds should sit at the origin and measure the text layout plus 16 times the scale
        // across and 8 times the scale down. The layout width is capped at 360.5 times the scale,
        // truncated to 360 or 450.
        const auto bounds = laf.getTooltipBounds(tip, { 700, 500 }, { 0, 0, 1000, 800 });
        const auto layout = laf.layoutTooltipText(tip, juce::Colours::black);
        EXPECT_EQ(bounds, juce::Rectangle<int>(0, 0, (int) (layout.getWidth() + 16.0f * scale),
                                               (int) (layout.getHeight() + 8.0f * scale)))
            << scale;
        EXPECT_LE(layout.getWidth(), (float) (int) (360.5f * scale));

        const auto rec =
            orvtest::record([&](juce::Graphics& g) { laf.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight()); });
        ASSERT_FALSE(rec.glyphs().empty());
        EXPECT_EQ(rec.glyphs().front().colour().getARGB(), 0xff000000u);
        EXPECT_FLOAT_EQ(rec.glyphs().front().fontHeight, 14.0f * scale);
        // The text block is centred: as much room on the left as on the right.
        float left = 1e9f;
        for (const auto& op : rec.glyphs())
            left = std::min(left, op.transform.getTranslationX());
        // The leftmost glyph should start near half the horizontal padding, 8 times the scale,
        // within a 2-pixel tolerance.
        EXPECT_NEAR(left, 8.0f * scale, 2.0f) << scale;
    }
}

TEST(SmartActionLFMenus, WindowGetsOnlyACloseButton)
{
    SmartActionLF laf;
    // The caller owns the returned button. Minimise and maximise return null, so the window gets
    // no button for them.
    std::unique_ptr<juce::Button> close(laf.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getName(), "close");
    EXPECT_NE(dynamic_cast<juce::ShapeButton*>(close.get()), nullptr);
    EXPECT_EQ(laf.createDocumentWindowButton(juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ(laf.createDocumentWindowButton(juce::DocumentWindow::maximiseButton), nullptr);
}

TEST(SmartActionLFMenus, TitleBarShortensALongTitle)
{
    SmartActionLF laf;
    juce::DocumentWindow window("Reference Analysis Of A Long Audio File Name", juce::Colours::black, 0, false);
    const auto font = EmbeddedFonts::getSemiBoldFont(24.0f);
    const auto rec = orvtest::record(
        [&](juce::Graphics& g) { laf.drawDocumentWindowTitleBar(window, g, 400, 30, 0, 150, nullptr, true); });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].colour().getARGB(), 0xff272727u);
    // Shadow and title each stay within 150 pixels from their start.
    const auto glyphs = rec.glyphs();
    ASSERT_FALSE(glyphs.empty());
    // A shadow plus the full title would need twice the name's length in glyphs. Fewer than that
    // shows the title was shortened.
    EXPECT_LT(glyphs.size(), (size_t) window.getName().length() * 2);
    for (const auto& op : glyphs)
        EXPECT_LT(op.transform.getTranslationX(), 14.0f + 150.0f);
    // The shadow is drawn first in black, and the title is drawn last in white on top of it.
    EXPECT_EQ(glyphs.front().colour().getARGB(), 0xff000000u);
    EXPECT_EQ(glyphs.back().colour().getARGB(), 0xffffffffu);
    juce::ignoreUnused(font);
}
} // namespace
