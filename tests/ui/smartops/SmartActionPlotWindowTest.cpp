// The panel's background picture frames its plot: at every UI scale the plot, with the range
// markers at the ends of their travel, lies on the picture's dark window as the panel draws it,
// and the window hugs the plot instead of spreading over the rows around it.

#include "SmartPanelFixture.h"
#include "common/Snapshots.h"

using namespace smartpaneltest;

namespace
{
const juce::Colour kWindow(0xff0e0f11u);

bool isWindowColour(juce::Colour c)
{
    const auto near = [](juce::uint8 a, juce::uint8 b) { return std::abs(int(a) - int(b)) <= 3; };
    return c.getAlpha() == 255 && near(c.getRed(), kWindow.getRed()) && near(c.getGreen(), kWindow.getGreen())
           && near(c.getBlue(), kWindow.getBlue());
}

// The first pixel of the area (in the picture's coordinates) that is not the window's colour.
juce::String firstOutside(const juce::Image& picture, juce::Rectangle<int> area)
{
    if (! picture.getBounds().contains(area))
        return "area " + area.toString() + " leaves the picture " + picture.getBounds().toString();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isWindowColour(picture.getPixelAt(x, y)))
                return "pixel " + juce::String(x) + "," + juce::String(y) + " is "
                       + picture.getPixelAt(x, y).toDisplayString(true);
    return {};
}
} // namespace

TEST_F(SmartPanelTest, PlotLiesInsideTheDarkWindowAtEveryScale)
{
    learn(resonanceAt1k());
    controller().getOperationSettings().set("selectedOperation", "1");
    SmartActionComponent& p = openPanel();

    for (const float s : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE(s);
        p.setScale(s);
        p.setBounds(0, 0, int(std::floor(383.0f * s + 0.5f)), int(720.0f * s));
        p.resized();

        // The range markers at both ends of the knobs' travel, where they stand furthest out.
        p.setKnobValue(p.fromSlider, p.fromFreqParameter, 10.0, juce::dontSendNotification);
        p.setKnobValue(p.toSlider, p.toFreqParameter, 40000.0, juce::dontSendNotification);
        p.updateStatus();
        ASSERT_TRUE(p.fromMarker.isVisible());
        ASSERT_TRUE(p.toMarker.isVisible());

        const juce::Image picture =
            p.backgroundImage.createComponentSnapshot(p.backgroundImage.getLocalBounds(), false, 1.0f);
        ASSERT_TRUE(picture.isValid());
        const juce::Point<int> origin = p.backgroundImage.getPosition();
        const auto local = [origin](juce::Rectangle<int> r) { return r - origin; };

        const auto plot = local(p.plot.getBounds());
        EXPECT_EQ(firstOutside(picture, plot), juce::String()) << "plot " << plot.toString();
        EXPECT_EQ(firstOutside(picture, local(p.fromMarker.getBounds())), juce::String()) << "FROM marker";
        EXPECT_EQ(firstOutside(picture, local(p.toMarker.getBounds())), juce::String()) << "TO marker";

        // The window ends a few pixels around the plot on every side.
        juce::Rectangle<int> window;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (isWindowColour(picture.getPixelAt(x, y)))
                    window = window.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : window.getUnion({ x, y, 1, 1 });
        const int margin = int(6.0f * s);
        EXPECT_TRUE(plot.expanded(margin).contains(window))
            << "window " << window.toString() << " around plot " << plot.toString();

        // The whole panel for review by eye, beside the other snapshots of the window tests.
        EXPECT_TRUE(orvtest::saveSnapshot(p.createComponentSnapshot(p.getLocalBounds()),
                                          "smartpanel-" + juce::String(juce::roundToInt(s * 100)) + ".png"));
    }
}

// The two status lines sit over the middle of the plot, where the curves run: they lie under
// the curves, so that no pixel of a curve is covered by their text.
TEST_F(SmartPanelTest, StatusLinesNeverCoverTheCurves)
{
    learn(resonanceAt1k());
    SmartActionComponent& p = openPanel();
    for (int i = 0; i < 3; ++i)
        p.updateStatus();
    ASSERT_EQ(p.statusLabel.getText(), "LEARNED");
    ASSERT_TRUE(p.inputLayer.isVisible());

    const auto snapshot = [&p](bool withText) {
        p.statusLabel.setVisible(withText);
        p.detailLabel.setVisible(withText);
        return p.createComponentSnapshot(p.getLocalBounds(), true, 1.0f);
    };
    // The pixels of the learned input's line, drawn at full strength, inside the lines' area,
    // and how many of them the text changes.
    const auto textArea = p.statusLabel.getBounds().getUnion(p.detailLabel.getBounds());
    const auto coveredCurvePixels = [&](int& curvePixels) {
        const auto withoutText = snapshot(false);
        const auto withText = snapshot(true);
        int covered = 0;
        curvePixels = 0;
        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
            {
                const auto c = withoutText.getPixelAt(x, y);
                if (c.getRed() < 12 && c.getBlue() > 240 && std::abs(int(c.getGreen()) - 0x99) < 12)
                {
                    ++curvePixels;
                    covered += withText.getPixelAt(x, y) != c ? 1 : 0;
                }
            }
        return covered;
    };

    int curvePixels = 0;
    EXPECT_EQ(coveredCurvePixels(curvePixels), 0) << "of " << curvePixels << " curve pixels";
    EXPECT_GT(curvePixels, 10) << "no curve runs through the status lines' area";

    // Text laid over the curves is seen by the measure.
    p.statusLabel.toFront(false);
    p.detailLabel.toFront(false);
    EXPECT_GT(coveredCurvePixels(curvePixels), 0);
}
