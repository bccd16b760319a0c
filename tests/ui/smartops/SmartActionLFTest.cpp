/*
 * Checks SmartActionLF against fixed numbers: its colour table, the colours and layers of its
 * button shapes, where its text and glyph shadows land, and how its sizes follow the public scale
 * field. Most checks draw into an orvtest::record context and pick the recorded operations by
 * DrawOp kind, comparing areas, fills, opacities and glyph runs. The tick box is drawn into a real
 * image and its pixels are read back. Each check builds its own SmartActionLF, so a scale set in
 * one case never reaches another.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/smartops/SmartActionLF.h"

#include <gtest/gtest.h>

#include <set>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

// Counts the pixels of an image that are close to white: the check glyph is the only white the
// tick box draws.
int whitePixels(const juce::Image& image)
{
    // An empty image gives zero; every pixel is visited once.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            // Only the three colour channels are tested, so alpha plays no part in what counts as
            // white.
            if (p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200)
                ++count;
        }
    return count;
}

TEST(SmartActionLF, ColourTableUsesTheFrameworkIds)
{
    // The rows the looks read, named through the framework's own enumerations so that a mistyped
    // number in the table is caught.
    const struct
    {
        int id;
        juce::uint32 argb;
    } named[] = {
        { juce::TextButton::buttonColourId, 0xff424242u },
        { juce::TextButton::buttonOnColourId, 0xffffffffu },
        { juce::TextButton::textColourOnId, 0xffffffffu },
        { juce::TextButton::textColourOffId, 0xffffffffu },
        { juce::ToggleButton::textColourId, 0xffffffffu },
        { juce::TextEditor::backgroundColourId, 0xffffffffu },
        { juce::TextEditor::outlineColourId, 0x00000000u },
        { juce::Label::textColourId, 0xffffffffu },
        { juce::PopupMenu::backgroundColourId, 0xff323232u },
        { juce::PopupMenu::textColourId, 0xffffffffu },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffffu },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x99222222u },
        { juce::Slider::backgroundColourId, 0x00000000u },
        { juce::Slider::textBoxTextColourId, 0xff000000u },
        { juce::Slider::textBoxBackgroundColourId, 0xff000000u },
        { juce::Slider::textBoxOutlineColourId, 0xb2808080u },
        { juce::TooltipWindow::backgroundColourId, 0xffffffffu },
        { juce::TooltipWindow::textColourId, 0xff000000u },
        { juce::DocumentWindow::textColourId, 0xffffffffu },
        { juce::ComboBox::buttonColourId, 0xffbbbbffu },
        { juce::ListBox::outlineColourId, 0xb2808080u },
    };
    SmartActionLF laf;
    for (const auto& row : named)
        EXPECT_EQ(laf.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;

    // Ids from colourAt go into a set: if two table entries shared an id, the set would end up
    // smaller than numColours.
    std::set<int> ids;
    for (int i = 0; i < SmartActionLF::numColours; ++i)
    {
        const auto entry = SmartActionLF::colourAt(i);
        ids.insert(entry.id);
        EXPECT_EQ(laf.findColour(entry.id).getARGB(), entry.argb) << i;
    }
    EXPECT_EQ(ids.size(), (size_t) SmartActionLF::numColours);

    // An id the table does not name keeps the framework's dark scheme.
    juce::LookAndFeel_V4 framework;
    // Whole colours are compared, alpha included, against a default LookAndFeel_V4.
    EXPECT_EQ(laf.findColour(juce::ToggleButton::tickColourId), framework.findColour(juce::ToggleButton::tickColourId));
}

TEST(SmartActionLF, ButtonColoursPerState)
{
    // A grey base keeps the arithmetic on one channel: 0x42 = 66.
    struct Case
    {
        const char* state;
        bool highlighted, down, enabled;
        int top1, bottom1, top2, bottom2, top3, bottom3; // grey levels
        int top1Alpha;
    };
    // Worked from base 66: normal top3 is the base itself; highlighted top3 79 is about 66 × 1.2;
    // pressed scales every normal level by about 0.7 (63 → 44, 86 → 60); disabled halves the lower
    // colours (86 → 43, 33 → 17) but keeps top1 at 63 and gives it alpha 128.
    const Case cases[] = {
        { "normal", false, false, true, 63, 31, 86, 69, 66, 33, 255 },
        { "highlighted", true, false, true, 63, 31, 86, 69, 79, 40, 255 },
        // Pressed darkens everything and ignores the mouse-over.
        { "down", false, true, true, 44, 22, 60, 48, 46, 23, 255 },
        { "down and highlighted", true, true, true, 44, 22, 60, 48, 46, 23, 255 },
        // Disabled: the top edge half transparent, the rest half as bright.
        { "disabled", false, false, false, 63, 16, 43, 35, 33, 17, 128 },
    };
    for (const auto& c : cases)
    {
        const auto colours =
            SmartActionLF::buttonShapeColours(juce::Colour(0xff424242u), c.highlighted, c.down, c.enabled);
        const juce::Colour got[] = { colours.top1,    colours.bottom1, colours.top2,
                                     colours.bottom2, colours.top3,    colours.bottom3 };
        const int want[] = { c.top1, c.bottom1, c.top2, c.bottom2, c.top3, c.bottom3 };
        for (int i = 0; i < 6; ++i)
        {
            // A tolerance of one absorbs rounding in the scaling, and red equal to blue shows the
            // grey keeps no hue.
            EXPECT_NEAR(got[i].getRed(), want[i], 1) << c.state << " colour " << i;
            EXPECT_EQ(got[i].getRed(), got[i].getBlue()) << c.state << " colour " << i;
        }
        EXPECT_EQ(colours.top1.getAlpha(), c.top1Alpha) << c.state;
        // Only top1 changes alpha; the bottom of the last gradient stays opaque in every state.
        EXPECT_EQ(colours.bottom3.getAlpha(), 255) << c.state;
    }

    // The middle gradient loses a fifth of the saturation of a coloured base.
    const juce::Colour blue(0xff3061a3u);
    const auto colours = SmartActionLF::buttonShapeColours(blue, false, false, true);
    // The tolerance of 0.01 allows for the colour's float rounding. Top3 being the base exactly
    // matches the grey normal case.
    EXPECT_NEAR(colours.top2.getSaturation(), blue.getSaturation() * 0.8f, 0.01f);
    EXPECT_EQ(colours.top3, blue);
}

TEST(SmartActionLF, ButtonBodyIsFourStackedRoundedRectangles)
{
    SmartActionLF laf;
    juce::TextButton button("APPLY");
    button.setBounds(0, 0, 100, 24);
    const auto fills = orvtest::record([&](juce::Graphics& g) {
                           laf.drawButtonBackground(g, button, juce::Colour(0xff424242u), false, false);
                       }).ofKind(DrawOp::fillPath);
    // Asserted first so the indexed reads below cannot run past the end.
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].area, R(1, 1, 99, 23));
    // The first fill is a flat translucent black under the three gradient layers.
    EXPECT_EQ(fills[0].colour().getARGB(), 0x66000000u);
    EXPECT_EQ(fills[1].area, R(1, 1, 98, 22));
    EXPECT_EQ(fills[2].area, R(1, 1, 96, 21));
    EXPECT_EQ(fills[3].area, R(2, 2, 96, 20));
    // The three gradient layers share one x at both end points, so each runs purely vertically.
    for (int i = 1; i < 4; ++i)
    {
        ASSERT_TRUE(fills[(size_t) i].isGradient());
        const auto& gradient = *fills[(size_t) i].fill.gradient;
        EXPECT_EQ(gradient.point1.x, gradient.point2.x);
    }
    // Gradient end points are pinned to exact y values, so a change to any layer's inset shows up
    // here.
    EXPECT_EQ(fills[1].fill.gradient->point1.y, 1.0f);
    EXPECT_EQ(fills[1].fill.gradient->point2.y, 22.0f);
    EXPECT_EQ(fills[3].fill.gradient->point1.y, 2.0f);
    EXPECT_EQ(fills[3].fill.gradient->point2.y, 20.0f);
}

TEST(SmartActionLF, ButtonTextAndItsShadow)
{
    SmartActionLF laf;
    const auto font = EmbeddedFonts::getSemiBoldFont(14.0f);
    juce::TextButton button("CANCEL");
    button.setBounds(0, 0, 90, 24);
    // inset = min(4, round(24 * 0.3)) = 4
    const auto shadow = orvtest::fittedTextGlyphs(font, "CANCEL", { 2, 5, 88, 16 }, juce::Justification::centred, 2);
    const auto text = orvtest::fittedTextGlyphs(font, "CANCEL", { 1, 4, 88, 16 }, juce::Justification::centred, 2);

    for (bool enabled : { true, false })
    {
        button.setEnabled(enabled);
        const auto glyphs =
            orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); }).glyphs();
        // Twice the shadow's glyph count means exactly one shadow pass and one text pass.
        ASSERT_EQ(glyphs.size(), shadow.size() * 2);
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, shadow));
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, text));
        // The shadow comes first and keeps its colour in both states; only the text drops to alpha
        // 0x80 when disabled.
        EXPECT_EQ(glyphs.front().colour().getARGB(), 0x55000000u);
        EXPECT_EQ(glyphs.back().colour().getARGB(), enabled ? 0xffffffffu : 0x80ffffffu);
    }
}

TEST(SmartActionLF, TickBoxShowsTheCheckOnlyWhenTickedAndEnabled)
{
    struct Case
    {
        bool ticked, enabled;
        bool check;
    };
    for (const auto c : { Case{ true, true, true }, Case{ false, true, false }, Case{ true, false, false } })
    {
        SmartActionLF laf;
        juce::ToggleButton button;
        button.setSize(40, 40);
        // The image starts cleared, so any pixel the tick box does not touch keeps alpha 0.
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        {
            // The Graphics is scoped so it is destroyed before the pixels are read.
            juce::Graphics g(image);
            laf.drawTickBox(g, button, 10.0f, 10.0f, 18.0f, 18.0f, c.ticked, c.enabled, false, false);
        }
        // Presence of the check is decided by more than ten near-white pixels, not by any one of
        // them.
        EXPECT_EQ(whitePixels(image) > 10, c.check) << c.ticked << c.enabled;
        // The pink body is there in every case, three pixels below the given rectangle (its lower
        // left corner lies outside the glyph).
        const auto body = image.getPixelAt(13, 28);
        // Pink here means red exceeds green by more than 40.
        EXPECT_GT(body.getRed(), body.getGreen() + 40) << c.ticked << c.enabled;
        // This point lies inside the given rectangle's top edge but above the shifted body, so it
        // stays transparent.
        EXPECT_EQ(image.getPixelAt(19, 11).getAlpha(), 0) << c.ticked << c.enabled;
    }
}

TEST(SmartActionLF, ToggleButtonAlwaysLightsItsBoxAndPlacesItsText)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SmartActionLF laf;
        laf.scale = scale;
        juce::ToggleButton button("Match Loudness");
        button.setBounds(0, 0, 200, 27);
        button.setToggleState(true, juce::dontSendNotification);

        const auto plain = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); });
        const auto lit = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, true, false); });
        const auto down = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, true); });
        const auto highlightedBox = orvtest::record([&](juce::Graphics& g) {
            laf.drawTickBox(g, button, 0, 0, 18 * scale, 18 * scale, true, true, true, false);
        });

        const auto bodyTop = [](const orvtest::RecordingContext& rec) {
            // The fourth fillPath is the body's top gradient layer; its colour at position 0
            // stands for the body's state.
            return rec.ofKind(DrawOp::fillPath)[3].fill.gradient->getColour(0);
        };
        // Mouse-over, whether passed to drawToggleButton or straight to drawTickBox, leaves the
        // box unchanged; only a press changes it.
        EXPECT_EQ(bodyTop(plain), bodyTop(lit)) << scale;
        EXPECT_EQ(bodyTop(plain), bodyTop(highlightedBox)) << scale;
        EXPECT_NE(bodyTop(plain), bodyTop(down)) << scale;

        // Each term is truncated on its own: at scale 1 it gives 3 + 18 + 4 = 25, at 1.5 it gives
        // 5 + 27 + 6 = 38.
        const int textX = (int) (3.5f * scale) + (int) (18.0f * scale) + (int) (4.5f * scale);
        const auto font = EmbeddedFonts::getRegularFont(14.0f * scale);
        const auto text =
            orvtest::fittedTextGlyphs(font, "Match Loudness", { textX, 1, 200 - textX + (int) (4.5f * scale), 27 },
                                      juce::Justification::centredLeft, 10);
        EXPECT_TRUE(orvtest::containsGlyphRun(plain.glyphs(), text)) << scale;
    }

    SmartActionLF laf;
    juce::ToggleButton button("Match Loudness");
    button.setBounds(0, 0, 200, 27);
    button.setEnabled(false);
    const auto glyphs =
        orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); }).glyphs();
    // Disabled, the shadow alpha is 0x59 and the text's is 0x7f, slightly different from the
    // button text's 0x80.
    EXPECT_EQ(glyphs.front().colour().getARGB(), 0x59000000u);
    EXPECT_EQ(glyphs.back().colour().getARGB(), 0x7fffffffu);
}

TEST(SmartActionLF, ToggleWidthFitsTheText)
{
    SmartActionLF laf;
    struct Case
    {
        int height;
        float fontHeight;
        int added;
    };
    // Height 30 measures with a 13-point font and adds 32; height 10 uses 6 points and adds 18.
    for (const auto c : { Case{ 30, 13.0f, 32 }, Case{ 10, 6.0f, 18 } })
    {
        juce::ToggleButton button("Match Loudness");
        button.setBounds(7, 9, 5, c.height);
        laf.changeToggleButtonWidthToFitText(button);
        // The expected width uses a plain juce::Font measurement, truncated before the fixed
        // amount is added.
        const int measured = (int) juce::Font(c.fontHeight).getStringWidthFloat("Match Loudness");
        // Position and height stay as they were; only the starting width of 5 is replaced.
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(7, 9, measured + c.added, c.height)) << c.height;
    }
}

TEST(SmartActionLF, BoxImageAndCapsFollowTheScale)
{
    struct Case
    {
        float scale;
        int imageW, imageH, cap;
    };
    // Scale 1.1 keeps the 55 × 21 image of scale 1, yet its cap grows to 11. At 1.25 and 1.5 the
    // image is 55 × 21 scaled and truncated (68.75 → 68, 31.5 → 31), while the cap rounds (12.5 →
    // 13).
    for (const auto c :
         { Case{ 1.0f, 55, 21, 10 }, Case{ 1.1f, 55, 21, 11 }, Case{ 1.25f, 68, 26, 13 }, Case{ 1.5f, 82, 31, 15 } })
    {
        SmartActionLF laf;
        laf.scale = c.scale;
        juce::ComboBox box;
        box.setSize(120, 40);
        const auto images = orvtest::record([&](juce::Graphics& g) {
                                laf.drawComboBox(g, 120, 40, false, 0, 0, 0, 0, box);
                            }).ofKind(DrawOp::drawImage);
        // Three image draws: the left cap, the middle and the right cap.
        ASSERT_EQ(images.size(), 3u) << c.scale;
        EXPECT_EQ(images[0].area, R(0, 0, (float) c.cap, (float) c.imageH)) << c.scale;
        // The right cap ends flush with the box's right edge, at 120 minus the cap.
        EXPECT_EQ(images[2].area, R((float) (120 - c.cap), 0, (float) c.cap, (float) c.imageH)) << c.scale;
        // The middle is the image's middle part, not one column.
        EXPECT_EQ(images[1].image.getWidth(), c.imageW - 2 * c.cap) << c.scale;

        // An editable label uses the same image and caps, with the single centre column stretched.
        juce::Label label;
        label.setEditable(true);
        label.setSize(120, 40);
        const auto field =
            orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); }).ofKind(DrawOp::drawImage);
        ASSERT_EQ(field.size(), 3u) << c.scale;
        EXPECT_EQ(field[0].area.getWidth(), (float) c.cap) << c.scale;
        // The label's middle is a single column stretched across, unlike the combo box's middle
        // part.
        EXPECT_EQ(field[1].image.getWidth(), 1) << c.scale;
    }
}

TEST(SmartActionLF, DisabledFieldsDimDifferently)
{
    SmartActionLF laf;
    juce::Component parent;
    // Children added below take their enabled state from this disabled parent.
    parent.setEnabled(false);

    juce::ComboBox box;
    parent.addAndMakeVisible(box);
    box.setSize(100, 21);
    for (const auto& op : orvtest::record([&](juce::Graphics& g) {
                              laf.drawComboBox(g, 100, 21, false, 0, 0, 0, 0, box);
                          }).ofKind(DrawOp::drawImage))
        EXPECT_NEAR(op.opacity, 0.5f, 0.01f);

    // An editable label keeps its field at full strength and dims only its text.
    juce::Label label({}, "440");
    label.setEditable(false, true);
    parent.addAndMakeVisible(label);
    label.setSize(100, 21);
    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); });
    for (const auto& op : rec.ofKind(DrawOp::drawImage))
        EXPECT_NEAR(op.opacity, 1.0f, 0.01f);
    ASSERT_FALSE(rec.glyphs().empty());
    // The last glyph is the text, white at half alpha.
    EXPECT_EQ(rec.glyphs().back().colour().getARGB(), 0x80ffffffu);
}

TEST(SmartActionLF, PlainLabelTextStartsBelowTheTopWhateverTheBorder)
{
    SmartActionLF laf;
    juce::Label label({}, "INPUT");
    label.setBounds(0, 0, 120, 24);
    label.setBorderSize({ 3, 6, 2, 4 });
    label.setJustificationType(juce::Justification::centredLeft);
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    // Width 120 - 6 - 4, height 24 - 3 - 2, top at 2 for the shadow and 1 for the text.
    const auto shadow =
        orvtest::fittedTextGlyphs(font, "INPUT", { 6, 2, 110, 19 }, juce::Justification::centredLeft, 1, 1.0f);
    const auto text =
        orvtest::fittedTextGlyphs(font, "INPUT", { 6, 1, 110, 19 }, juce::Justification::centredLeft, 1, 1.0f);
    const auto glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); }).glyphs();
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, shadow));
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, text));
    // Enabled, the label shadow is black at alpha 0x80.
    EXPECT_EQ(glyphs.front().colour().getARGB(), 0x80000000u);

    label.setEnabled(false);
    const auto dim = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, label); }).glyphs();
    // Disabled halves the shadow alpha to 0x40 and gives the text 0x80 white.
    EXPECT_EQ(dim.front().colour().getARGB(), 0x40000000u);
    EXPECT_EQ(dim.back().colour().getARGB(), 0x80ffffffu);
}

TEST(SmartActionLF, SliderTextBoxSizeAndColours)
{
    SmartActionLF laf;
    laf.scale = 1.25f;
    juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    // The slider carries the look so the text box it creates reads its colours from it.
    knob.setLookAndFeel(&laf);
    std::unique_ptr<juce::Label> box(laf.createSliderTextBox(knob));
    // At scale 1.25 the box is 63 × 25, while its font stays at 14 and does not scale.
    EXPECT_EQ(box->getWidth(), 63);
    EXPECT_EQ(box->getHeight(), 25);
    EXPECT_EQ(box->getFont().getHeight(), 14.0f);
    EXPECT_EQ(box->findColour(juce::Label::textColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId).getARGB(), 0xff000000u);
    EXPECT_EQ(box->findColour(juce::TextEditor::backgroundColourId).getARGB(), 0xff000000u);

    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    bar.setLookAndFeel(&laf);
    std::unique_ptr<juce::Label> barBox(laf.createSliderTextBox(bar));
    // A linear bar gets a transparent label and a 0xb3 translucent editor background instead of
    // opaque black.
    EXPECT_EQ(barBox->findColour(juce::Label::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ(barBox->findColour(juce::TextEditor::backgroundColourId).getARGB(), 0xb3000000u);
    // Detached so neither slider still refers to the look.
    knob.setLookAndFeel(nullptr);
    bar.setLookAndFeel(nullptr);
}

TEST(SmartActionLF, EveryFontIsTheEmbeddedRegularFace)
{
    SmartActionLF laf;
    const auto regular = EmbeddedFonts::getInstance()->regular;
    // Family, bold and italic are all ignored; any font maps to the regular face.
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font("Serif", 12.0f, juce::Font::bold | juce::Font::italic)), regular);
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font(9.0f)), regular);
}
TEST(SmartActionLF, FieldsAndEditors)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> text;
    };
    // Worked: at scale 1 the text starts at x 2 with width 116 (120 − 4); at 1.25 and 1.5 it
    // starts at 3, with widths 115 and 114. Height 19 (21 − 2) holds at every scale.
    for (const auto c :
         { Case{ 1.0f, { 2, 1, 116, 19 } }, Case{ 1.25f, { 3, 1, 115, 19 } }, Case{ 1.5f, { 3, 1, 114, 19 } } })
    {
        SmartActionLF laf;
        laf.scale = c.scale;
        juce::ComboBox box;
        box.setSize(120, 21);
        juce::Label label;
        laf.positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), c.text) << c.scale;
        // Unlike the slider text box, the combo box font grows with the scale.
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), 14.0f * c.scale);
    }

    // The editor's background comes from the look whatever the editor carries; its invisible
    // outline is drawn only while it is enabled.
    SmartActionLF laf;
    juce::TextEditor editor;
    // The red set on the editor must not show.
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::red);
    const auto background = orvtest::record([&](juce::Graphics& g) {
                                laf.fillTextEditorBackground(g, 80, 20, editor);
                            }).ofKind(DrawOp::fillRect);
    ASSERT_FALSE(background.empty());
    // White comes from the table's TextEditor background entry.
    EXPECT_EQ(background[0].colour().getARGB(), 0xffffffffu);
    // The outline colour is transparent in the table, yet drawing operations are still recorded
    // while the editor is enabled, and none when it is disabled.
    EXPECT_FALSE(orvtest::record([&](juce::Graphics& g) { laf.drawTextEditorOutline(g, 80, 20, editor); }).ops.empty());
    editor.setEnabled(false);
    EXPECT_TRUE(orvtest::record([&](juce::Graphics& g) { laf.drawTextEditorOutline(g, 80, 20, editor); }).ops.empty());
}

} // namespace
