/*
 * Builds the equaliser's frequency and magnitude display from two children. One is an opaque,
 * cached background that paints the window artwork behind the plot, the frequency and decibel
 * labels, and the grid. The other is a plot holding nine layers for other code to fill. The
 * constructor fixes each layer's ranges and style and adds it to the plot. resized lays out both
 * children and reapplies the scale-dependent line widths, colours and edge fades.
 * setMagnitudeRange keeps the curve layers and the background on the same span, and a release over
 * the left strip, the right strip or elsewhere reaches listeners as a click or a menu request.
 */
#include "ui/controls/FrequencyMagnitudeDisplay.h"

#include "ui/controls/ColourAlpha.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>

namespace orv
{
namespace
{
constexpr juce::uint32 kLabelColour = 0xffd0d0d0;
constexpr juce::uint32 kFrameColour = 0x22ffffff;
} // namespace

FrequencyMagnitudeBackground::FrequencyMagnitudeBackground()
{
    setOpaque(true);
    setBufferedToImage(true);
    setPaintingIsUnclipped(true);
    setInterceptsMouseClicks(false, false);
}

FrequencyMagnitudeBackground::~FrequencyMagnitudeBackground() = default;

// log(f)/ln 10 − 1 is the number of decades above 10 Hz, spread over 3.65 decades. At width 818, 1
// kHz gives 2/3.65 ≈ 0.548 of the width, column 448.
int FrequencyMagnitudeBackground::frequencyColumn(float frequency, float plotWidth)
{
    // 10 Hz at the left edge, about 44.7 kHz at the right.
    return (int) (plotWidth * ((std::log(frequency) / 2.3025851f - 1.0f) / 3.6499963f));
}

void FrequencyMagnitudeBackground::drawLabel(juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                             int height, juce::Justification justification, juce::Colour colour,
                                             float fontHeight)
{
    g.setFont(EmbeddedFonts::getRegularFont(fontHeight));
    g.setColour(colour);
    g.drawText(text, juce::Rectangle<int>(x, y, width, height).toFloat(), justification, true);
}

void FrequencyMagnitudeBackground::paint(juce::Graphics& g)
{
    const float s = scale;
    // S truncates scaled offsets. P, T, W and H are the plot's left, top, width and height; C is
    // its centre line and B its bottom.
    auto S = [s](float k) { return truncatedPx(k, s); };
    const int w = getWidth(), h = getHeight();
    const float P = 32.0f * s, T = 4.0f * s, W = 818.0f * s, H = 213.0f * s;
    const float C = T + H / 2.0f, B = T + H;
    const int M = (int) C;
    const float fontHeight = 15.0f * s;
    const juce::Colour labelColour(kLabelColour);

    // The area of the window's background that the display covers.
    g.drawImage(ScaledArtwork::background(s), 0, 0, w, h, S(16.5f), S(21.5f), w, h);

    static const int labelled[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    for (int f : labelled)
    {
        // Frequencies from 1000 up are shown rounded in kHz, so 20000 reads "20k".
        const juce::String text = f < 1000 ? juce::String(f) : juce::String((int) (f / 1000.0 + 0.5)) + "k";
        // Each label is 40.5 scaled pixels wide and is moved left by 19.5 to centre it on its grid
        // column.
        drawLabel(g, text, frequencyColumn((float) f, W) - 1 + S(32.0f) - S(19.5f), (int) B, S(40.5f), S(22.5f),
                  juce::Justification::centred, labelColour, fontHeight);
    }

    drawLabel(g, "0", S(32.0f) - S(35.5f), M - S(10.5f), S(26.5f), S(20.5f), juce::Justification::centredRight,
              labelColour, fontHeight);

    // D is the magnitude span; each unit takes H/(2D) pixels, so +D lies at the top edge and −D at
    // the bottom.
    const double D = magnitudeSpan;
    const int wholeSpan = (int) D;
    const float step = H / (float) (2.0 * D);
    auto q = [step](int i) { return (int) (step * (float) i); };
    // Labels and grid lines mark every "every"-th unit: D/3 rounded down, at least 1. A span of 12
    // marks 4, 8 and 12.
    const int every = juce::jmax(1, (int) (D / 3.0));
    // A span of 2 labels ±1 and ±2 with an unrounded 10 × s offset and a slightly different x.
    if (D == 2.0)
    {
        for (int i = 1; i <= 2; ++i)
        {
            const int x = S(32.0f) - S(36.5f);
            drawLabel(g, juce::String(i), x, (int) ((float) (M - q(i)) - 10.0f * s), S(27.5f), S(20.5f),
                      juce::Justification::centredRight, labelColour, fontHeight);
            drawLabel(g, "-" + juce::String(i), x, (int) ((float) (M + q(i)) - 10.0f * s), S(27.5f), S(20.5f),
                      juce::Justification::centredRight, labelColour, fontHeight);
        }
    }
    else
    {
        for (int i = 1; i <= wholeSpan; ++i)
        {
            if (i % every != 0)
                continue;
            const int x = S(32.0f) - S(36.0f);
            drawLabel(g, juce::String(i), x, M - q(i) - S(10.5f), S(27.5f), S(20.5f), juce::Justification::centredRight,
                      labelColour, fontHeight);
            drawLabel(g, "-" + juce::String(i), x, M + q(i) - S(10.5f), S(27.5f), S(20.5f),
                      juce::Justification::centredRight, labelColour, fontHeight);
        }
    }

    // The right-hand analyser labels step by 12 from 12 down to −48, or are doubled to 24 down to
    // −96 when the floor is −96.
    const int k = analyzerFloor == -96.0 ? 2 : 1;
    const auto analyserColour =
        juce::Colour(0xff0084f2).withSaturation(0.6f).withMultipliedBrightness(analyzerOn ? 0.9f : 0.3f);
    // a maps 48 label units to half the plot height, so i = 48 lands on the bottom edge, B.
    const float a = (H / 2.0f) / 48.0f;
    for (int i : { -12, 0, 12, 24, 36, 48 })
    {
        const int y = (int) (H / 2.0f + ((T + a * (float) i) + 1.5f)) - S(11.5f);
        drawLabel(g, juce::String(-k * i), (int) (P + W) - S(6.5f), y, S(34.5f), S(20.5f), juce::Justification::right,
                  analyserColour, fontHeight);
    }

    g.setColour(juce::Colour(kFrameColour));
    // Frame lines along the plot's top and bottom.
    g.drawLine(P + 0.5f, T + 0.5f, P + W, T + 0.5f, s);
    g.drawLine(P + 0.5f, B + 0.5f, P + W, B + 0.5f, s);

    // Grid lines get fainter towards the centre line.
    if (D == 2.0)
    {
        // With a span of 2 only the 1-unit lines are drawn, at alpha 0.075; the lower one sits one
        // pixel further down.
        for (int i = 1; i <= wholeSpan - 1; ++i)
        {
            g.setColour(withAlphaFraction(juce::Colours::white, (float) (0.15 / D) * (float) i));
            g.drawLine(P + 1.0f, C - (float) q(i), P + W - 1.0f, C - (float) q(i), s);
            g.drawLine(P + 1.0f, C + (float) q(i) + 1.0f, P + W - 1.0f, C + (float) q(i) + 1.0f, s);
        }
    }
    else if (wholeSpan >= 3)
    {
        for (int i = 2; i <= wholeSpan - 1; ++i)
        {
            if (i % every != 0)
                continue;
            g.setColour(withAlphaFraction(juce::Colours::white, (float) (0.2 / D) * (float) i));
            g.drawLine(P + 1.0f, C - step * (float) i, P + W - 1.0f, C - step * (float) i, s);
            g.drawLine(P + 1.0f, C + step * (float) i, P + W - 1.0f, C + step * (float) i, s);
        }
    }

    static const int gridFrequencies[] = { 20,   30,   40,   50,   60,   70,   80,    90,    100,   200,
                                           300,  400,  500,  600,  700,  800,  900,   1000,  2000,  3000,
                                           4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 30000, 40000 };
    for (int f : gridFrequencies)
    {
        // Lines at 20, 100, 1k, 10k and 20k are twice as opaque as the others.
        const bool major = f == 20 || f == 100 || f == 1000 || f == 10000 || f == 20000;
        g.setColour(juce::Colour(major ? 0x22ffffffu : 0x11ffffffu));
        const float x = P + (float) frequencyColumn((float) f, W) - 0.5f;
        g.drawLine(x, T + 1.0f, x, B, s);
    }

    g.setColour(juce::Colour(0xff333333));
    // The centre line is drawn last, over the grid.
    g.drawLine(P, C, P + W, C, s);
}

//==============================================================================
FrequencyMagnitudeDisplay::FrequencyMagnitudeDisplay()
{
    // Layers 1, 2 and 0 use ±96 with 16 repaint strips; their lines and fills are set in
    // updateColours.
    for (int index : { 1, 2, 0 })
    {
        auto& layer = plotLayers[index];
        layer.setRanges(-96.0f, 96.0f, 10.0f, 44000.0f);
        layer.setMirrored(true);
        layer.setInverted(false);
        layer.repaintStrips = 16;
        layer.slopeMode = 4;
        layer.interpolate = true;
        layer.setBufferedToImage(false);
        plot.addLayer(&layer);
    }

    // Layers 7 and 8 use ±96 with fill off; layer 7 is dashed, and both get their lines in
    // resized.
    for (int index : { 7, 8 })
    {
        auto& layer = plotLayers[index];
        layer.setRanges(-96.0f, 96.0f, 10.0f, 44000.0f);
        layer.setMirrored(true);
        layer.setInverted(false);
        setFill(layer, false, juce::Colour(index == 7 ? 0x1cffffffu : 0xffaa11bbu));
        layer.dashed = index == 7;
        layer.slopeMode = 4;
        layer.interpolate = true;
        plot.addLayer(&layer);
    }

    // Layers 3–6 use ±18 until setMagnitudeRange replaces it. Layers 5 and 6 are filled bands;
    // layers 3 and 4 are unfilled curves whose lines come from updateColours.
    for (int index : { 6, 5, 4, 3 })
    {
        auto& layer = plotLayers[index];
        layer.setRanges(-18.0f, 18.0f, 10.0f, 44000.0f);
        layer.setMirrored(true);
        layer.setInverted(false);
        switch (index)
        {
            case 6: setFill(layer, true, bandColourB); break;
            case 5: setFill(layer, true, bandColourA); break;
            case 4: setFill(layer, false, curveColourB); break;
            default: setFill(layer, false, curveColourA); break;
        }
        layer.setBufferedToImage(false);
        plot.addLayer(&layer);
    }

    plot.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(background);
    addAndMakeVisible(plot);
    setOpaque(true);
    setRepaintsOnMouseActivity(false);
}

FrequencyMagnitudeDisplay::~FrequencyMagnitudeDisplay() = default;

void FrequencyMagnitudeDisplay::setLine(PlotLayer& layer, bool on, float thickness, juce::Colour colour)
{
    // Unchanged settings return without clearing, so resized can call this on every layout; any
    // change clears the layer.
    if (layer.line == on && layer.lineThickness == thickness && layer.lineColour == colour)
        return;
    layer.line = on;
    layer.lineThickness = thickness;
    layer.lineColour = colour;
    layer.clear(false);
}

void FrequencyMagnitudeDisplay::setFill(PlotLayer& layer, bool on, juce::Colour colour)
{
    if (layer.fill == on && layer.fillColour == colour)
        return;
    layer.fill = on;
    layer.fillColour = colour;
    layer.clear(false);
}

void FrequencyMagnitudeDisplay::updateColours()
{
    const float s = scale;
    setLine(plotLayers[3], true, 1.7f * s, curveColourA);
    setLine(plotLayers[4], true, 1.2f * s, curveColourB);
    // Layers 5, 6, 1 and 2 have their lines switched off and keep their thickness and colour.
    setLine(plotLayers[5], false, plotLayers[5].lineThickness, plotLayers[5].lineColour);
    setLine(plotLayers[6], false, plotLayers[6].lineThickness, plotLayers[6].lineColour);
    setLine(plotLayers[1], false, plotLayers[1].lineThickness, plotLayers[1].lineColour);
    setLine(plotLayers[2], false, plotLayers[2].lineThickness, plotLayers[2].lineColour);
    setLine(plotLayers[0], true, 1.0f * s, juce::Colours::white.withMultipliedAlpha(0.3f));

    setFill(plotLayers[2], true, curveColourB.withMultipliedSaturation(0.85f).withMultipliedAlpha(0.3f));
    setFill(plotLayers[1], true, curveColourA.withMultipliedSaturation(0.85f).withMultipliedAlpha(0.3f));
    setFill(plotLayers[0], true, juce::Colours::white.withMultipliedAlpha(0.1f));
}

void FrequencyMagnitudeDisplay::resized()
{
    background.setBounds(0, 0, getWidth(), getHeight());
    // The plot covers the background's P, T, W, H area, so curves line up with the grid.
    plot.setBounds(scaled(32.5f), scaled(4.5f), scaled(818.5f), scaled(213.5f));

    updateColours();
    // The curve layers fade over 70.5 scaled pixels at the left and right, and the filled layers
    // 1, 2 and 0 over 80.5.
    for (int index : { 3, 4, 5, 6 })
        plotLayers[index].setEdgeFades(scaled(70.5f), scaled(70.5f), 0, 0);
    for (int index : { 1, 2, 0 })
        plotLayers[index].setEdgeFades(scaled(80.5f), scaled(80.5f), 0, 0);
    setLine(plotLayers[7], true, 1.8f * scale, juce::Colour(0x66999999));
    plotLayers[7].setEdgeFades(scaled(50.5f), scaled(70.5f), 0, 0);
    setLine(plotLayers[8], true, 1.8f * scale, juce::Colour(0x66cc0066));
    plotLayers[8].setEdgeFades(scaled(50.5f), scaled(70.5f), 0, 0);
}

void FrequencyMagnitudeDisplay::setMagnitudeRange(double span)
{
    // An unchanged span returns before touching the layers or the cached background.
    if (span == magnitudeSpan)
        return;
    magnitudeSpan = span;
    // Only the width of the range enters the mapping, so the curves span -span..+span dB.
    for (int index : { 3, 4, 5, 6 })
        plotLayers[index].setRanges((float) (0.9 - span), (float) (span + 0.9), 10.0f, 45000.0f);
    // The background's labels and grid depend on the span, so its cached image is repainted.
    background.magnitudeSpan = span;
    background.repaint();
}

void FrequencyMagnitudeDisplay::mouseUp(const juce::MouseEvent& e)
{
    const int w = getWidth(), h = getHeight();
    const auto at = e.getEventRelativeTo(this).getPosition();
    // The hit strips are 40.5 scaled pixels wide. The left one covers the full height; the right
    // one, over the analyser labels, runs from 32% of the height to the bottom.
    const int stripW = scaled(40.5f);
    // The platform's popup-menu click: the right button, and on macOS also ctrl-click.
    const bool popup = e.mods.isPopupMenu();

    if (juce::Rectangle<int>(0, 0, stripW, h).contains(at))
    {
        if (popup)
            listeners.call(*this, [&](Listener& l) { l.displayScaleMenuRequested(this, e); });
        else
            listeners.call(*this, [&](Listener& l) { l.displayScaleClicked(this); });
    }
    else if (juce::Rectangle<int>(w - stripW, (int) (0.32f * (float) h), stripW, (int) (0.68f * (float) h))
                 .contains(at))
    {
        if (popup)
            listeners.call(*this, [&](Listener& l) { l.analyzerScaleMenuRequested(this, e); });
        else
            listeners.call(*this, [&](Listener& l) { l.analyzerScaleClicked(this); });
    }
    else if (popup)
    {
        // Outside both strips only a popup click is passed on; a plain release there does nothing.
        listeners.call(*this, [&](Listener& l) { l.displayMenuRequested(this, e); });
    }
}
} // namespace orv
