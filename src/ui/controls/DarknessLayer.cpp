/*
 * Paints a darkened frame over the button's whole area. Four gradient bands each fade from
 * translucent black at an edge to clear inward.
 */
#include "ui/controls/DarknessLayer.h"

#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>

namespace orv
{
DarknessLayer::DarknessLayer() : ScalableButton(juce::String()) {}

DarknessLayer::~DarknessLayer() = default;

void DarknessLayer::paintButton(juce::Graphics& g, bool, bool)
{
    // Each band is 100 pixels deep at the current scale, the bottom one 200. The side bands span
    // the full height, so each corner is covered twice.
    const int e = roundedPx(100.0f, scale);
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float ef = (float) e;
    const juce::Colour dark(0x99000000);
    const juce::Colour clear(0x00000000);

    auto band = [&g](juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2,
                     juce::Rectangle<float> area) {
        g.setGradientFill(juce::ColourGradient(c1, x1, y1, c2, x2, y2, false));
        g.fillRect(area);
    };
    band(dark, 0.0f, 0.0f, clear, 0.0f, ef, { 0.0f, 0.0f, W, ef });
    // The bottom edge is darkened twice as deep as the others.
    band(clear, 0.0f, H - 2.0f * ef, dark, 0.0f, H, { 0.0f, H - 2.0f * ef, W, 2.0f * ef });
    band(dark, 0.0f, 0.0f, clear, ef, 0.0f, { 0.0f, 0.0f, ef, H });
    band(clear, W - ef, 0.0f, dark, W, 0.0f, { W - ef, 0.0f, W, H });
}
} // namespace orv
