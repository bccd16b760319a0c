/*
 * Checks each smart operations look on its own by recording the drawing calls it makes and
 * comparing them with runs recorded from plain juce::Graphics text calls on known areas and fonts.
 * The areas cover the vertical checkbox's box and caption, the symbol button's glyph and dimming,
 * the glass button's cap images and its split of long names into a head and a fitting tail, the
 * naked label looks' shadows, alphas and font sizes, and the two knob looks. Every test builds its
 * own look and components, so nothing is shared between tests.
 */
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/smartops/SmartActionBigRotarySliderLF.h"
#include "ui/smartops/SmartActionGlasButtonLF.h"
#include "ui/smartops/SmartActionNakedBigLF.h"
#include "ui/smartops/SmartActionNakedLF.h"
#include "ui/smartops/SmartActionSmallRotarySliderLF.h"
#include "ui/smartops/SmartActionSymbolLF.h"
#include "ui/smartops/SmartActionVerticalCheckboxLF.h"

#include <gtest/gtest.h>

using namespace orv;

namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

// The glyphs drawText puts down: the oracle for the one-line texts of the glass button and labels.
std::vector<DrawOp> textGlyphs(const juce::Font& font, const juce::String& text, R area,
                               juce::Justification justification, bool ellipsis)
{
    // record runs the lambda on a recording Graphics, and glyphs() keeps only the glyph
    // operations. The result is exactly what drawText puts down for this font, area and
    // justification.
    return orvtest::record([&](juce::Graphics& g) {
               g.setFont(font);
               g.drawText(text, area, justification, ellipsis);
           })
        .glyphs();
}

TEST(SmartActionVerticalCheckboxLF, CaptionOnTopAndTickBoxUnderIt)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SmartActionVerticalCheckboxLF laf;
        laf.scale = scale;
        juce::ToggleButton toggle("CF");
        toggle.setBounds(0, 0, 24, 50);
        toggle.setToggleState(true, juce::dontSendNotification);
        // The toggle is drawn neither highlighted nor pressed.
        const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, toggle, false, false); });

        // The box body's shadow: the square of side 18 s at (0, 20 s), three pixels lower.
        const auto fills = rec.ofKind(DrawOp::fillPath);
        // The box is drawn as four path fills, and the first is the shadow.
        ASSERT_EQ(fills.size(), 4u) << scale;
        // At scale 1 this is R(1, 24, 17, 17); at scale 1.5 it is R(1, 34, 26, 26).
        EXPECT_EQ(fills[0].area, R(1.0f, 20.0f * scale + 4.0f, 18.0f * scale - 1.0f, 18.0f * scale - 1.0f)) << scale;

        const auto font = EmbeddedFonts::getSemiBoldFont(14.0f * scale);
        // The caption height is truncated: 20 at scale 1, and 30 at scale 1.5 (from 30.75).
        const int captionH = (int) (20.5f * scale);
        // The shadow run is expected one pixel right of and below the caption run.
        const auto shadow =
            orvtest::fittedTextGlyphs(font, "CF", { -1, 1, 24, captionH }, juce::Justification::centred, 1);
        const auto caption =
            orvtest::fittedTextGlyphs(font, "CF", { -2, 0, 24, captionH }, juce::Justification::centred, 1);
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), shadow)) << scale;
        EXPECT_TRUE(orvtest::containsGlyphRun(rec.glyphs(), caption)) << scale;
    }
}

// Only the parent row is disabled. The toggle counts as disabled because JUCE's isEnabled follows
// the parent chain.
TEST(SmartActionVerticalCheckboxLF, DisabledToggleDimsItsCaptionAndDropsTheCheck)
{
    SmartActionVerticalCheckboxLF laf;
    juce::Component row;
    juce::ToggleButton toggle("HP");
    row.addAndMakeVisible(toggle);
    toggle.setBounds(0, 0, 24, 50);
    toggle.setToggleState(true, juce::dontSendNotification);
    row.setEnabled(false);

    const auto rec = orvtest::record([&](juce::Graphics& g) { laf.drawToggleButton(g, toggle, false, false); });
    const auto glyphs = rec.glyphs();
    // Only the caption and its shadow: no check glyph on a disabled box.
    ASSERT_EQ(glyphs.size(), 4u);
    // The first glyph belongs to the shadow, the last to the caption, which is white at half
    // alpha.
    EXPECT_EQ(glyphs.front().colour().getARGB(), 0x55000000u);
    EXPECT_EQ(glyphs.back().colour().getARGB(), 0x80ffffffu);
    // The box body is drawn as disabled: its top edge at half alpha.
    const auto fills = rec.ofKind(DrawOp::fillPath);
    ASSERT_EQ(fills.size(), 4u);
    // fills[1] is the box's top edge, and its gradient starts at alpha 128 when disabled.
    EXPECT_EQ(fills[1].fill.gradient->getColour(0).getAlpha(), 128);
}

TEST(SmartActionSymbolLF, GlyphInsetPerHeight)
{
    struct Case
    {
        int height, inset;
    };
    // The inset is 0 for height 1, 1 for heights 3 and 4, and 2 from height 5 up to at least 40.
    for (const auto c : { Case{ 1, 0 }, Case{ 3, 1 }, Case{ 4, 1 }, Case{ 5, 2 }, Case{ 21, 2 }, Case{ 40, 2 } })
        EXPECT_EQ(SmartActionSymbolLF::glyphInset(c.height), c.inset) << c.height;
}

TEST(SmartActionSymbolLF, GlyphOverTheBodyDimmedWhenDisabled)
{
    SmartActionSymbolLF laf;
    juce::TextButton save(juce::String::charToString((juce::juce_wchar) 0xf0c7));
    save.setBounds(0, 0, 26, 21);
    // The glyph font is the icon typeface at height 13. The expected glyph is fitted into (1, 2,
    // 24, 17) of the 26 by 21 button.
    juce::Font font(fontAwesomeTypeface());
    font.setHeight(13.0f);
    const auto glyph =
        orvtest::fittedTextGlyphs(font, save.getButtonText(), { 1, 2, 24, 17 }, juce::Justification::centred, 2);

    // The same button is drawn enabled, then disabled, with one look.
    for (bool enabled : { true, false })
    {
        save.setEnabled(enabled);
        const auto rec = orvtest::record([&](juce::Graphics& g) {
            laf.drawButtonBackground(g, save, juce::Colour(0xff424242u), false, false);
            laf.drawButtonText(g, save, false, false);
        });
        // Four fills in both states: disabling changes only alphas, not shapes.
        EXPECT_EQ(rec.ofKind(DrawOp::fillPath).size(), 4u);
        const auto glyphs = rec.glyphs();
        ASSERT_EQ(glyphs.size(), 2u) << enabled;
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, glyph)) << enabled;
        // The shadow glyph stays black at alpha 0x55 in both states, while the glyph itself goes
        // from opaque white to half-alpha white.
        EXPECT_EQ(glyphs.front().colour().getARGB(), 0x55000000u);
        EXPECT_EQ(glyphs.back().colour().getARGB(), enabled ? 0xffffffffu : 0x80ffffffu);
        EXPECT_EQ(rec.ofKind(DrawOp::fillPath)[1].fill.gradient->getColour(0).getAlpha(), enabled ? 255 : 128);
    }
}

// Each case gives the cap image height and the left and right cap widths. Scale 1.1 still uses the
// 21-pixel-high images of scale 1.0, but its caps are one pixel wider.
TEST(SmartActionGlasButtonLF, BoxImageAndCapsPerScale)
{
    struct Case
    {
        float scale;
        int imageH, left, right;
    };
    // The right cap at 100 % is wider than at the larger scales: those images have narrower rims.
    for (const auto c :
         { Case{ 1.0f, 21, 10, 11 }, Case{ 1.1f, 21, 11, 12 }, Case{ 1.25f, 26, 13, 6 }, Case{ 1.5f, 31, 15, 8 } })
    {
        SmartActionGlasButtonLF laf;
        laf.scale = c.scale;
        juce::TextButton button("None");
        button.setBounds(0, 0, 198, 40);
        for (bool enabled : { true, false })
        {
            button.setEnabled(enabled);
            const auto images = orvtest::record([&](juce::Graphics& g) {
                                    laf.drawButtonBackground(g, button, juce::Colours::red, true, true);
                                }).ofKind(DrawOp::drawImage);
            // Three images: the left cap, a one-pixel-wide middle strip, and the right cap.
            ASSERT_EQ(images.size(), 3u) << c.scale;
            // The box keeps its own height however tall the button is, and never dims.
            EXPECT_EQ(images[0].area, R(0, 0, (float) c.left, (float) c.imageH)) << c.scale;
            EXPECT_EQ(images[1].image.getWidth(), 1) << c.scale;
            // The right cap ends at the button's right edge; at scale 1.25 it starts at 198 − 6 =
            // 192.
            EXPECT_EQ(images[2].area, R((float) (198 - c.right), 0, (float) c.right, (float) c.imageH)) << c.scale;
            // Only the left cap's opacity is checked, in both enabled states.
            EXPECT_NEAR(images[0].opacity, 1.0f, 0.01f);
        }
    }
}

TEST(SmartActionGlasButtonLF, TailIsTheLongestEndingThatFits)
{
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    // The texts run from long to one character and empty.
    const juce::String texts[] = { "Reference Curve Of The Final Master 2024.orc", "Match Reference", "W", "" };
    for (const auto& text : texts)
        for (int half : { 0, 5, 40, 91, 400 })
        {
            const auto tail = SmartActionGlasButtonLF::tailThatFits(text, font, half);
            EXPECT_TRUE(text.endsWith(tail)) << text << " " << half;
            // Texts shorter than two characters come back unchanged.
            if (text.length() < 2)
            {
                EXPECT_EQ(tail, text);
                continue;
            }
            // At least the last character; otherwise it fits and one character more would not.
            EXPECT_GE(tail.length(), 1);
            // A single-character tail is allowed to exceed half, so the width bound applies only
            // to longer tails.
            if (tail.length() > 1)
            {
                EXPECT_LE(font.getStringWidth(tail), half) << text << " " << half;
            }
            // This is the maximality check: the tail plus the character before it must be wider
            // than half.
            if (tail.length() < text.length())
            {
                EXPECT_GT(font.getStringWidth(text.substring(text.length() - tail.length() - 1)), half)
                    << text << " " << half;
            }
        }
}

TEST(SmartActionGlasButtonLF, LongNamesShowTheirBeginningAndTheirEnding)
{
    SmartActionGlasButtonLF laf;
    const auto font = EmbeddedFonts::getRegularFont(14.0f);
    juce::TextButton button;
    button.setBounds(0, 0, 198, 21);
    // An 8-pixel margin on each side leaves 198 − 16 = 182 pixels for text, starting at x 8.
    const int available = 198 - 16;

    // A text that fits: one left-aligned line from x 8, its area starting 3 pixels above the button.
    button.setButtonText("Match Reference");
    auto glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); }).glyphs();
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, textGlyphs(font, "Match Reference", R(8, -3, (float) available, 24),
                                                             juce::Justification::centredLeft, true)));
    // Equal glyph counts mean nothing is drawn besides the one line.
    EXPECT_EQ(glyphs.size(), textGlyphs(font, "Match Reference", R(8, -3, (float) available, 24),
                                        juce::Justification::centredLeft, true)
                                 .size());

    // A text too long: its start cut with an ellipsis in the left half, its ending right-aligned in the right half.
    const juce::String longName = "Reference Curve Of The Final Master Of The Whole Album 2024.orc";
    // Guards that the name really does not fit. Equality is allowed because an exact fit also
    // takes the two-half path.
    ASSERT_GE(font.getStringWidth(longName), available);
    button.setButtonText(longName);
    glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); }).glyphs();
    // half = 91: the head is drawn in x 8..99 with an ellipsis, and the tail in x 99..190,
    // right-aligned and without one.
    const int half = available / 2;
    const auto head = textGlyphs(font, longName, R(8, -3, (float) half, 24), juce::Justification::centredLeft, true);
    const auto tail = textGlyphs(font, SmartActionGlasButtonLF::tailThatFits(longName, font, half),
                                 R((float) (8 + half), -3, (float) half, 24), juce::Justification::centredRight, false);
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, head));
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, tail));
    // No glyphs are drawn beyond the head and tail runs.
    EXPECT_EQ(glyphs.size(), head.size() + tail.size());

    // A text exactly as wide as the room takes the two-half path too.
    const juce::String exact = "Deresonate";
    // The button is sized so that the room, width minus 16, equals the text's width exactly.
    button.setSize(font.getStringWidth(exact) + 16, 21);
    button.setButtonText(exact);
    glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); }).glyphs();
    // Half of the text width, truncated, as the look's split is expected to use.
    const int exactHalf = font.getStringWidth(exact) / 2;
    EXPECT_TRUE(orvtest::containsGlyphRun(
        glyphs,
        textGlyphs(font, SmartActionGlasButtonLF::tailThatFits(exact, font, exactHalf),
                   R((float) (8 + exactHalf), -3, (float) exactHalf, 24), juce::Justification::centredRight, false)));
}

TEST(SmartActionNakedLF, CaptionShadowAndTextAlphaFollowTheParent)
{
    SmartActionNakedLF laf;
    juce::Component panel;
    juce::Label caption({}, "REFERENCE");
    panel.addAndMakeVisible(caption);
    caption.setBounds(0, 0, 120, 18);
    caption.setJustificationType(juce::Justification::centredLeft);
    // The panel sets fonts on some labels; the look draws with its own.
    caption.setFont(juce::Font(40.0f));
    const auto font = EmbeddedFonts::getSemiBoldFont(14.0f);
    // The shadow run is the text run moved one pixel right and down, in the look's own 14-point
    // semibold font.
    const auto shadow = textGlyphs(font, "REFERENCE", R(1, 1, 120, 18), juce::Justification::centredLeft, true);
    const auto text = textGlyphs(font, "REFERENCE", R(0, 0, 120, 18), juce::Justification::centredLeft, true);

    struct Case
    {
        bool enabled;
        juce::uint32 shadow, text;
    };
    // Disabling the parent halves each alpha: the shadow goes from 0xb2 to 0x59 and the text from
    // 0xff to 0x80.
    for (const auto c : { Case{ true, 0xb2000000u, 0xffffffffu }, Case{ false, 0x59000000u, 0x80ffffffu } })
    {
        panel.setEnabled(c.enabled);
        const auto glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, caption); }).glyphs();
        // The shadow and text runs have the same length, so twice the shadow's count means only
        // these two runs are drawn.
        ASSERT_EQ(glyphs.size(), shadow.size() * 2);
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, shadow));
        EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, text));
        EXPECT_EQ(glyphs.front().colour().getARGB(), c.shadow);
        EXPECT_EQ(glyphs.back().colour().getARGB(), c.text);
    }

    // An empty text records no operation at all, not even a shadow.
    caption.setText({}, juce::dontSendNotification);
    EXPECT_TRUE(orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, caption); }).ops.empty());
}

TEST(SmartActionNakedLF, FontSizesPerScale)
{
    struct Case
    {
        float scale, small, big;
    };
    // The naked look's font is 14 × scale, and the big look's is 21 × scale.
    for (const auto c : { Case{ 1.0f, 14.0f, 21.0f }, Case{ 1.25f, 17.5f, 26.25f }, Case{ 1.5f, 21.0f, 31.5f } })
    {
        SmartActionNakedLF naked;
        SmartActionNakedBigLF big;
        naked.scale = big.scale = c.scale;
        juce::Label label({}, "Learning");
        label.setBounds(0, 0, 300, 40);
        for (const auto& op : orvtest::record([&](juce::Graphics& g) { naked.drawLabel(g, label); }).glyphs())
            EXPECT_FLOAT_EQ(op.fontHeight, c.small) << c.scale;
        for (const auto& op : orvtest::record([&](juce::Graphics& g) { big.drawLabel(g, label); }).glyphs())
            EXPECT_FLOAT_EQ(op.fontHeight, c.big) << c.scale;
    }
}

TEST(SmartActionNakedBigLF, StatusLineSitsInsideTheBorderOnOneLine)
{
    SmartActionNakedBigLF laf;
    juce::Label status({}, "Learning Input");
    status.setBounds(0, 0, 300, 32);
    status.setJustificationType(juce::Justification::centred);
    // At scale 1 the big look uses 21-point semibold.
    const auto font = EmbeddedFonts::getSemiBoldFont(21.0f);
    // Default border 1, 5, 1, 5: text area (5, 1, 290, 30), shadow one pixel right and down.
    const auto glyphs = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, status); }).glyphs();
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, orvtest::fittedTextGlyphs(font, "Learning Input", { 6, 2, 290, 30 },
                                                                            juce::Justification::centred, 1, 1.0f)));
    EXPECT_TRUE(orvtest::containsGlyphRun(glyphs, orvtest::fittedTextGlyphs(font, "Learning Input", { 5, 1, 290, 30 },
                                                                            juce::Justification::centred, 1, 1.0f)));

    // Too long a status is not squeezed: it is cut, ends in an ellipsis and stays inside the border.
    const juce::String longStatus = "Analyzing a very long file name that never fits.wav";
    status.setText(longStatus, juce::dontSendNotification);
    status.setSize(120, 32);
    const auto cut = orvtest::record([&](juce::Graphics& g) { laf.drawLabel(g, status); }).glyphs();
    ASSERT_FALSE(cut.empty());
    // Fewer glyphs than twice the full text proves the text was cut rather than drawn whole.
    EXPECT_LT(cut.size(), (size_t) longStatus.length() * 2);
    for (const auto& op : cut)
        EXPECT_LE(op.transform.getTranslationX(), 116.0f);
}

// Both knob looks at scale 1.25 are drawn at value 0.9 with different start and end angles. Their
// operations must match one for one in kind and area.
TEST(SmartActionKnobLooks, SmallAndBigKnobsDrawAlikeWhateverTheAngles)
{
    SmartActionSmallRotarySliderLF small;
    SmartActionBigRotarySliderLF big;
    small.scale = big.scale = 1.25f;
    juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange(0.0, 1.0);
    knob.setValue(0.3, juce::dontSendNotification);
    knob.setBounds(0, 0, 70, 70);

    // draw records one drawRotarySlider call over the full 70 by 70 box at slider position 0.9.
    const auto draw = [&](juce::LookAndFeel& laf, float start, float end) {
        return orvtest::record(
            [&](juce::Graphics& g) { laf.drawRotarySlider(g, 0, 0, 70, 70, 0.9f, start, end, knob); });
    };
    const auto a = draw(small, 0.0f, 1.0f);
    const auto b = draw(big, -2.0f, 2.5f);
    ASSERT_FALSE(a.ops.empty());
    ASSERT_EQ(a.ops.size(), b.ops.size());
    for (size_t i = 0; i < a.ops.size(); ++i)
    {
        EXPECT_EQ(a.ops[i].kind, b.ops[i].kind) << i;
        EXPECT_EQ(a.ops[i].area, b.ops[i].area) << i;
    }
}
} // namespace
