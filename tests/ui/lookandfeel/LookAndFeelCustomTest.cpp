/*
 * Checks the drawing of LookAndFeelCustom and the classes built on it: text sliders, the glow
 * slider, and the naked button and combo. Each test records the draws of one call and checks them.
 * It looks at image patches for sliced plates, fill colours and areas for shapes, and glyph runs
 * against orvtest::fittedTextGlyphs for text. Scale cases show which plate image and insets each
 * scale picks and how text boxes, menu items and slider boxes are sized.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/LookAndFeelCustom.h"
#include "ui/lookandfeel/LookAndFeelNakedButton.h"
#include "ui/lookandfeel/LookAndFeelNakedCombo.h"
#include "ui/lookandfeel/LookAndFeelTextNakedSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSliderGlow.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;

// Width and height of the image that a sliced drawing used, summed from its patches: the first
// row's widths and the first column's heights.
juce::Point<int> slicedImageSize(const std::vector<DrawOp>& images, int columns)
{
    int w = 0, h = 0;
    for (int i = 0; i < columns; ++i)
        w += images[(size_t) i].image.getWidth();
    for (size_t i = 0; i < images.size(); i += (size_t) columns)
        h += images[i].image.getHeight();
    return { w, h };
}

TEST(LookAndFeelCustom, TogglePlateAndBordersFollowTheScale)
{
    // Scale under test, the full plate image size expected, and the size of the top-left
    // destination patch, which is the plate's left and top border at that scale.
    struct Case
    {
        float scale;
        juce::Point<int> plate;
        int horizontal, vertical;
    };
    // Scales 1.0 and 1.1 share the 54x22 plate but give 10 and 11 pixel left borders. Scale 1.25
    // moves to a 68x26 plate while keeping 10 by 4, and 1.5 uses 80x31 with 15 by 6.
    for (const Case c : { Case{ 1.0f, { 54, 22 }, 10, 4 }, Case{ 1.1f, { 54, 22 }, 11, 4 },
                          Case{ 1.25f, { 68, 26 }, 10, 4 }, Case{ 1.5f, { 80, 31 }, 15, 6 } })
    {
        LookAndFeelCustom laf;
        laf.scale = c.scale;
        juce::ToggleButton button("On");
        button.setBounds(0, 0, 100, 30);
        const auto images = orvtest::record([&](juce::Graphics& g) {
                                laf.drawToggleButton(g, button, false, false);
                            }).ofKind(DrawOp::drawImage);
        ASSERT_EQ(images.size(), 9u) << c.scale;
        EXPECT_EQ(slicedImageSize(images, 3), c.plate) << c.scale;
        EXPECT_EQ(images[0].area, juce::Rectangle<float>(0.0f, 0.0f, (float) c.horizontal, (float) c.vertical))
            << c.scale;
        // Whatever the plate, the last patch must end exactly at the button's bottom-right corner.
        EXPECT_EQ(images[8].area.getBottomRight(), juce::Point<float>(100.0f, 30.0f));
    }
}

TEST(LookAndFeelCustom, ToggleTextsSitInTheirBoxesWithStateColours)
{
    LookAndFeelCustom laf;
    juce::ToggleButton button("Bypass");
    button.setBounds(0, 0, 100, 30);
    button.setColour(juce::ToggleButton::textColourId, juce::Colour(0xffeeddccu));
    const auto font = EmbeddedFonts::getSemiBoldFont(12.0f);
    // The shadow's box is the text box moved one pixel right and one down.
    const auto shadowRun =
        orvtest::fittedTextGlyphs(font, "Bypass", { 6, 5, 90, 22 }, juce::Justification::centred, 10);
    const auto textRun = orvtest::fittedTextGlyphs(font, "Bypass", { 5, 4, 90, 22 }, juce::Justification::centred, 10);

    for (bool on : { true, false })
    {
        button.setToggleState(on, juce::dontSendNotification);
        const auto glyphs =
            orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); }).glyphs();
        // Every glyph is drawn twice, once for the shadow and once for the text.
        ASSERT_EQ(glyphs.size(), shadowRun.size() * 2);
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, shadowRun));
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, textRun));
        // The shadow is drawn first: alpha 0xCC when on and 0x26 when off. The text is drawn last
        // in the button's text colour, at full alpha when on and at 0x4C, about 30 percent, when
        // off.
        EXPECT_EQ(glyphs.front().colour().getARGB(), on ? 0xCC000000u : 0x26000000u);
        EXPECT_EQ(glyphs.back().colour().getARGB(), on ? 0xffeeddccu : 0x4ceeddccu);
    }
}

// A disabled toggle draws every plate patch at about 0.3 opacity, while its text stays opaque
// white.
TEST(LookAndFeelCustom, DisabledToggleFadesOnlyThePlate)
{
    LookAndFeelCustom laf;
    juce::ToggleButton button("On");
    button.setBounds(0, 0, 60, 22);
    button.setToggleState(true, juce::dontSendNotification);
    button.setEnabled(false);
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); });
    for (const auto& op : rec.ofKind(DrawOp::drawImage))
        EXPECT_NEAR(op.opacity, 0.3f, 0.01f);
    EXPECT_EQ(rec.glyphs().back().colour().getARGB(), 0xFFFFFFFFu);
}

// At scale 1.5 the caps are 15 wide and the middle spans 120 - 30 = 90. The middle source is a
// single column, and the 31-pixel image height matches the scale-1.5 plate.
TEST(LookAndFeelCustom, ComboPlateStretchesItsCentreColumnToTheBox)
{
    LookAndFeelCustom laf;
    laf.scale = 1.5f;
    juce::ComboBox box;
    const auto images = orvtest::record([&](juce::Graphics& g) {
                            laf.drawComboBox(g, 120, 40, false, 0, 0, 0, 0, box);
                        }).ofKind(DrawOp::drawImage);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].area, juce::Rectangle<float>(0, 0, 15, 40));
    EXPECT_EQ(images[1].area, juce::Rectangle<float>(15, 0, 90, 40));
    EXPECT_EQ(images[2].area, juce::Rectangle<float>(105, 0, 15, 40));
    EXPECT_EQ(images[1].image.getWidth(), 1);
    EXPECT_EQ(images[0].image.getHeight(), 31);
}

// Two paths are drawn. The body is inset 2 pixels on every side and darkened by 0.1 under the
// mouse. The second path is 0x66 black normally and 0x99 black when highlighted, about 97.4 or 98
// wide.
TEST(LookAndFeelCustom, ButtonBackgroundShadesWithTheMouse)
{
    LookAndFeelCustom laf;
    juce::TextButton button("x");
    button.setBounds(0, 0, 100, 20);
    for (bool highlighted : { false, true })
    {
        const auto paths = orvtest::record([&](juce::Graphics& g) {
                               laf.drawButtonBackground(g, button, juce::Colours::white, highlighted, false);
                           }).ofKind(DrawOp::fillPath);
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0].area, juce::Rectangle<float>(2, 2, 96, 16));
        EXPECT_EQ(paths[0].colour(), highlighted ? juce::Colours::white.darker(0.1f) : juce::Colours::white);
        EXPECT_EQ(paths[1].colour().getARGB(), highlighted ? 0x99000000u : 0x66000000u);
        EXPECT_NEAR(paths[1].area.getWidth(), highlighted ? 98.0f : 97.4f, 0.05f) << paths[1].area.toString();
    }
}

TEST(LookAndFeelCustom, SizesOfMenuItemsTextBoxesAndThumbs)
{
    LookAndFeelCustom laf;
    int w = 0, h = 0;
    // A separator is 50 wide. Its height is 10 with no standard height given, and half the
    // standard height otherwise, so 24 gives 12.
    laf.getIdealPopupMenuItemSize({}, true, 0, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 10));
    laf.getIdealPopupMenuItemSize({}, true, 24, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 12));
    // A normal item is 21 high whatever standard height is passed. Its width is the string width
    // in the 14-point regular font plus 42.
    laf.getIdealPopupMenuItemSize("Preset", false, 30, w, h);
    EXPECT_EQ(h, 21);
    EXPECT_EQ(w, EmbeddedFonts::getRegularFont(14.0f).getStringWidth("Preset") + 42);

    juce::Slider slider;
    for (float s : { 1.0f, 1.5f })
    {
        laf.scale = s;
        // The text box is 50x20 at scale 1 and 75x30 at 1.5, with a 14 * scale font. The thumb
        // radius stays 8 at both scales.
        std::unique_ptr<juce::Label> label(laf.createSliderTextBox(slider));
        EXPECT_EQ(label->getWidth(), s == 1.0f ? 50 : 75);
        EXPECT_EQ(label->getHeight(), s == 1.0f ? 20 : 30);
        EXPECT_FLOAT_EQ(label->getFont().getHeight(), 14.0f * s);
        EXPECT_EQ(laf.getSliderThumbRadius(slider), 8);
    }
    // The custom table gives white text on a transparent label, black text in the editor.
    laf.scale = 1.0f;
    // The label created for the slider looks its colours up through the slider, so the slider must
    // use this object. It is cleared again before the test ends.
    slider.setLookAndFeel(&laf);
    std::unique_ptr<juce::Label> label(laf.createSliderTextBox(slider));
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(label->findColour(juce::TextEditor::textColourId).getARGB(), 0xFF000000u);
    slider.setSliderStyle(juce::Slider::LinearBar);
    std::unique_ptr<juce::Label> bar(laf.createSliderTextBox(slider));
    // For a LinearBar slider the label background is fully transparent, while the editor
    // background has alpha 179.
    EXPECT_EQ(bar->findColour(juce::Label::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ(bar->findColour(juce::TextEditor::backgroundColourId).getAlpha(), 179);
    slider.setLookAndFeel(nullptr);
}

// Arguments: not a separator, inactive, highlighted, not ticked, no sub-menu. Being inactive must
// not drop the highlight fill, which is inset by one pixel.
TEST(LookAndFeelCustom, InactiveHighlightedItemKeepsItsHighlight)
{
    LookAndFeelCustom laf;
    const auto rec = orvtest::record([&](juce::Graphics& g) {
        laf.drawPopupMenuItem(g, { 0, 0, 200, 21 }, false, false, true, false, false, "Item", {}, nullptr, nullptr);
    });
    const auto rects = rec.ofKind(DrawOp::fillRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].colour().getARGB(), 0xFF323232u);
    EXPECT_EQ(rects[0].area, juce::Rectangle<float>(1, 1, 198, 19));
    // Text after the 23-pixel icon strip, at opacity 0.3.
    const auto run = orvtest::fittedTextGlyphs(EmbeddedFonts::getRegularFont(14.0f), "Item", { 24, 1, 172, 19 },
                                               juce::Justification::centredLeft, 1);
    EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), run));
    EXPECT_NEAR(rec.glyphs().front().opacity, 0.3f, 0.01f);
}

// Each case gives the label image height and the left cap width at one scale: 21 and 10 at 1.0, 21
// and 11 at 1.1, 26 and 13 at 1.25, and 31 and 15 at 1.5.
TEST(TextSliderLookAndFeels, LabelImageFollowsTheScale)
{
    struct Case
    {
        float scale;
        int imageHeight, cap;
    };
    juce::Label label({}, "1.0 kHz");
    label.setBounds(0, 0, 80, 30);
    for (const Case c : { Case{ 1.0f, 21, 10 }, Case{ 1.1f, 21, 11 }, Case{ 1.25f, 26, 13 }, Case{ 1.5f, 31, 15 } })
    {
        LookAndFeelTextSlider slider;
        LookAndFeelTextSliderGlow glow;
        // Both classes are driven through the common base pointer so that one loop sets their
        // scale and draws their label.
        for (LookAndFeelCustom* laf : { (LookAndFeelCustom*) &slider, (LookAndFeelCustom*) &glow })
        {
            laf->scale = c.scale;
            const auto images =
                orvtest::record([&](juce::Graphics& g) { laf->drawLabel(g, label); }).ofKind(DrawOp::drawImage);
            ASSERT_EQ(images.size(), 3u);
            EXPECT_EQ(images[0].area, juce::Rectangle<float>(0, 0, (float) c.cap, (float) c.imageHeight)) << c.scale;
            // The right cap must end at the label's right edge, 80.
            EXPECT_EQ(images[2].area.getRight(), 80.0f);
        }
    }
}

TEST(TextSliderLookAndFeels, LabelTextBoxStartsOnePixelDown)
{
    LookAndFeelTextSlider slider;
    LookAndFeelTextNakedSlider naked;
    juce::Label label({}, "12.5");
    label.setBounds(0, 0, 60, 20);
    label.setJustificationType(juce::Justification::centred);
    label.setColour(juce::Label::textColourId, juce::Colour(0xFFFFFFFFu));
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    struct Case
    {
        juce::BorderSize<int> border;
        juce::Rectangle<int> box;
    };
    // BorderSize takes top, left, bottom and right. With a top border of 1 or 4 the text box still
    // starts at y 1. Its height is 20 minus both borders: 18 or 12.
    for (const Case c : { Case{ { 1, 5, 1, 5 }, { 5, 1, 50, 18 } }, Case{ { 4, 5, 4, 5 }, { 5, 1, 50, 12 } } })
    {
        label.setBorderSize(c.border);
        const auto run = orvtest::fittedTextGlyphs(font, "12.5", c.box, juce::Justification::centred, 1, 1.0f);
        const auto withImage = orvtest::record([&](juce::Graphics& g) { slider.drawLabel(g, label); });
        const auto bare = orvtest::record([&](juce::Graphics& g) { naked.drawLabel(g, label); });
        EXPECT_TRUE(orvtest::containsGlyphRun(withImage.glyphs(), run));
        EXPECT_TRUE(orvtest::containsGlyphRun(bare.glyphs(), run));
        // Both classes place the text the same way, but the naked slider draws no label image.
        EXPECT_TRUE(bare.ofKind(DrawOp::drawImage).empty());
    }
    label.setEnabled(false);
    const auto disabled = orvtest::record([&](juce::Graphics& g) { naked.drawLabel(g, label); });
    // A disabled label's text is drawn at half alpha, 0x80.
    EXPECT_EQ(disabled.glyphs().front().colour().getAlpha(), 0x80);
}

// The button is disabled and not toggled, yet its text must use the "on" colour. The background
// call must draw no shape at all.
TEST(NakedLookAndFeels, ButtonTextUsesTheOnColourAndItsIndent)
{
    LookAndFeelNakedButton laf;
    juce::TextButton button("Reset");
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff12ab34u));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff999999u));
    button.setEnabled(false);
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    // The vertical indent is 4 at height 30 and 3 at height 10. The text box is inset one pixel
    // sideways and the indent top and bottom.
    for (const auto& [height, indent] : { std::pair<int, int>{ 30, 4 }, { 10, 3 } })
    {
        button.setBounds(0, 0, 80, height);
        const auto rec = orvtest::record([&](juce::Graphics& g) {
            laf.drawButtonBackground(g, button, juce::Colours::red, true, true);
            laf.drawButtonText(g, button, false, false);
        });
        EXPECT_TRUE(rec.ofKind(DrawOp::fillPath).empty());
        const auto run = orvtest::fittedTextGlyphs(font, "Reset", { 1, indent, 78, height - 2 * indent },
                                                   juce::Justification::right, 2, 0.0f);
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), run)) << height;
        EXPECT_EQ(rec.glyphs().front().colour().getARGB(), 0xff12ab34u);
    }
}

TEST(NakedLookAndFeels, ComboDrawsOnlyTextAndSizesItsItems)
{
    LookAndFeelNakedCombo laf;
    juce::ComboBox box;
    box.setBounds(0, 0, 90, 24);
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawComboBox(g, 90, 24, true, 0, 0, 0, 0, box); });
    // A naked combo box draws nothing itself, and its text label covers the whole box.
    EXPECT_TRUE(rec.ops.empty());

    juce::Label label;
    laf.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(0, 0, 90, 24));

    int w = 0, h = 0;
    // A normal item is 21 high despite a standard height of 40. A separator is 50x10 with no
    // standard height, and 50x15 from a standard height of 30 at scale 1.5.
    laf.getIdealPopupMenuItemSize("Mid", false, 40, w, h);
    EXPECT_EQ(h, 21);
    laf.getIdealPopupMenuItemSize({}, true, 0, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 10));
    laf.scale = 1.5f;
    laf.getIdealPopupMenuItemSize({}, true, 30, w, h);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(50, 15));
}
} // namespace
