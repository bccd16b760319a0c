/*
 * Paints EditorLabels into a recording context and checks its frame images and label glyphs at the
 * three artwork scales. Each expected glyph run comes from rendering the same text in the expected
 * rectangle, so a match pins the label's rectangle, font and alignment. Parameter values decide
 * each label's text, alignment and dimming, and how much of the background is drawn. The fixture
 * owns a ParamController and an EditorLabels that reads it: set writes one parameter, and paintAt
 * sizes the labels to the background artwork and records one paint. Further tests check the scaled
 * window artwork itself, the edge bands DarknessLayer paints, and how ContextComboButton hands
 * right clicks to listeners that change the list or delete the button.
 */
#include "common/TestEnvironment.h"
#include "params/EqualiserParameters.h"
#include "params/ParamController.h"
#include "ui/DesktopEvents.h"
#include "ui/RecordingContext.h"
#include "ui/controls/SyntheticMouse.h"
#include "ui/controls/ContextComboButton.h"
#include "ui/controls/DarknessLayer.h"
#include "ui/controls/EditorLabels.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <gtest/gtest.h>

namespace
{
using orv::EditorLabels;
using orvtest::DrawOp;
namespace EqParam = orv::EqParam;

// Starts every test from one baseline (display shown, all six bands on, high cut on, low-cut mode
// 2, no bypass and range mode 0), so each test changes only the parameter it examines.
struct LabelsFixture : ::testing::Test
{
    LabelsFixture() : controller(orv::createParamManager(), "ORV Tessaly M.conf"), labels(&controller)
    {
        set(EqParam::showFreqMagnitudeParam, 1.0);
        for (int band = 1; band <= 6; ++band)
            set(EqParam::bandIndex(band, EqParam::bandOn), 1.0);
        set(EqParam::lpBypassParam, 1.0);
        set(EqParam::highPassOn, 2.0);
        set(EqParam::bypassParam, 0.0);
        set(EqParam::eqRangeMode, 0.0);
    }

    void set(int index, double v) { controller.getManager().getParameter(index).setValue(v, true); }

    // A negative height means the artwork's own height, e.g. 748 at scale 1.25; a smaller height
    // stands for the shorter component the window gives the labels.
    orvtest::RecordingContext paintAt(float scale, int height = -1)
    {
        const auto background = orv::ScaledArtwork::background(scale);
        labels.scale = scale;
        labels.setSize(background.getWidth(), height < 0 ? background.getHeight() : height);
        return orvtest::record([&](juce::Graphics& g) { labels.paint(g); });
    }

    // The labels are white, so only glyphs with a full red channel are kept; their alpha is left
    // as is, so tests can tell dimmed labels from normal ones.
    static std::vector<DrawOp> whiteGlyphs(const orvtest::RecordingContext& rec)
    {
        std::vector<DrawOp> white;
        for (const auto& op : rec.glyphs())
            if (op.colour().getRed() == 255)
                white.push_back(op);
        return white;
    }

    // Where a text drawn in this rectangle lands: the oracle for a label's rectangle.
    static std::vector<DrawOp> textRun(const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                                       juce::Justification justification)
    {
        // Uses the labels' semi-bold font at the given height, clipped to the area, so the glyph
        // positions match the labels' own only when rectangle, size and justification all match.
        return orvtest::record([&](juce::Graphics& g) {
                   g.setFont(orv::EmbeddedFonts::getSemiBoldFont(fontHeight));
                   g.drawText(text, area, justification, true);
               })
            .glyphs();
    }

    orv::ParamController controller;
    EditorLabels labels;
};

TEST_F(LabelsFixture, LabelAndFrameRectanglesAtThreeScales)
{
    // Per scale: the x of each of the six band frames with their shared y and size, the output
    // frame's x, the four heading rectangles, and the six gain-label x positions with their shared
    // y and size.
    struct Case
    {
        float scale;
        int frameX[6], frameY, outputX, frameW, frameH;
        juce::Rectangle<int> range, lowCutLeft, highCut, output;
        int gainX[6], gainY, gainW, gainH;
    };
    const Case cases[] = {
        { 1.0f,
          { 129, 221, 313, 549, 641, 733 },
          520,
          839,
          54,
          59,
          { 21, 471, 62, 15 },
          { 32, 312, 46, 15 },
          { 843, 312, 48, 15 },
          { 847, 471, 60, 15 },
          { 133, 225, 317, 553, 645, 737 },
          393,
          46,
          15 },
        { 1.25f,
          { 162, 277, 392, 687, 802, 917 },
          648,
          1049,
          68,
          79,
          { 26, 589, 78, 19 },
          { 40, 390, 58, 19 },
          { 1054, 390, 60, 19 },
          { 1059, 589, 75, 19 },
          { 166, 281, 396, 691, 806, 921 },
          491,
          58,
          19 },
        { 1.5f,
          { 194, 332, 470, 824, 962, 1100 },
          780,
          1259,
          80,
          93,
          { 32, 707, 93, 23 },
          { 48, 468, 69, 23 },
          { 1265, 468, 72, 23 },
          { 1271, 707, 90, 23 },
          { 200, 338, 476, 830, 968, 1106 },
          590,
          69,
          23 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        const auto rec = paintAt(c.scale);
        // The images come in this order: background, band frames 1 to 6, output frame.
        const auto images = rec.ofKind(DrawOp::drawImage);
        ASSERT_EQ(images.size(), 8u) << "background, six band frames, output frame";
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(images[(size_t) b + 1].area,
                      juce::Rectangle<int>(c.frameX[b], c.frameY, c.frameW, c.frameH).toFloat());
        EXPECT_EQ(images[7].area, juce::Rectangle<int>(c.outputX, c.frameY, c.frameW, c.frameH).toFloat());

        const auto white = whiteGlyphs(rec);
        // Headings use 13 and gain labels 14 times the scale: 16.25 and 17.5 at scale 1.25.
        const float h13 = 13.0f * c.scale, h14 = 14.0f * c.scale;
        EXPECT_TRUE(orvtest::containsGlyphRun(white, textRun("EQ RANGE", c.range, h13, juce::Justification::centred)));
        EXPECT_TRUE(
            orvtest::containsGlyphRun(white, textRun("LOW CUT", c.lowCutLeft, h13, juce::Justification::centredLeft)));
        EXPECT_TRUE(
            orvtest::containsGlyphRun(white, textRun("HIGH CUT", c.highCut, h13, juce::Justification::centredLeft)));
        EXPECT_TRUE(
            orvtest::containsGlyphRun(white, textRun("OUTPUT", c.output, h13, juce::Justification::centredLeft)));
        // Each gain label sits 4 pixels right of its frame at scales 1 and 1.25 and 6 pixels right
        // at 1.5, e.g. 129 and 133 for band 1 at scale 1.
        for (int b = 0; b < 6; ++b)
            EXPECT_TRUE(orvtest::containsGlyphRun(white, textRun("GAIN " + juce::String(b + 1),
                                                                 { c.gainX[b], c.gainY, c.gainW, c.gainH }, h14,
                                                                 juce::Justification::centred)))
                << "band " << b + 1;
    }
}

TEST_F(LabelsFixture, LowCutLabelFollowsTheHighPassMode)
{
    struct Case
    {
        // Mode 0 dims the label and keeps it left aligned; mode 1 centres it in a wider rectangle
        // and adds an image; mode 2 keeps the baseline look.
        int mode;
        bool centredWithPhi;
        juce::uint8 alpha;
    };
    // The text is drawn at 0.95 of the label's alpha, truncated: 243 at full, 72 at 0.3.
    const Case cases[] = { { 0, false, 72 }, { 1, true, 243 }, { 2, false, 243 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        set(EqParam::highPassOn, c.mode);
        const auto rec = paintAt(1.0f);
        // Mode 1 centres the text in a rectangle 64 wide starting at x 16, instead of aligning it
        // left at x 32.
        const auto run = c.centredWithPhi
                             ? textRun("LOW CUT", { 16, 312, 64, 15 }, 13.0f, juce::Justification::centred)
                             : textRun("LOW CUT", { 32, 312, 46, 15 }, 13.0f, juce::Justification::centredLeft);
        std::vector<DrawOp> atAlpha;
        // Only glyphs at the expected alpha count, so a label drawn at the wrong brightness fails.
        for (const auto& op : whiteGlyphs(rec))
            if (op.colour().getAlpha() == c.alpha)
                atAlpha.push_back(op);
        EXPECT_TRUE(orvtest::containsGlyphRun(atAlpha, run));

        const auto images = rec.ofKind(DrawOp::drawImage);
        // Mode 1 adds one image, drawn last, 16 by 16 in size.
        ASSERT_EQ(images.size(), c.centredWithPhi ? 9u : 8u);
        if (c.centredWithPhi)
        {
            EXPECT_EQ(images.back().area, juce::Rectangle<float>(69, 312, 16, 16));
        }
    }
}

TEST_F(LabelsFixture, RangeLabelReadsRangeInFullMode)
{
    set(EqParam::eqRangeMode, 1.0);
    // Range mode 1 renames the heading in the same rectangle, and the old text must be gone.
    const auto white = whiteGlyphs(paintAt(1.0f));
    EXPECT_TRUE(
        orvtest::containsGlyphRun(white, textRun("RANGE", { 21, 471, 62, 15 }, 13.0f, juce::Justification::centred)));
    EXPECT_FALSE(orvtest::containsGlyphRun(
        white, textRun("EQ RANGE", { 21, 471, 62, 15 }, 13.0f, juce::Justification::centred)));
}

TEST_F(LabelsFixture, BypassDimsEveryFrameAndEveryLabel)
{
    set(EqParam::bypassParam, 1.0);
    const auto rec = paintAt(1.0f);
    const auto images = rec.ofKind(DrawOp::drawImage);
    // Index 0 is the background and is skipped; every frame is drawn at 0.3 opacity.
    for (size_t i = 1; i < images.size(); ++i)
        EXPECT_NEAR(images[i].opacity, 0.3f, 0.003f) << "frame " << i;
    for (const auto& op : whiteGlyphs(rec))
        EXPECT_EQ(op.colour().getAlpha(), 72);
    // No glyph of any colour is brighter than the dimmed white.
    for (const auto& op : rec.glyphs())
        EXPECT_LE(op.colour().getAlpha(), 72);
}

TEST_F(LabelsFixture, SwitchedOffSectionsAreDimmedAlone)
{
    set(EqParam::bandIndex(3, EqParam::bandOn), 0.0);
    set(EqParam::lpBypassParam, 0.0);
    // Only band 3 and the high-cut section are off; everything else keeps the baseline.
    const auto rec = paintAt(1.0f);
    const auto images = rec.ofKind(DrawOp::drawImage);
    for (int b = 1; b <= 6; ++b)
        EXPECT_NEAR(images[(size_t) b].opacity, b == 3 ? 0.3f : 1.0f, 0.003f) << "band " << b;

    std::vector<DrawOp> dim;
    for (const auto& op : whiteGlyphs(rec))
        if (op.colour().getAlpha() == 72)
            dim.push_back(op);
    EXPECT_TRUE(
        orvtest::containsGlyphRun(dim, textRun("GAIN 3", { 317, 393, 46, 15 }, 14.0f, juce::Justification::centred)));
    EXPECT_TRUE(orvtest::containsGlyphRun(
        dim, textRun("HIGH CUT", { 843, 312, 48, 15 }, 13.0f, juce::Justification::centredLeft)));
    // A band that is on stays at full alpha, so its label is not among the dimmed glyphs.
    EXPECT_FALSE(
        orvtest::containsGlyphRun(dim, textRun("GAIN 2", { 225, 393, 46, 15 }, 14.0f, juce::Justification::centred)));
}

TEST_F(LabelsFixture, HiddenDisplayCutsTheWellOutOfTheBackground)
{
    set(EqParam::showFreqMagnitudeParam, 0.0);
    // The full artwork at scale 1.25 is 1150 by 748; the cut keeps its lower 415 rows, 748 − 333.
    const auto full = orv::ScaledArtwork::background(1.25f);
    ASSERT_EQ(full.getWidth(), 1150);
    const auto rec = paintAt(1.25f);
    const auto images = rec.ofKind(DrawOp::drawImage);
    ASSERT_FALSE(images.empty());
    // The drawn background is the cropped image placed at the origin.
    EXPECT_EQ(images[0].area, juce::Rectangle<float>(0, 0, 1150, 415));
    EXPECT_EQ(images[0].image.getHeight(), 415);
    // The drawn area starts at row 333 of the artwork.
    for (int x : { 0, 300, 575, 1149 })
        EXPECT_EQ(images[0].image.getPixelAt(x, 0).getARGB(), full.getPixelAt(x, 333).getARGB());
    // Everything moves up by the cut.
    EXPECT_EQ(images[1].area.getY(), 648.0f - 333.0f);
    // In the window the component is only as high as what is left (414 rows): the artwork still
    // covers all of it.
    EXPECT_EQ(paintAt(1.25f, 414).ofKind(DrawOp::drawImage)[0].area, juce::Rectangle<float>(0, 0, 1150, 415));

    // While the smart operations panel is open the well stays.
    labels.dimmed = true;
    EXPECT_EQ(paintAt(1.25f).ofKind(DrawOp::drawImage)[0].area, juce::Rectangle<float>(0, 0, 1150, 748));
}

TEST(WindowArtwork, DisplayWellLiesInsideTheRowsCutWhenTheDisplayIsHidden)
{
    // Well colour of the drawn background; no row at or below the cut may show it.
    const juce::uint32 wellColour = 0xff0e0f11;
    struct Case
    {
        float scale;
        int width, height, cut;
    };
    // Cut row per scale: 267 of 598 rows, 333 of 748 and 400 of 897.
    for (const auto& c : { Case{ 1.0f, 920, 598, 267 }, Case{ 1.25f, 1150, 748, 333 }, Case{ 1.5f, 1380, 897, 400 } })
    {
        SCOPED_TRACE(c.scale);
        const auto image = orv::ScaledArtwork::background(c.scale);
        ASSERT_EQ(image.getWidth(), c.width);
        ASSERT_EQ(image.getHeight(), c.height);
        int wellRowsAbove = 0, wellRowsBelow = 0;
        for (int y = 0; y < c.height; ++y)
        {
            // Only the middle column is sampled; a row counts as well only when that pixel matches
            // the colour exactly.
            const bool well = image.getPixelAt(c.width / 2, y).getARGB() == wellColour;
            (y < c.cut ? wellRowsAbove : wellRowsBelow) += well ? 1 : 0;
        }
        // At least 200 rows per unit of scale show the well above the cut, e.g. over 250 at scale
        // 1.25.
        EXPECT_GT(wellRowsAbove, 200 * c.scale);
        EXPECT_EQ(wellRowsBelow, 0);
    }
    // Scales other than the three drawn ones get the 920-wide artwork of scale 1.
    for (float other : { 1.1f, 2.0f, 0.5f })
        EXPECT_EQ(orv::ScaledArtwork::background(other).getWidth(), 920);
}

//==============================================================================
TEST(DarknessLayer, DarkensTheEdgesAndLeavesTheMiddleClear)
{
    for (float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE(scale);
        orv::DarknessLayer layer;
        layer.scale = scale;
        layer.setSize(900, 600);
        EXPECT_TRUE(layer.getName().isEmpty());
        // The image starts cleared, so any alpha found in it comes from the layer.
        juce::Image image(juce::Image::ARGB, 900, 600, true);
        {
            juce::Graphics g(image);
            layer.paintButton(g, false, false);
        }
        // Band depth rounded to whole pixels: 100 at scale 1 and 150 at scale 1.5.
        const int e = (int) (100.0f * scale + 0.5f);
        auto alphaAt = [&](int x, int y) { return (int) image.getPixelAt(x, y).getAlpha(); };
        EXPECT_NEAR(alphaAt(450, 0), 0x99, 3) << "top edge";
        EXPECT_NEAR(alphaAt(0, 300), 0x99, 3) << "left edge";
        EXPECT_NEAR(alphaAt(899, 300), 0x99, 3) << "right edge";
        EXPECT_NEAR(alphaAt(450, 599), 0x99, 3) << "bottom edge";
        EXPECT_EQ(alphaAt(450, 300), 0) << "middle";
        EXPECT_EQ(alphaAt(450, e + 1), 0) << "below the top band";
        // The bottom band is twice as deep: half-way up it is still half dark.
        EXPECT_NEAR(alphaAt(450, 600 - e), 0x99 / 2, 6);
        // Two pixels above the top of the bottom band, e.g. row 298 at scale 1.5, is clear again.
        EXPECT_EQ(alphaAt(450, 600 - 2 * e - 2), 0);
        EXPECT_EQ(image.getPixelAt(450, 0).getRed(), 0) << "black";
    }
}

//==============================================================================
using orv::ContextComboButton;

// Right-click listener that logs its name into a shared log and then runs an optional action,
// which lets a test change the listener list or delete the button from inside the callback. The
// log is held by reference and must outlive the listener.
struct RecordingRC : ContextComboButton::RCListener
{
    RecordingRC(juce::String n, juce::StringArray& l) : name(std::move(n)), log(l) {}
    void contextButtonRightClicked(ContextComboButton*) override
    {
        log.add(name);
        if (action)
            action();
    }
    juce::String name;
    juce::StringArray& log;
    std::function<void()> action;
};

TEST(ContextComboButton, PopupClickReachesListenersLastFirstAndLeavesTheToggle)
{
    juce::StringArray log;
    ContextComboButton button;
    button.setClickingTogglesState(true);
    button.setBounds(0, 0, 40, 20);
    RecordingRC a("a", log), b("b", log), c("c", log);
    button.addRCListener(&a);
    button.addRCListener(&b);
    button.addRCListener(&c);
    // c is added a second time but is still called only once below, so a duplicate add has no
    // effect.
    button.addRCListener(&c);

    const auto right = orvtest::mouseEventAt(button, { 5, 5 }, orvtest::rightButton());
    button.mouseDown(right);
    button.mouseUp(right);
    // Listeners are called from the last added back to the first, and the right click leaves the
    // toggle state off.
    EXPECT_EQ(log.joinIntoString(","), "c,b,a");
    EXPECT_FALSE(button.getToggleState());

    // On this platform a ctrl-click is a plain click, not a popup-menu click.
    log.clear();
    const auto ctrl = orvtest::mouseEventAt(button, { 5, 5 }, orvtest::leftButton(juce::ModifierKeys::ctrlModifier));
    button.mouseUp(ctrl);
    EXPECT_TRUE(log.isEmpty());
}

TEST(ContextComboButton, ListenersChangingTheListDuringTheCallbackAreEachCalledOnce)
{
    // Each case installs an action that removes listeners during the dispatch and lists who must
    // have been called, once each.
    struct Case
    {
        const char* what;
        std::function<void(ContextComboButton&, RecordingRC&, RecordingRC&, RecordingRC&)> arrange;
        const char* expected;
    };
    const Case cases[] = {
        { "the last removes itself",
          [](ContextComboButton& btn, RecordingRC&, RecordingRC&, RecordingRC& c) {
              // c, called first, removes itself; b and a still follow.
              c.action = [&btn, &c] { btn.removeRCListener(&c); };
          },
          "c,b,a" },
        { "the last removes the one before it",
          [](ContextComboButton& btn, RecordingRC&, RecordingRC& b, RecordingRC& c) {
              // b is removed before its turn and is skipped; a is still reached.
              c.action = [&btn, &b] { btn.removeRCListener(&b); };
          },
          "c,a" },
        { "the middle removes itself and the first",
          [](ContextComboButton& btn, RecordingRC& a, RecordingRC& b, RecordingRC&) {
              // b removes a, which is still waiting, and then itself, so a is never called.
              b.action = [&btn, &a, &b] {
                  btn.removeRCListener(&a);
                  btn.removeRCListener(&b);
              };
          },
          "c,b" },
        { "the last removes everyone",
          [](ContextComboButton& btn, RecordingRC& a, RecordingRC& b, RecordingRC& c) {
              // The first listener called removes everyone, so only c is logged.
              c.action = [&btn, &a, &b, &c] {
                  btn.removeRCListener(&a);
                  btn.removeRCListener(&b);
                  btn.removeRCListener(&c);
              };
          },
          "c" },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.what);
        juce::StringArray log;
        ContextComboButton button;
        RecordingRC a("a", log), b("b", log), c("c", log);
        button.addRCListener(&a);
        button.addRCListener(&b);
        button.addRCListener(&c);
        tc.arrange(button, a, b, c);
        button.mouseUp(orvtest::mouseEventAt(button, { 5, 5 }, orvtest::rightButton()));
        EXPECT_EQ(log.joinIntoString(","), tc.expected);
    }
}

TEST(ContextComboButton, ListenerDeletingTheButtonEndsTheWalk)
{
    juce::StringArray log;
    auto button = std::make_unique<ContextComboButton>();
    RecordingRC a("a", log), b("b", log);
    // b is the last added, so it is called first; it destroys the button, and a must not be called
    // afterwards.
    b.action = [&button] { button.reset(); };
    button->addRCListener(&a);
    button->addRCListener(&b);
    // Kept as a raw pointer because the unique_ptr is reset inside the callback.
    auto* raw = button.get();
    raw->mouseUp(orvtest::mouseEventAt(*raw, { 5, 5 }, orvtest::rightButton()));
    EXPECT_EQ(log.joinIntoString(","), "b");
    EXPECT_EQ(button, nullptr);
}

TEST(ContextComboButton, RealLeftClickTogglesAndRealRightClickAsksForTheMenu)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    juce::Component window;
    window.setBounds(60, 60, 200, 100);
    ContextComboButton button;
    button.setClickingTogglesState(true);
    button.setBounds(20, 20, 80, 30);
    window.addAndMakeVisible(button);
    window.addToDesktop(0);
    window.setVisible(true);
    orvtest::pumpBriefly();

    juce::StringArray log;
    RecordingRC listener("menu", log);
    button.addRCListener(&listener);

    // A real left click through the desktop toggles the button on and calls no right-click
    // listener.
    orvtest::clickWithMouse(button, { 40, 15 });
    orvtest::pumpBriefly();
    EXPECT_TRUE(button.getToggleState());
    EXPECT_TRUE(log.isEmpty());

    // A right click through the window, as the windowing system delivers it.
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto at = window.getLocalPoint(&button, juce::Point<float>(40, 15));
    // Events are stamped from a second past the current counter and 40 ms apart: a move with no
    // buttons, a right press, then a release.
    auto time = (juce::int64) juce::Time::getMillisecondCounter() + 1000;
    for (auto mods : { juce::ModifierKeys(), orvtest::rightButton(), juce::ModifierKeys() })
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
        time += 40;
    }
    orvtest::pumpBriefly();
    // The right click reaches the listener exactly once.
    EXPECT_EQ(log.joinIntoString(","), "menu");
    EXPECT_TRUE(button.getToggleState()) << "the menu click does not toggle";
}
} // namespace
