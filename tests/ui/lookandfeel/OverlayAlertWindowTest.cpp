/*
 * Opens alert windows made by LookAndFeelOverlay on the display and checks several things: their
 * buttons, shortcuts and command results; the painted layout at scales 1, 1.25 and 1.5; pixels of
 * a rendered snapshot; and the result returned through the message loop after a click or key
 * press. A DefaultOverlayLook must be alive before any alert is made and until it is gone. Buttons
 * are always compared left to right through buttonsOf, and painted text is sorted into title and
 * message by font height in textRows.
 */
#include "common/TestEnvironment.h"
#include "ui/DesktopEvents.h"
#include "ui/RecordingContext.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace orv;

// Alert windows are desktop windows: these tests open them on the virtual display and, where a
// result comes back through the message loop, pump it.
namespace
{
using orvtest::DrawOp;
using R = juce::Rectangle<float>;

using orvtest::haveDisplay;

// Alert windows take their look from the default look-and-feel, which the editor sets to the
// overlay look; the tests do the same.
struct DefaultOverlayLook
{
    // The scale is set before the look is installed, so alerts built afterwards see it.
    explicit DefaultOverlayLook(float scale)
    {
        laf.scale = scale;
        juce::LookAndFeel::setDefaultLookAndFeel(&laf);
    }
    // Clears the default again, so the global no longer points at this member once it is
    // destroyed.
    ~DefaultOverlayLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    LookAndFeelOverlay laf;
};

// No icon and no associated component. The caller owns the returned window, and b1 to b3 label the
// buttons up to numButtons.
std::unique_ptr<juce::AlertWindow> makeAlert(LookAndFeelOverlay& laf, int numButtons, const juce::String& b1 = "Save",
                                             const juce::String& b2 = "Discard", const juce::String& b3 = "Cancel")
{
    return std::unique_ptr<juce::AlertWindow>(
        laf.createAlertWindow("Unsaved changes", "The preset has changed since it was loaded.", b1, b2, b3,
                              juce::MessageBoxIconType::NoIcon, numButtons, nullptr));
}

// The alert's buttons from left to right.
std::vector<juce::TextButton*> buttonsOf(juce::Component& alert)
{
    std::vector<juce::TextButton*> result;
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            result.push_back(b);
    // Sorting by x makes index 0 the leftmost button, whatever the child order.
    std::sort(result.begin(), result.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    return result;
}

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (! haveDisplay())                                                                                               \
    ORV_LEAVE_WITHOUT_DISPLAY("no display")

TEST(OverlayAlertWindow, ButtonsResultsAndShortcuts)
{
    SKIP_WITHOUT_DISPLAY();
    using K = juce::KeyPress;
    const K ret(K::returnKey), esc(K::escapeKey);

    struct ButtonCase
    {
        juce::String text;
        int result;
        std::vector<K> keys, notKeys;
    };
    struct Case
    {
        int numButtons;
        juce::String b1, b2, b3;
        std::vector<ButtonCase> expected;
    };
    // With one button, it returns 0 and takes both Return and Escape. With two, the first returns
    // 1 and takes Return and its first letter, and the second returns 0 and takes Escape. With
    // three, the middle returns 2 and Return is not on the first. Counts of 0 and 4 give no
    // buttons at all.
    const Case cases[] = {
        { 1, "OK", "", "", { { "OK", 0, { esc, ret }, { K('o') } } } },
        { 2,
          "Save",
          "Discard",
          "",
          { { "Save", 1, { ret, K('s') }, { esc } }, { "Discard", 0, { esc, K('d') }, { ret } } } },
        // The same first letter in another case: only the first button keeps it.
        { 2, "Save", "skip", "", { { "Save", 1, { ret, K('s') }, {} }, { "skip", 0, { esc }, { K('s') } } } },
        { 3,
          "Save",
          "Discard",
          "Cancel",
          { { "Save", 1, { K('s') }, { ret } },
            { "Discard", 2, { K('d') }, {} },
            { "Cancel", 0, { esc }, { K('c') } } } },
        { 0, "Save", "Discard", "Cancel", {} },
        { 4, "Save", "Discard", "Cancel", {} },
    };

    DefaultOverlayLook look(1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.numButtons << " buttons, " << c.b1 << "/" << c.b2);
        auto alert = makeAlert(look.laf, c.numButtons, c.b1, c.b2, c.b3);
        // Not opaque, because the painted corners are rounded; it sits on the desktop with its own
        // title bar rather than the native one.
        EXPECT_FALSE(alert->isOpaque());
        EXPECT_TRUE(alert->isOnDesktop());
        EXPECT_FALSE(alert->isUsingNativeTitleBar());

        const auto buttons = buttonsOf(*alert);
        // This size check is the whole test for the 0 and 4 cases, which expect an empty list.
        ASSERT_EQ(buttons.size(), c.expected.size());
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const auto& e = c.expected[i];
            EXPECT_EQ(buttons[i]->getButtonText(), e.text);
            EXPECT_EQ(buttons[i]->getCommandID(), e.result) << e.text;
            for (const auto& k : e.keys)
                EXPECT_TRUE(buttons[i]->isRegisteredForShortcut(k)) << e.text << " " << k.getTextDescription();
            for (const auto& k : e.notKeys)
                EXPECT_FALSE(buttons[i]->isRegisteredForShortcut(k)) << e.text << " " << k.getTextDescription();
        }
    }
}

// Where the visible text sits: title and message glyphs (told apart by their height) with ink,
// outside the buttons.
struct TextRows
{
    // Any real glyph beats these start values in the max and min below; the glyph counts show
    // whether any glyph was found at all.
    float titleBaseline = -1.0f, firstMessageBaseline = 1.0e9f, lastMessageBaseline = -1.0f;
    int titleGlyphs = 0, messageGlyphs = 0;
    std::vector<juce::uint32> colours;
};

TextRows textRows(const std::vector<DrawOp>& glyphs, float titleHeight, float messageHeight,
                  const std::vector<juce::TextButton*>& buttons)
{
    // One typeface serves every outline lookup, so only glyph codes from the regular embedded font
    // are judged for ink correctly.
    auto typeface = EmbeddedFonts::getRegularFont(14.0f).getTypefacePtr();
    TextRows rows;
    for (const auto& gl : glyphs)
    {
        juce::Path outline;
        typeface->getOutlineForGlyph(gl.glyph, outline);
        const juce::Point<float> at(gl.transform.getTranslationX(), gl.transform.getTranslationY());
        const bool inButton =
            std::any_of(buttons.begin(), buttons.end(), [&](auto* b) { return b->getBounds().toFloat().contains(at); });
        // Skips glyphs with no outline, such as spaces, transparent glyphs, and any whose
        // translation point lies inside a button, so button labels never count as title or message
        // text.
        if (outline.isEmpty() || gl.colour().isTransparent() || inButton)
            continue;
        rows.colours.push_back(gl.colour().getARGB());
        // Heights must match within 1e-3; a glyph of any other height adds its colour but no
        // baseline.
        if (std::abs(gl.fontHeight - titleHeight) < 1e-3f)
        {
            ++rows.titleGlyphs;
            // y grows downward, so the largest y is the title's lowest baseline, and min and max
            // give the message's first and last rows.
            rows.titleBaseline = std::max(rows.titleBaseline, at.y);
        }
        else if (std::abs(gl.fontHeight - messageHeight) < 1e-3f)
        {
            ++rows.messageGlyphs;
            rows.firstMessageBaseline = std::min(rows.firstMessageBaseline, at.y);
            rows.lastMessageBaseline = std::max(rows.lastMessageBaseline, at.y);
        }
    }
    return rows;
}

TEST(OverlayAlertWindow, BoxLayoutAtTheThreeScales)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        float scale;
        int buttonHeight;
        float gradientTop, gradientBottom, bandHeight, squareTop, separatorY;
        std::vector<juce::uint32> shades;
    };
    // For each scale: the button height is 22 * scale rounded, and the title band is 40 * scale
    // high. The separator lies at 32 * scale + 2.5 (34.5, 42.5, 50.5), and the body square's top
    // at 2 + 33 * scale (35, 43.25, 51.5). Scale 1 draws four dark lines and the larger scales
    // five.
    const Case cases[] = {
        { 1.0f, 22, 8, 34, 40, 35, 34.5f, { 0x99000000u, 0x55000000u, 0x22000000u, 0x11000000u } },
        { 1.25f, 28, 10, 42, 50, 43.25f, 42.5f, { 0x99000000u, 0x55000000u, 0x22000000u, 0x15000000u, 0x10000000u } },
        { 1.5f, 33, 11, 50, 60, 51.5f, 50.5f, { 0x99000000u, 0x55000000u, 0x22000000u, 0x15000000u, 0x10000000u } },
    };

    // previousHeight starts at 0 and widthsAtOne is filled in the scale-1 pass, so the cases must
    // stay in rising scale order with 1.0 first.
    int previousHeight = 0;
    std::vector<int> widthsAtOne;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        DefaultOverlayLook look(c.scale);
        auto alert = makeAlert(look.laf, 2);
        const float w = (float) alert->getWidth(), h = (float) alert->getHeight();
        EXPECT_GE(alert->getWidth(), 350);
        EXPECT_GT(alert->getHeight(), previousHeight); // larger text and buttons need a taller box
        previousHeight = alert->getHeight();

        // Buttons: the scaled height, one row, centred, inside the box.
        const auto buttons = buttonsOf(*alert);
        ASSERT_EQ(buttons.size(), 2u);
        for (auto* b : buttons)
        {
            EXPECT_EQ(b->getHeight(), c.buttonHeight);
            EXPECT_EQ(b->getBottom(), buttons[0]->getBottom());
            EXPECT_LE(b->getBottom(), alert->getHeight() - 3);
        }
        // The left margin equals the right margin within a pixel, so the pair of buttons is
        // centred.
        EXPECT_NEAR(buttons[0]->getX(), alert->getWidth() - buttons[1]->getRight(), 1);
        // Their widths grow with the scale as their text does.
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            if (c.scale == 1.0f)
                widthsAtOne.push_back(buttons[i]->getWidth());
            else
                EXPECT_NEAR(buttons[i]->getWidth(), widthsAtOne[i] * c.scale, 2.0) << buttons[i]->getButtonText();
        }

        // paintEntireComponent also draws the children, so the buttons' shapes and labels land in
        // the same recording.
        const auto rec = orvtest::record([&](juce::Graphics& g) { alert->paintEntireComponent(g, true); });

        // The frame: shadow, white rim, grey body, then the title band with its gradient.
        const auto paths = rec.ofKind(DrawOp::fillPath);
        ASSERT_GE(paths.size(), 4u);
        // A shadow shifted down by one more pixel than it is to the right, at alpha 0x22; then a
        // white rim inset 2 and the grey body inset 3 on each side.
        EXPECT_EQ(paths[0].area, R(1, 2, w - 2, h - 2));
        EXPECT_EQ(paths[0].colour().getARGB(), 0x22000000u);
        EXPECT_EQ(paths[1].area, R(2, 2, w - 4, h - 4));
        EXPECT_EQ(paths[1].colour().getARGB(), 0xffffffffu);
        EXPECT_EQ(paths[2].area, R(3, 3, w - 6, h - 6));
        EXPECT_EQ(paths[2].colour().getARGB(), 0xffeeeeeeu);
        // The title band starts at y 3 and is 40 * scale high; its gradient runs from y 8 to 34 at
        // scale 1.
        EXPECT_EQ(paths[3].area, R(3, 3, w - 6, c.bandHeight));
        ASSERT_TRUE(paths[3].isGradient());
        const auto& gradient = *paths[3].fill.gradient;
        EXPECT_EQ(gradient.getColour(0).getARGB(), 0xffeeeeeeu);
        EXPECT_EQ(gradient.getColour(gradient.getNumColours() - 1).getARGB(), 0xffd1d1d1u);
        EXPECT_FLOAT_EQ(gradient.point1.y, c.gradientTop);
        EXPECT_FLOAT_EQ(gradient.point2.y, c.gradientBottom);

        const auto rects = rec.ofKind(DrawOp::fillRect);
        ASSERT_FALSE(rects.empty());
        // The first filled rectangle is body grey, 40 * scale high from squareTop, and offset half
        // a pixel right of the body.
        EXPECT_EQ(rects[0].area, R(3.5f, c.squareTop, w - 6, 40.0f * c.scale));
        EXPECT_EQ(rects[0].colour().getARGB(), 0xffeeeeeeu);

        // The separator: fading dark lines one pixel apart, the first overdrawn in white.
        const auto lines = rec.ofKind(DrawOp::drawLine);
        ASSERT_GE(lines.size(), c.shades.size() + 1);
        for (size_t i = 0; i < c.shades.size(); ++i)
        {
            EXPECT_EQ(lines[i].colour().getARGB(), c.shades[i]) << i;
            // Line i is a zero-height area at separatorY + i, starting at x 3 with width w - 6.5.
            EXPECT_EQ(lines[i].area, R(3, c.separatorY + (float) i, w - 6.5f, 0)) << i;
        }
        // The white line comes right after the dark ones, on the first line's row, and reaches
        // half a pixel further on each side, from 2.5.
        const auto& highlight = lines[c.shades.size()];
        EXPECT_EQ(highlight.colour().getARGB(), 0xffffffffu);
        EXPECT_EQ(highlight.area, R(2.5f, c.separatorY, w - 5, 0));

        // Text: the title inside the band above the separator, the message below the separator and
        // clear of the buttons, all in the alert's text colour.
        // Title and message both grow with the scale.
        const auto rows = textRows(rec.glyphs(), 18.0f * c.scale, 14.0f * c.scale, buttons);
        EXPECT_GT(rows.titleGlyphs, 0);
        EXPECT_GT(rows.messageGlyphs, 0);
        EXPECT_LT(rows.titleBaseline, c.separatorY);
        EXPECT_GT(rows.firstMessageBaseline, c.separatorY + (float) c.shades.size());
        // 0.3 font heights below the last message baseline leave room for descenders above the
        // buttons' top.
        EXPECT_LT(rows.lastMessageBaseline + 0.3f * 14.0f * c.scale, (float) buttons[0]->getY());
        // Every counted glyph, title and message alike, must use this one colour.
        const auto textColour = look.laf.findColour(juce::AlertWindow::textColourId).getARGB();
        for (auto colour : rows.colours)
            EXPECT_EQ(colour, textColour);
    }
}

TEST(OverlayAlertWindow, PaintedBoxShowsItsCornersAndAPlainBody)
{
    SKIP_WITHOUT_DISPLAY();
    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        DefaultOverlayLook look(scale);
        auto alert = makeAlert(look.laf, 2);
        const auto image = alert->createComponentSnapshot(alert->getLocalBounds(), true, 1.0f);
        const int w = image.getWidth(), h = image.getHeight();

        // Rounded corners let what lies behind show through.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(w - 1, 0).getAlpha(), 0);

        // The white highlight row over a darker row, below the title band.
        const int separatorRow = (int) (32.0f * scale + 2.5f);
        EXPECT_EQ(image.getPixelAt(w / 2, separatorRow).getARGB(), 0xffffffffu);
        // Brightness below 0.75 shows that a darker shading row lies under the white one.
        EXPECT_LT(image.getPixelAt(w / 2, separatorRow + 1).getBrightness(), 0.75f);

        // The margin beside the message is plain body grey all the way across: no frame or line
        // of any child shows there.
        for (int x = 4; x < 24; ++x)
            EXPECT_EQ(image.getPixelAt(x, h / 2).getARGB(), 0xffeeeeeeu) << "x " << x;
    }
}

TEST(OverlayAlertWindow, ModalAlertReturnsTheClickedOrTypedChoice)
{
    SKIP_WITHOUT_DISPLAY();
    enum class Input
    {
        click,
        key
    };
    struct Case
    {
        Input input;
        juce::String button; // clicked button, or the key's character
        int result;
    };
    // Results follow the button order: Save 1, Discard 2, Cancel 0. Key cases type the button's
    // first letter.
    const Case cases[] = {
        { Input::click, "Save", 1 }, { Input::click, "Discard", 2 }, { Input::click, "Cancel", 0 },
        { Input::key, "d", 2 },      { Input::key, "s", 1 },
    };

    DefaultOverlayLook look(1.25f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        // Stays empty until the callback runs. The callback captures it by reference, so each pass
        // waits for a value before the variable goes out of scope.
        std::optional<int> result;
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                         .withTitle("Unsaved changes")
                                         .withMessage("Save the preset before loading another?")
                                         .withButton("Save")
                                         .withButton("Discard")
                                         .withButton("Cancel"),
                                     [&result](int r) { result = r; });

        juce::AlertWindow* alert = nullptr;
        // showAsync returns at once and the window appears through the message loop, so the test
        // pumps until an alert is modal and showing.
        ASSERT_TRUE(orvtest::pumpUntil([&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr && alert->isShowing();
        }));
        EXPECT_EQ(alert->getNumButtons(), 3);

        if (c.input == Input::click)
        {
            juce::TextButton* target = nullptr;
            for (auto* b : buttonsOf(*alert))
                if (b->getButtonText() == c.button)
                    target = b;
            ASSERT_NE(target, nullptr);
            orvtest::clickWithMouse(*target, target->getLocalBounds().getCentre().toFloat());
        }
        else
        {
            // The key goes to the alert rather than to a button, so the alert's own shortcut
            // handling chooses the result.
            EXPECT_TRUE(orvtest::pressKey(*alert, juce::KeyPress(c.button[0])));
        }

        ASSERT_TRUE(orvtest::pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.result);
        // The window is gone before the next case opens its own.
        EXPECT_TRUE(orvtest::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}
} // namespace
