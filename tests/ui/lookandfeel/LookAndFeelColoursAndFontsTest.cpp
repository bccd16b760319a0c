/*
 * Checks the colours each look-and-feel class answers, their starting scale, the embedded-font
 * singleton and the icon-glyph drawer. Colour cases build a fresh object through a factory, ask
 * for one id and compare the raw ARGB value. Ids no table sets must give the same answer as
 * juce::LookAndFeel_V4. The font tests cover the singleton's lifetime, the clamping of font
 * heights and the resolution of any named font to the embedded regular typeface. Glyph placement
 * is checked by rendering into an image and counting pixels with ink.
 */
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/lookandfeel/LfBubbleTextEditor.h"
#include "ui/lookandfeel/LfTextEditor.h"
#include "ui/lookandfeel/LookAndFeelBigLabel.h"
#include "ui/lookandfeel/LookAndFeelContextMenu.h"
#include "ui/lookandfeel/LookAndFeelCustom.h"
#include "ui/lookandfeel/LookAndFeelNakedButton.h"
#include "ui/lookandfeel/LookAndFeelNakedCombo.h"
#include "ui/lookandfeel/LookAndFeelOverlay.h"
#include "ui/lookandfeel/LookAndFeelOverlayButton.h"
#include "ui/lookandfeel/LookAndFeelOverlayCheckbox.h"
#include "ui/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "ui/lookandfeel/LookAndFeelTextNakedSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSlider.h"
#include "ui/lookandfeel/LookAndFeelTextSliderGlow.h"
#include "ui/lookandfeel/LookAndFeelToolbar.h"
#include "ui/lookandfeel/LookAndFeelToolbarAB.h"
#include "ui/lookandfeel/LookAndFeelToolbarBA.h"
#include "ui/lookandfeel/LookAndFeelToolbarSymbol.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace orv;

namespace
{
using Factory = std::function<std::unique_ptr<juce::ScalableLookAndFeel>()>;

// Wraps construction of T behind the common base pointer, so one table can list objects of
// different classes.
template <typename T> Factory make()
{
    return [] { return std::make_unique<T>(); };
}

// One colour expectation: a label for failure output, a factory for the object, a colour id and
// the exact ARGB value expected.
struct ColourCase
{
    const char* name;
    Factory factory;
    int id;
    juce::uint32 expected;
};

// Picks from each class the colours where the classes differ, plus ids that only one of two
// stacked tables sets, so a wrong column, a wrong order of tables or a short table that runs
// too far all show up.
const ColourCase kColourCases[] = {
    { "overlay button colour", make<LookAndFeelOverlay>(), 0x1000100, 0xFF111111 },
    { "overlay text editor background", make<LookAndFeelOverlay>(), 0x1000200, 0xFFF2F2F2 },
    { "overlay symbol uses overlay table", make<LookAndFeelOverlaySymbol>(), 0x1000200, 0xFFF2F2F2 },
    { "text editor own table wins", make<LfTextEditor>(), 0x1000200, 0xFFE3E3E3 },
    { "text editor shadow", make<LfTextEditor>(), 0x1000207, 0x50000000 },
    { "bubble text colour", make<LfBubbleTextEditor>(), 0x1000201, 0xFF000000 },
    { "bubble keeps overlay code-editor highlight", make<LfBubbleTextEditor>(), 0x1004502, 0x20000000 },
    { "bubble has its own last id", make<LfBubbleTextEditor>(), 0x1000850, 0xFF000000 },
    { "checkbox label text", make<LookAndFeelOverlayCheckbox>(), 0x1000281, 0xFF111111 },
    { "context menu background", make<LookAndFeelContextMenu>(), 0x1000700, 0xFFFFFFFF },
    { "context menu highlight", make<LookAndFeelContextMenu>(), 0x1000900, 0xFFE0E0E0 },
    { "overlay button focused outline", make<LookAndFeelOverlayButton>(), 0x1000206, 0xFFFFFFFF },
    { "toolbar button colour", make<LookAndFeelToolbar>(), 0x1000100, 0xFF666666 },
    { "toolbar AB like toolbar", make<LookAndFeelToolbarAB>(), 0x1000700, 0xFF323232 },
    { "toolbar BA like toolbar", make<LookAndFeelToolbarBA>(), 0x1003210, 0x20000000 },
    { "toolbar symbol like toolbar", make<LookAndFeelToolbarSymbol>(), 0x1000206, 0xFF666666 },
    { "custom menu background", make<LookAndFeelCustom>(), 0x1000700, 0xFF151515 },
    { "custom text editor background", make<LookAndFeelCustom>(), 0x1000200, 0xFFE0E0E0 },
    { "text slider transparent editor", make<LookAndFeelTextSlider>(), 0x1000200, 0x00000000 },
    { "glow keeps custom editor", make<LookAndFeelTextSliderGlow>(), 0x1000200, 0xFFE0E0E0 },
    { "naked slider keeps custom", make<LookAndFeelTextNakedSlider>(), 0x1000200, 0xFFE0E0E0 },
    { "naked button keeps custom", make<LookAndFeelNakedButton>(), 0x1000C00, 0xB2808080 },
    { "naked combo keeps custom", make<LookAndFeelNakedCombo>(), 0x1000900, 0xFF323232 },
    { "shared id in every class", make<LookAndFeelCustom>(), 0x1003200, 0xFFF6F8F9 },
};

// Each case builds its own object, so colours set in one case cannot leak into another.
TEST(LookAndFeelColours, ClassesAnswerTheirTableColours)
{
    for (const auto& c : kColourCases)
    {
        auto laf = c.factory();
        EXPECT_EQ(laf->findColour(c.id).getARGB(), c.expected) << c.name;
    }
}

// LookAndFeelBigLabel is checked for ids that other classes in the table do set. A value there
// means its table is not shared with theirs.
TEST(LookAndFeelColours, IdsOutsideTheTablesKeepTheFrameworkDefault)
{
    juce::LookAndFeel_V4 v4;
    LookAndFeelBigLabel bigLabel;
    LookAndFeelCustom custom;
    LookAndFeelOverlay overlay;
    // The tick colour id is in none of the tables, so each class must fall back to the framework
    // default.
    for (int id : { (int) juce::ToggleButton::tickColourId, 0x1000100, 0x1000700, 0x1000281 })
        EXPECT_EQ(bigLabel.findColour(id), v4.findColour(id)) << std::hex << id;
    EXPECT_EQ(custom.findColour(juce::ToggleButton::tickColourId), v4.findColour(juce::ToggleButton::tickColourId));
    EXPECT_EQ(overlay.findColour(juce::ToggleButton::tickColourId), v4.findColour(juce::ToggleButton::tickColourId));
}

// Every class in the table starts with scale 1 before any caller changes it.
TEST(LookAndFeelColours, NewObjectsStartAtScaleOne)
{
    for (const auto& c : kColourCases)
        EXPECT_FLOAT_EQ(c.factory()->scale, 1.0f) << c.name;
}

// Renders "Ag" in black on a transparent 60x30 image and returns true at the first pixel with any
// alpha. An unusable font leaves the image empty.
bool drawsSomething(const juce::Font& font)
{
    juce::Image image(juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        g.setFont(font);
        g.drawText("Ag", 0, 0, 60, 30, juce::Justification::centred, false);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                return true;
    return false;
}

// The singleton returns the same pointer on repeated calls. Heights are clamped, so 0 gives 0.1,
// 20000 gives 10000, and 14 passes through. Each font must carry the singleton's own typeface
// pointer.
TEST(EmbeddedFonts, FontsCarryTheEmbeddedTypefacesAtLimitedHeights)
{
    auto* fonts = EmbeddedFonts::getInstance();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(EmbeddedFonts::getInstance(), fonts);
    EXPECT_NE(fonts->regular, nullptr);
    EXPECT_NE(fonts->semiBold, nullptr);

    EXPECT_FLOAT_EQ(EmbeddedFonts::getRegularFont(0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ(EmbeddedFonts::getRegularFont(20000.0f).getHeight(), 10000.0f);
    const auto semiBold = EmbeddedFonts::getSemiBoldFont(14.0f);
    EXPECT_FLOAT_EQ(semiBold.getHeight(), 14.0f);
    EXPECT_EQ(semiBold.getTypefacePtr(), fonts->semiBold);
    EXPECT_EQ(EmbeddedFonts::getRegularFont(14.0f).getTypefacePtr(), fonts->regular);
    EXPECT_TRUE(fonts->regular->getName().containsIgnoreCase("Open Sans"));
}

// After deletion nothing exists until the next getInstance, and a second deletion with no instance
// must do nothing.
TEST(EmbeddedFonts, DeletedInstanceIsRebuiltAndOldFontsStillDraw)
{
    const auto before = EmbeddedFonts::getRegularFont(16.0f);
    const auto oldTypeface = EmbeddedFonts::getInstance()->regular;

    EmbeddedFonts::deleteInstance();
    EXPECT_EQ(EmbeddedFonts::getInstanceWithoutCreating(), nullptr);
    EmbeddedFonts::deleteInstance(); // nothing to delete: must be harmless

    auto* rebuilt = EmbeddedFonts::getInstance();
    ASSERT_NE(rebuilt, nullptr);
    // The rebuilt instance has a new typeface, yet a font taken before deletion must still put ink
    // on the image.
    EXPECT_NE(rebuilt->regular, oldTypeface);
    EXPECT_TRUE(drawsSomething(before));
    EXPECT_TRUE(drawsSomething(EmbeddedFonts::getRegularFont(16.0f)));
}

// A font asking for another family in bold must still resolve to the embedded regular typeface in
// each of these four classes.
TEST(EmbeddedFonts, LookAndFeelsResolveNamedFontsToOpenSans)
{
    LookAndFeelOverlay overlay;
    LookAndFeelToolbar toolbar;
    LookAndFeelContextMenu menu;
    LookAndFeelCustom custom;
    const juce::Font byName("Some Other Family", 12.0f, juce::Font::bold);
    for (juce::LookAndFeel* laf : std::initializer_list<juce::LookAndFeel*>{ &overlay, &toolbar, &menu, &custom })
        EXPECT_EQ(laf->getTypefaceForFont(byName), EmbeddedFonts::getInstance()->regular);
}

// Counts pixels with any alpha inside the area. The right and bottom edges are exclusive.
int inkPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                ++count;
    return count;
}

// The typeface accessor returns the same pointer on every call.
TEST(IconGlyphs, GlyphIsCentredInItsRectangleAndEmptyRectanglesDrawNothing)
{
    EXPECT_EQ(fontAwesomeTypeface(), fontAwesomeTypeface());
    EXPECT_TRUE(fontAwesomeTypeface()->getName().containsIgnoreCase("FontAwesome"));

    juce::Image image(juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        // The first glyph goes into a 40x40 rectangle starting at x 60. The second call's
        // rectangle has zero width and height, so it must add no ink to the left 60 columns.
        drawIconGlyph(g, 0xF00C, 20.0f, 60.0f, 0.0f, 40.0f, 40.0f);
        drawIconGlyph(g, 0xF00C, 20.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    }
    EXPECT_EQ(inkPixels(image, { 0, 0, 60, 40 }), 0);
    // More than 20 ink pixels means the glyph was really drawn, not just a speck.
    EXPECT_GT(inkPixels(image, { 60, 0, 40, 40 }), 20);
    // Centred: ink on both sides of the rectangle's centre line.
    EXPECT_GT(inkPixels(image, { 60, 0, 20, 40 }), 0);
    EXPECT_GT(inkPixels(image, { 80, 0, 20, 40 }), 0);
}

// Heights are clamped to the range 0.1 to 10000, so 0.01 reads back as 0.1 and 50000 as 10000.
TEST(IconGlyphs, FontHeightIsLimited)
{
    juce::Font font(fontAwesomeTypeface());
    font.setHeight(0.01f);
    EXPECT_FLOAT_EQ(font.getHeight(), 0.1f);
    font.setHeight(50000.0f);
    EXPECT_FLOAT_EQ(font.getHeight(), 10000.0f);
}
} // namespace
