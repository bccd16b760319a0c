/*
 * Checks FrequencyMagnitudeDisplay and the FrequencyMagnitudeBackground behind it. The tests cover
 * which listener callback a mouse release reaches in each region, the stacking order and styles of
 * the plot layers, how setMagnitudeRange sets the EQ layers and the background, and a rendered
 * snapshot of the well, the centre line and one EQ curve. LabelRecorder captures the background's
 * labels by overriding drawLabel to log text, rectangle and colour before drawing. Grid lines are
 * read back from the recorded fill operations, and their expected y positions come from the
 * 213-pixel plot height starting at row 4.
 */
#include "ui/RecordingContext.h"
#include "ui/controls/FrequencyMagnitudeDisplay.h"
#include "ui/controls/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using orv::FrequencyMagnitudeBackground;
using orv::FrequencyMagnitudeDisplay;
using orvtest::DrawOp;

// Logs the name of each callback it receives, one entry per call.
struct RecordingDisplayListener : FrequencyMagnitudeDisplay::Listener
{
    juce::StringArray calls;
    void displayMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) override
    {
        calls.add("displayMenu");
    }
    void displayScaleClicked(FrequencyMagnitudeDisplay*) override { calls.add("displayScale"); }
    void displayScaleMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) override
    {
        calls.add("displayScaleMenu");
    }
    void analyzerScaleClicked(FrequencyMagnitudeDisplay*) override { calls.add("analyzerScale"); }
    void analyzerScaleMenuRequested(FrequencyMagnitudeDisplay*, const juce::MouseEvent&) override
    {
        calls.add("analyzerScaleMenu");
    }
};

TEST(FrequencyMagnitudeDisplay, ReleasesAreSortedByStrip)
{
    FrequencyMagnitudeDisplay display;
    display.setBounds(0, 0, 888, 248);
    RecordingDisplayListener listener;
    display.addListener(&listener);
    // Added twice, yet each release below logs a single call, so the duplicate listener is kept
    // once.
    display.addListener(&listener);

    struct Case
    {
        int x, y;
        bool popup;
        const char* expected;
    };
    // At 888 by 248, x below 40 is the display-scale strip, x 40 to 847 the plot, and from x 848
    // the analyser-scale strip from row 79 down, where row 78 still acts as plot. A left click on
    // a strip steps its scale and a right click asks for its menu; in the plot only right clicks
    // do anything.
    const Case cases[] = {
        { 0, 0, true, "displayScaleMenu" },
        { 39, 247, false, "displayScale" },
        { 40, 100, false, "" },
        { 40, 100, true, "displayMenu" },
        { 848, 79, true, "analyzerScaleMenu" },
        { 887, 246, false, "analyzerScale" },
        { 848, 78, true, "displayMenu" },
        { 848, 247, false, "" },
        { 847, 120, false, "" },
        { 400, 120, true, "displayMenu" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x) + "," + juce::String(c.y));
        listener.calls.clear();
        const auto mods = c.popup ? orvtest::rightButton() : juce::ModifierKeys();
        display.mouseUp(orvtest::mouseEventAt(display, { (float) c.x, (float) c.y }, mods));
        EXPECT_EQ(listener.calls.joinIntoString(","), c.expected);
    }

    // On this platform ctrl-click is a plain click: it steps the scale rather than asking for a menu.
    listener.calls.clear();
    display.mouseUp(orvtest::mouseEventAt(display, { 10, 10 }, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ(listener.calls.joinIntoString(","), "displayScale");
}

TEST(FrequencyMagnitudeDisplay, LayersStackAndTakeTheirLooksFromTheLayout)
{
    FrequencyMagnitudeDisplay display;
    // Child index order of the layers inside the plot: layer 1 is at index 0 and layer 3 at the
    // last index.
    const std::vector<int> order = { 1, 2, 0, 7, 8, 6, 5, 4, 3 };
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(display.plot.getIndexOfChildComponent(&display.plotLayers[order[i]]), (int) i);
    EXPECT_EQ(display.getIndexOfChildComponent(&display.background), 0);
    EXPECT_EQ(display.getIndexOfChildComponent(&display.plot), 1);

    display.scale = 1.25f;
    display.background.scale = 1.25f;
    display.setBounds(0, 0, 1110, 310);
    // At scale 1.25 and a size of 1110 by 310, the plot starts at (40, 5) and every layer fills
    // the plot.
    EXPECT_EQ(display.plot.getBounds(), juce::Rectangle<int>(40, 5, 1023, 266));
    EXPECT_EQ(display.plotLayers[4].getBounds(), juce::Rectangle<int>(0, 0, 1023, 266));

    struct Case
    {
        int layer;
        bool line;
        float thickness;
        juce::uint32 lineColour;
        bool fill;
        juce::uint32 fillColour;
        int fadeIn, fadeOut;
    };
    // Colour slot that is not checked when a case has no line or no fill.
    const juce::uint32 any = 0;
    // Line thicknesses are base widths times the display scale, e.g. 1.7 × 1.25 = 2.125 for layer
    // 3.
    const Case cases[] = {
        { 0, true, 1.25f, 0x4cffffff, true, 0x1affffff, 100, 100 },
        { 3, true, 1.7f * 1.25f, 0xff0582ff, false, any, 88, 88 },
        { 4, true, 1.2f * 1.25f, 0xffffd000, false, any, 88, 88 },
        { 5, false, 0, any, true, 0x4c0582ff, 88, 88 },
        { 6, false, 0, any, true, 0x4cffd000, 88, 88 },
        { 7, true, 1.8f * 1.25f, 0x66999999, false, any, 63, 88 },
        { 8, true, 1.8f * 1.25f, 0x66cc0066, false, any, 63, 88 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layer);
        const auto& layer = display.plotLayers[c.layer];
        EXPECT_EQ(layer.line, c.line);
        if (c.line)
        {
            EXPECT_NEAR(layer.lineThickness, c.thickness, 1e-5f);
            EXPECT_EQ(layer.lineColour.getARGB(), c.lineColour);
        }
        EXPECT_EQ(layer.fill, c.fill);
        if (c.fill)
        {
            EXPECT_EQ(layer.fillColour.getARGB(), c.fillColour);
        }
        EXPECT_EQ(layer.fadeInLength, c.fadeIn);
        EXPECT_EQ(layer.fadeOutLength, c.fadeOut);
    }
    EXPECT_TRUE(display.plotLayers[7].dashed);
    EXPECT_FALSE(display.plotLayers[8].dashed);
    EXPECT_EQ(display.plotLayers[1].repaintStrips, 16);
    EXPECT_EQ(display.plotLayers[3].repaintStrips, 8);
    EXPECT_EQ(display.plotLayers[1].slopeMode, 4);
    EXPECT_EQ(display.plotLayers[3].slopeMode, 0);
    // Analyser fills: the curve colours, less saturated and at 30 %.
    const auto expectedFill = juce::Colour(0xff0582ff).withMultipliedSaturation(0.85f).withMultipliedAlpha(0.3f);
    EXPECT_EQ(display.plotLayers[1].fillColour, expectedFill);
}

TEST(FrequencyMagnitudeDisplay, MagnitudeSpanSetsTheEqLayersAndTheScaleOnlyOnAChange)
{
    FrequencyMagnitudeDisplay display;
    display.setBounds(0, 0, 888, 248);
    EXPECT_DOUBLE_EQ(display.magnitudeSpan, 1.0);
    // A span of 9 gives EQ layers 3 to 6 a y range 18 wide (±9) and a frequency maximum of 45000.
    display.setMagnitudeRange(9.0);
    for (int i : { 3, 4, 5, 6 })
    {
        EXPECT_NEAR(display.plotLayers[i].yMax - display.plotLayers[i].yMin, 18.0f, 1e-5f);
        EXPECT_FLOAT_EQ(display.plotLayers[i].xMax, 45000.0f);
    }
    EXPECT_DOUBLE_EQ(display.background.magnitudeSpan, 9.0);

    // The same span again leaves everything as the owner last set it.
    display.plotLayers[3].setRanges(-1.0f, 1.0f, 10.0f, 44000.0f);
    display.background.magnitudeSpan = 4.0;
    display.setMagnitudeRange(9.0);
    EXPECT_FLOAT_EQ(display.plotLayers[3].yMax, 1.0f);
    EXPECT_DOUBLE_EQ(display.background.magnitudeSpan, 4.0);
}

TEST(FrequencyMagnitudeDisplay, SnapshotShowsTheWellTheCentreLineAndAnEqCurve)
{
    FrequencyMagnitudeDisplay display;
    display.setBounds(0, 0, 888, 248);
    display.background.analyzerFloor = -48.0;
    // The span sets the plot to ±9 dB, so the +4.5 dB curve below lands a quarter of the plot
    // height above the centre.
    display.setMagnitudeRange(9.0);
    // A flat +4.5 dB EQ curve: half-way up the upper half of the plot.
    static const double x[] = { 10.0, 1000.0, 45000.0 };
    static const double y[] = { 4.5, 4.5, 4.5 };
    display.plotLayers[3].setData(x, y, 3, 0, false);

    // Renders the whole component, children included, at scale 1.
    const auto image = display.createComponentSnapshot(display.getLocalBounds(), true, 1.0f);
    auto pixel = [&](int px, int py) { return image.getPixelAt(px, py); };
    // Plot area between grid lines: the display well of the window's artwork.
    EXPECT_EQ(pixel(300, 90).getARGB(), 0xff0e0f11u);
    // Centre line at y 110.5.
    EXPECT_EQ(pixel(300, 110).getARGB(), 0xff333333u);
    // The curve: row 4 + (213 / 2 - 4.5 x 213 / 18 + 1) - 1 = 57.25 in blue.
    const auto curve = pixel(300, 57);
    EXPECT_GT(curve.getBlue(), 200);
    EXPECT_LT(curve.getRed(), 60);
    // The curve fades out towards the plot's edges.
    EXPECT_LT(pixel(34, 57).getBlue(), curve.getBlue() / 2);
}

//==============================================================================
// Records the background's labels: text, rectangle and colour.
struct LabelRecorder : FrequencyMagnitudeBackground
{
    struct Label
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Colour colour;
    };
    std::vector<Label> labels;
    // Records every label, then still draws it through the base class, so the painted output is
    // unchanged.
    void drawLabel(juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                   juce::Justification j, juce::Colour colour, float fontHeight) override
    {
        labels.push_back({ text, { x, y, width, height }, colour });
        FrequencyMagnitudeBackground::drawLabel(g, text, x, y, width, height, j, colour, fontHeight);
    }

    // Clears earlier labels, sets span, floor, analyser state and scale, sizes the component to
    // 888 by 248 times the scale and records one paint.
    orvtest::RecordingContext paintAt(double span, double floor, bool on, float s = 1.0f)
    {
        labels.clear();
        magnitudeSpan = span;
        analyzerFloor = floor;
        analyzerOn = on;
        scale = s;
        setSize((int) (888 * s), (int) (248 * s));
        return orvtest::record([&](juce::Graphics& g) { paint(g); });
    }

    // Collects the texts whose rectangle starts at this x, which picks out one column of scale
    // labels.
    juce::StringArray textsAtX(int x) const
    {
        juce::StringArray texts;
        for (const auto& l : labels)
            if (l.area.getX() == x)
                texts.add(l.text);
        return texts;
    }
};

TEST(FrequencyMagnitudeBackground, ScaleLabelsPerSpanAndAnalyserFloor)
{
    struct Case
    {
        double span, floor;
        const char* eqLabels;
        const char* analyserLabels;
    };
    // EQ labels come in ± pairs from the smallest step outwards: step 1 for spans 2 and 4, 3 for
    // span 9 and 6 for span 18. Analyser labels run in six steps down to −48 or −96; a floor of
    // −60 yields the same labels as −48.
    const Case cases[] = {
        { 2.0, -48.0, "1,-1,2,-2", "12,0,-12,-24,-36,-48" },
        { 4.0, -48.0, "1,-1,2,-2,3,-3,4,-4", "12,0,-12,-24,-36,-48" },
        { 9.0, -96.0, "3,-3,6,-6,9,-9", "24,0,-24,-48,-72,-96" },
        { 18.0, -60.0, "6,-6,12,-12,18,-18", "12,0,-12,-24,-36,-48" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.span);
        LabelRecorder background;
        background.paintAt(c.span, c.floor, true);
        // EQ scale labels start at x 32 − 36 = −4, and analyser labels at x 844.
        EXPECT_EQ(background.textsAtX(32 - 36).joinIntoString(","), c.eqLabels);
        EXPECT_EQ(background.textsAtX(844).joinIntoString(","), c.analyserLabels);
    }
}

TEST(FrequencyMagnitudeBackground, FrequencyLabelsAndTheirPlaces)
{
    LabelRecorder background;
    background.paintAt(9.0, -48.0, false);
    juce::StringArray texts;
    // Row 217 holds the frequency labels along the bottom of the plot.
    for (const auto& l : background.labels)
        if (l.area.getY() == 217)
            texts.add(l.text);
    EXPECT_EQ(texts.joinIntoString(","), "20,50,100,200,500,1k,2k,5k,10k,20k");
    // The first label painted lies on that row, so the frequency labels are drawn before the
    // scales.
    EXPECT_EQ(background.labels[0].area, juce::Rectangle<int>(79, 217, 40, 22));
    EXPECT_EQ(background.labels[0].colour.getARGB(), 0xffd0d0d0u);

    // The "0" of the EQ scale, and the analyser scale against the plot's right edge, dim when off.
    bool sawZero = false;
    for (const auto& l : background.labels)
        if (l.text == "0" && l.area.getX() == -3)
        {
            sawZero = true;
            // Centred on row 110 (the plot centre 4 + 213 / 2, rounded down) and 20 rows high.
            EXPECT_EQ(l.area, juce::Rectangle<int>(-3, 110 - 10, 26, 20));
        }
    EXPECT_TRUE(sawZero);
    // The last label drawn is an analyser-scale label; with the analyser off it is darker than
    // with it on.
    const auto dim = background.labels.back().colour;
    background.paintAt(9.0, -48.0, true);
    const auto bright = background.labels.back().colour;
    EXPECT_LT(dim.getBrightness(), bright.getBrightness());
    EXPECT_EQ(bright, juce::Colour(0xff0084f2).withSaturation(0.6f).withMultipliedBrightness(0.9f));
}

TEST(FrequencyMagnitudeBackground, EqGridLinesFadeTowardsTheCentre)
{
    struct Case
    {
        double span;
        std::vector<std::pair<float, juce::uint8>> lines; // dB, alpha
    };
    // Alpha fractions 0.075; 0.2 x 6/18 and 0.2 x 12/18; 0.1 and 0.15, each times 255.996, truncated.
    const Case cases[] = {
        { 2.0, { { 1.0f, 19 } } },
        { 18.0, { { 6.0f, 17 }, { 12.0f, 34 } } },
        { 4.0, { { 2.0f, 25 }, { 3.0f, 38 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.span);
        LabelRecorder background;
        const auto rec = background.paintAt(c.span, -48.0, false);
        // Horizontal grid lines: white, drawn across the plot from x 33 to 849.
        std::vector<DrawOp> grid;
        // Grid lines are filled paths; the white ones wider than 800 that start at x 33 are the
        // horizontal EQ lines, two per dB level, one above and one below the centre.
        for (const auto& op : rec.ofKind(DrawOp::fillPath))
            if (op.colour().getRed() == 255 && op.colour().getGreen() == 255 && op.area.getWidth() > 800
                && std::abs(op.area.getX() - 33.0f) < 0.01f)
                grid.push_back(op);
        ASSERT_EQ(grid.size(), 2 * c.lines.size());
        const float centre = 4.0f + 213.0f / 2.0f;
        // Pixels per dB over the 213-row plot: for span 18 this is 213 / 36 ≈ 5.92, so the 6 dB
        // line sits at 110.5 − 35.5 = 75.
        const float step = 213.0f / (float) (2.0 * c.span);
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            const float dB = c.lines[i].first;
            EXPECT_EQ(grid[2 * i].colour().getAlpha(), c.lines[i].second);
            // Span 2 rounds the offset down, 53.25 to 53, so its 1 dB line sits at 57.5.
            const float expectedY = c.span == 2.0 ? centre - std::floor(step * dB) : centre - step * dB;
            EXPECT_NEAR(grid[2 * i].area.getCentreY(), expectedY, 0.01f);
        }
    }
}
} // namespace
