/*
 * Checks the context-menu, overlay-button, big-label and toolbar look-and-feels by recording their
 * draws and comparing areas, colours, gradients and glyph runs. Menu tests trace item sizes,
 * highlight and separator rectangles, tick placement, section headers and tooltip bounds across
 * scales. Toolbar tests cover the three-layer glass button and how toggle state and enablement
 * change its gradients, the heights of symbol glyphs, and the placement of the A/B letters. A
 * toolbar combo box copies its menu colour into the look-and-feel, and later drawing of the popup
 * background uses that copied state.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/lookandfeel/LookAndFeelBigLabel.h"
#include "ui/lookandfeel/LookAndFeelContextMenu.h"
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"
#include "ui/lookandfeel/LookAndFeelToolbar.h"
#include "ui/lookandfeel/LookAndFeelToolbarAB.h"
#include "ui/lookandfeel/LookAndFeelToolbarBA.h"
#include "ui/lookandfeel/LookAndFeelToolbarSymbol.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

TEST(LookAndFeelContextMenu, ItemGeometryAtScaleOne)
{
    LookAndFeelContextMenu laf;
    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize("Copy", false, 0, w, h);
    EXPECT_EQ(h, 21);
    // At scale 1 an item is 21 high. Its width is the string width rounded up, plus 42.
    EXPECT_EQ(w, (int) std::ceil(EmbeddedFonts::getRegularFont(14.0f).getStringWidthFloat("Copy")) + 42);

    const auto rec = orvtest::record([&](juce::Graphics& g) {
        // Arguments: not a separator, active, highlighted, ticked, no sub-menu.
        laf.drawPopupMenuItem(g, { 0, 0, 200, 21 }, false, true, true, true, false, "Copy", {}, nullptr, nullptr);
    });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].area, R(1, 1, 198, 19));
    EXPECT_EQ(rects[0].colour().getARGB(), 0xFFE0E0E0u);
    // The tick is fitted into the icon column reduced by 4 pixels.
    const auto tick = rec.ofKind(DrawOp::fillPath);
    ASSERT_EQ(tick.size(), 1u);
    // The icon column is 1,1,23,19, and shrinking it by 4 gives 5,5,15,11. The tick path must lie
    // inside that box, allowing for float rounding.
    EXPECT_TRUE(R(5, 5, 15, 11).expanded(0.01f).contains(tick[0].area));
    const auto run = orvtest::fittedTextGlyphs(EmbeddedFonts::getRegularFont(14.0f), "Copy", { 24, 1, 172, 19 },
                                               juce::Justification::centredLeft, 1);
    EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), run));
}

TEST(LookAndFeelContextMenu, LargerScalesAndLowRows)
{
    LookAndFeelContextMenu laf;
    laf.scale = 1.5f;
    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize("Paste", false, 0, w, h);
    // With no standard height, 21 * 1.5 = 31.5 rounds to 32. With a standard height of 20 the item
    // is 1.5 * 20 / 1.3, about 23.08, which rounds to 23.
    EXPECT_EQ(h, 32);
    laf.getIdealPopupMenuItemSize("Paste", false, 20, w, h);
    EXPECT_EQ(h, juce::roundToInt(1.5f * 20.0f / 1.3f));

    // A row lower than 1.3 times the font shrinks the font to fit.
    const auto glyphs = orvtest::record([&](juce::Graphics& g) {
                            laf.drawPopupMenuItem(g, { 0, 0, 200, 13 }, false, true, false, false, false, "Paste", {},
                                                  nullptr, nullptr);
                        }).glyphs();
    ASSERT_FALSE(glyphs.empty());
    // A 13-pixel row gives a font of 13 / 1.3 = 10.
    EXPECT_NEAR(glyphs[0].fontHeight, 10.0f, 1e-3f);
}

TEST(LookAndFeelContextMenu, SeparatorHeaderAndTooltip)
{
    LookAndFeelContextMenu laf;
    const auto rects =
        orvtest::record([&](juce::Graphics& g) {
            // A separator in a 200x10 row draws two one-pixel lines inset 4 on each side: a faint
            // dark one at y 4 and a faint light one at y 5 below it.
            laf.drawPopupMenuItem(g, { 0, 0, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        }).ofKind(DrawOp::fillRect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].area, R(4, 4, 192, 1));
    EXPECT_EQ(rects[0].colour().getARGB(), 0x20000000u);
    EXPECT_EQ(rects[1].area, R(4, 5, 192, 1));
    EXPECT_EQ(rects[1].colour().getARGB(), 0x10ffffffu);

    const auto header = orvtest::record([&](juce::Graphics& g) {
        laf.drawPopupMenuSectionHeader(g, { 0, 0, 200, 30 }, "User");
    });
    // In a 30-high area the header text sits bottom-left in a box 6 pixels shorter, inset 4 on
    // each side, in the 14-point semibold font.
    const auto run = orvtest::fittedTextGlyphs(EmbeddedFonts::getSemiBoldFont(14.0f), "User", { 4, 0, 192, 24 },
                                               juce::Justification::bottomLeft, 1);
    EXPECT_TRUE(orvtest::containsGlyphRun(header.glyphs(), run));

    // Tooltips are never scaled: 200 pixels of text plus a 6-pixel margin, at the origin.
    laf.scale = 1.5f;
    const auto tip = laf.getTooltipBounds(juce::String::repeatedString("word ", 100), { 300, 300 }, { 0, 0, 900, 900 });
    // Even at scale 1.5 a long tooltip wraps to at most 206 pixels, and it is placed at the origin
    // rather than at the mouse position.
    EXPECT_EQ(tip.getPosition(), juce::Point<int>(0, 0));
    EXPECT_LE(tip.getWidth(), 206);
    EXPECT_GT(tip.getWidth(), 100);
}

TEST(LookAndFeelContextMenu, ControlsDrawOnlyTheirTexts)
{
    LookAndFeelContextMenu laf;
    juce::ToggleButton toggle("Option");
    toggle.setBounds(0, 0, 100, 24);
    toggle.setEnabled(false);
    juce::ComboBox box;
    box.setBounds(0, 0, 100, 24);
    juce::Label label({}, "hidden");
    label.setBounds(0, 0, 50, 20);
    const auto rec = orvtest::record([&](juce::Graphics& g) {
        laf.drawToggleButton(g, toggle, false, false);
        laf.drawComboBox(g, 100, 24, false, 0, 0, 0, 0, box);
        laf.drawLabel(g, label);
    });
    // In a context menu the toggle, the combo box and the label draw no rectangles or shapes.
    EXPECT_TRUE(rec.ofKind(DrawOp::fillRect).empty());
    EXPECT_TRUE(rec.ofKind(DrawOp::fillPath).empty());
    // A disabled toggle's text is drawn in full: its colour replaces the faded opacity.
    EXPECT_FLOAT_EQ(rec.glyphs().back().opacity, 1.0f);

    juce::Label text;
    laf.positionComboBoxText(box, text);
    // The combo text label is inset one pixel on every side of the 100x24 box.
    EXPECT_EQ(text.getBounds(), juce::Rectangle<int>(1, 1, 98, 22));
}

TEST(OverlayButtonLookAndFeels, ButtonTextAndToggleColours)
{
    LookAndFeelOverlayButton laf;
    juce::TextButton button("General");
    button.setBounds(0, 0, 120, 30);
    const auto font = EmbeddedFonts::getSemiBoldFont(14.0f);
    const auto glyphs =
        orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); }).glyphs();
    // The text is drawn twice, once at y 5 and once at y 4. The one drawn last is the text itself,
    // in 0xff111111.
    EXPECT_TRUE(orvtest::containsGlyphRun(
        glyphs, orvtest::fittedTextGlyphs(font, "General", { 1, 5, 118, 22 }, juce::Justification::centred, 2)));
    EXPECT_TRUE(orvtest::containsGlyphRun(
        glyphs, orvtest::fittedTextGlyphs(font, "General", { 1, 4, 118, 22 }, juce::Justification::centred, 2)));
    EXPECT_EQ(glyphs.back().colour().getARGB(), 0xff111111u);

    juce::ToggleButton toggle("Sliders");
    toggle.setBounds(0, 0, 120, 30);
    toggle.setEnabled(false);
    const auto colourOf = [&](bool on, bool highlighted) {
        toggle.setToggleState(on, juce::dontSendNotification);
        return orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, toggle, highlighted, false); })
            .glyphs()
            .back()
            .colour()
            .getARGB();
    };
    // For a disabled toggle, off and not under the mouse gives grey. Being on or being highlighted
    // gives black, so being disabled does not fade it.
    EXPECT_EQ(colourOf(false, false), 0xff999999u);
    EXPECT_EQ(colourOf(true, false), 0xff000000u);
    EXPECT_EQ(colourOf(false, true), 0xff000000u);
}

TEST(OverlayButtonLookAndFeels, LabelsAreEmbossedAndBigLabelsKeepTheirColour)
{
    LookAndFeelOverlayButton overlayButton;
    LookAndFeelBigLabel bigLabel;
    overlayButton.scale = 1.5f;
    bigLabel.scale = 1.5f;
    juce::Label label({}, "About");
    label.setBounds(0, 0, 200, 20);
    label.setBorderSize({ 1, 5, 1, 5 });
    label.setColour(juce::Label::textColourId, juce::Colour(0xff204060u));
    label.setEnabled(false);

    const auto small = orvtest::record([&](juce::Graphics& g) { overlayButton.drawLabel(g, label); }).glyphs();
    ASSERT_FALSE(small.empty());
    // At scale 1.5 the overlay-button label uses a 24-point semibold font. It is embossed in white
    // first, then the label's own colour at half alpha because it is disabled.
    EXPECT_FLOAT_EQ(small.front().fontHeight, 24.0f);
    EXPECT_EQ(small.front().colour().getARGB(), 0xffffffffu);
    EXPECT_EQ(small.back().colour().getARGB(), 0x80204060u);
    const auto run = orvtest::fittedTextGlyphs(EmbeddedFonts::getSemiBoldFont(24.0f), "About", { 5, 1, 200, 20 },
                                               label.getJustificationType(), 1, 1.0f);
    EXPECT_TRUE(orvtest::containsGlyphRun(small, run));

    const auto big = orvtest::record([&](juce::Graphics& g) { bigLabel.drawLabel(g, label); }).glyphs();
    // The big label uses 36 points at scale 1.5 and draws in 0xff111111 whatever colour the label
    // sets.
    EXPECT_FLOAT_EQ(big.front().fontHeight, 36.0f);
    EXPECT_EQ(big.back().colour().getARGB(), 0xff111111u);
}

TEST(LookAndFeelToolbar, GlassBodyShadesByStateAndEnablement)
{
    LookAndFeelToolbar laf;
    const juce::Colour base(0xff808080u);
    const auto layers = [&](bool down, bool enabled) {
        // Three filled paths: an outer rim of 58x19 at 1,1, a middle body of 56x18 at 1,1, and an
        // inner layer of 56x17 at 2,2.
        return orvtest::record([&](juce::Graphics& g) { laf.drawGlassButtonShape(g, down, enabled, base, 60, 20); })
            .ofKind(DrawOp::fillPath);
    };
    const auto raised = layers(false, true);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0].area, R(1, 1, 58, 19));
    EXPECT_EQ(raised[1].area, R(1, 1, 56, 18));
    EXPECT_EQ(raised[2].area, R(2, 2, 56, 17));
    // Raised, the middle gradient starts at the base colour and the inner one ends at 0.36 of its
    // brightness. Pressed, the middle starts at 0.7. Disabled, the middle starts at 0.5 and the
    // outer at 0.52 brightness with half alpha.
    EXPECT_EQ(raised[1].fill.gradient->getColour(0), base);
    EXPECT_EQ(raised[2].fill.gradient->getColour(1), base.withMultipliedBrightness(0.36f));

    const auto pressed = layers(true, true);
    EXPECT_EQ(pressed[1].fill.gradient->getColour(0), base.withMultipliedBrightness(0.7f));

    const auto disabled = layers(false, false);
    EXPECT_EQ(disabled[0].fill.gradient->getColour(0), base.withMultipliedBrightness(0.52f).withMultipliedAlpha(0.5f));
    EXPECT_EQ(disabled[1].fill.gradient->getColour(0), base.withMultipliedBrightness(0.5f));
}

TEST(LookAndFeelToolbar, ToggleOnLooksPressedButSymbolTogglesDoNot)
{
    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol symbol;
    juce::ToggleButton button(juce::String::charToString(0xF062));
    button.setBounds(0, 0, 30, 20);
    button.setToggleState(true, juce::dontSendNotification);
    const auto base = button.findColour(juce::TextButton::buttonColourId);
    const auto middleTop = [&](juce::LookAndFeel& laf) {
        return orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); })
            .ofKind(DrawOp::fillPath)[1]
            .fill.gradient->getColour(0);
    };
    // Under the plain toolbar an "on" toggle starts its middle gradient at 0.7 brightness, like a
    // pressed button. The symbol class keeps the base colour.
    button.setLookAndFeel(&toolbar);
    EXPECT_EQ(middleTop(toolbar), toolbar.findColour(juce::TextButton::buttonColourId).withMultipliedBrightness(0.7f));
    button.setLookAndFeel(&symbol);
    EXPECT_EQ(middleTop(symbol), symbol.findColour(juce::TextButton::buttonColourId));
    button.setLookAndFeel(nullptr);
    juce::ignoreUnused(base);
}

TEST(LookAndFeelToolbar, SymbolGlyphHeights)
{
    struct Case
    {
        juce::String text;
        float height;
    };
    const auto glyph = [](juce::juce_wchar c) { return juce::String::charToString(c); };
    // Four of the symbols get 10, 13 or 12.4. Other text, such as "Undo", gets the default of
    // 12.4.
    for (const auto& c : { Case{ glyph(0xF060), 10.0f }, Case{ glyph(0xF0D8), 10.0f }, Case{ glyph(0xF004), 10.0f },
                           Case{ glyph(0xF27E), 13.0f }, Case{ glyph(0xF013), 12.4f }, Case{ "Undo", 12.4f } })
        EXPECT_FLOAT_EQ(LookAndFeelToolbarSymbol::glyphHeightFor(c.text), c.height) << c.text;

    LookAndFeelToolbarSymbol laf;
    laf.scale = 1.5f;
    juce::ToggleButton button(glyph(0xF27E));
    button.setBounds(0, 0, 30, 20);
    const auto glyphs =
        orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); }).glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    // At scale 1.5 the 13-point symbol is drawn at 19.5. The first of its two glyphs is drawn in
    // 0x99000000.
    EXPECT_FLOAT_EQ(glyphs[0].fontHeight, 19.5f);
    EXPECT_EQ(glyphs[0].colour().getARGB(), 0x99000000u);
}

TEST(LookAndFeelToolbar, ABLettersSitEitherSideOfTheCentre)
{
    for (float scale : { 1.0f, 1.5f })
    {
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        ab.scale = ba.scale = scale;
        juce::ToggleButton button;
        button.setBounds(0, 0, 40, 20);
        // The letters move k pixels away from the centre, 5 at scale 1 and 8 at 1.5. Both start
        // from the box 1,4,38,12 inside the 40x20 button, in the default font at 14 * scale.
        const int k = scale == 1.0f ? 5 : 8;
        const auto font = juce::Font().withHeight(14.0f * scale);
        const auto a = orvtest::fittedTextGlyphs(font, "A", { 1 - k, 4, 38, 12 }, juce::Justification::centred, 2);
        const auto b = orvtest::fittedTextGlyphs(font, "B", { k + 1, 4, 38, 12 }, juce::Justification::centred, 2);
        for (bool on : { false, true })
        {
            button.setToggleState(on, juce::dontSendNotification);
            const auto glyphsAB =
                orvtest::record([&](juce::Graphics& g) { ab.drawToggleButton(g, button, false, false); }).glyphs();
            const auto glyphsBA =
                orvtest::record([&](juce::Graphics& g) { ba.drawToggleButton(g, button, false, false); }).glyphs();
            ASSERT_EQ(glyphsAB.size(), 4u);
            EXPECT_TRUE(orvtest::containsGlyphRun(glyphsAB, a)) << scale;
            EXPECT_TRUE(orvtest::containsGlyphRun(glyphsAB, b)) << scale;
            // Each letter is a shadow glyph followed by the letter. In AB the A is opaque white
            // and the B half white, in BA the other way round, and toggle state does not change
            // either.
            EXPECT_EQ(glyphsAB[1].colour().getARGB(), 0xffffffffu);
            EXPECT_EQ(glyphsAB[3].colour().getARGB(), 0x7fffffffu);
            EXPECT_EQ(glyphsBA[1].colour().getARGB(), 0x7fffffffu);
            EXPECT_EQ(glyphsBA[3].colour().getARGB(), 0xffffffffu);
        }
        button.setEnabled(false);
        const auto disabled =
            orvtest::record([&](juce::Graphics& g) { ab.drawToggleButton(g, button, false, false); }).glyphs();
        // Disabled, the shadow is 0x55 black and both letters drop to half their alpha: 0x80 and
        // 0x40 white.
        EXPECT_EQ(disabled[0].colour().getARGB(), 0x55000000u);
        EXPECT_EQ(disabled[1].colour().getARGB(), 0x80ffffffu);
        EXPECT_EQ(disabled[3].colour().getARGB(), 0x40ffffffu);
    }
}

TEST(LookAndFeelToolbar, ComboPaintCarriesItsMenuColourToTheList)
{
    LookAndFeelToolbar laf;
    juce::ComboBox box;
    box.setBounds(0, 0, 100, 22);
    box.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff102030u));
    // Drawing the combo box copies its PopupMenu background colour into the look-and-feel. The
    // popup background drawn afterwards fills with that copied colour.
    orvtest::record([&](juce::Graphics& g) { laf.drawComboBox(g, 100, 22, true, 0, 0, 0, 0, box); });
    EXPECT_EQ(laf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff102030u);
    const auto background = orvtest::record([&](juce::Graphics& g) { laf.drawPopupMenuBackground(g, 100, 50); });
    EXPECT_EQ(background.ops.front().colour().getARGB(), 0xff102030u);

    juce::Label label;
    laf.scale = 1.5f;
    laf.positionComboBoxText(box, label);
    // At scale 1.5 the combo text is inset 12 pixels on each side and one pixel top and bottom.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(12, 1, 100 - 24, 20));
}

TEST(LookAndFeelToolbar, MenuItemsSeparatorsAndTooltips)
{
    LookAndFeelToolbar laf;
    int w = 0, h = 0;
    // A separator is 50 wide and half the standard height, so 25 gives 12. With no standard height
    // it is 10.
    laf.getIdealPopupMenuItemSize({}, true, 25, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 12));
    laf.getIdealPopupMenuItemSize({}, true, 0, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 10));

    for (const auto& [scale, inset] : { std::pair<float, float>{ 1.0f, 15.0f }, { 1.5f, 23.0f } })
    {
        laf.scale = scale;
        const auto rects =
            orvtest::record([&](juce::Graphics& g) {
                laf.drawPopupMenuItem(g, { 0, 0, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
            }).ofKind(DrawOp::fillRect);
        ASSERT_EQ(rects.size(), 2u);
        // The separator line is inset 15 pixels at scale 1 and 23 at scale 1.5 on each side.
        EXPECT_FLOAT_EQ(rects[0].area.getX(), inset);
        EXPECT_FLOAT_EQ(rects[0].area.getWidth(), 200.0f - 2.0f * inset);
    }

    // A sub-menu arrow wider than the text column leaves the text an empty box, not a negative one.
    laf.scale = 1.0f;
    const auto glyphs = orvtest::record([&](juce::Graphics& g) {
                            laf.drawPopupMenuItem(g, { 0, 0, 30, 21 }, false, true, false, false, true, "Long text", {},
                                                  nullptr, nullptr);
                        }).glyphs();
    // A 30-wide item with a sub-menu arrow leaves no room for text, so no glyphs are drawn at all.
    EXPECT_TRUE(glyphs.empty());

    const auto tip = laf.getTooltipBounds("Undo the last change", { 1000, 700 }, { 0, 0, 1010, 710 });
    // With the mouse near the bottom-right of a 1010x710 parent, the tooltip's position is that
    // corner, 1010,710. With an empty parent area at scale 1.5, a mouse at 100,100 gives 115,115.
    EXPECT_EQ(tip.getPosition(), juce::Point<int>(1010, 710));
    laf.scale = 1.5f;
    EXPECT_EQ(laf.getTooltipBounds("Undo", { 100, 100 }, {}).getPosition(), juce::Point<int>(115, 115));
}
} // namespace
