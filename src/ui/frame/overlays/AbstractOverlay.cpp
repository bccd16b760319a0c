/*
 * Shared behaviour of overlays: rendering is cached in an image, setScale lays out again only when
 * the scale really changes, and two text helpers give an emboss by drawing the text twice, first a
 * light copy one pixel lower and then the real colour on top.
 */
#include "ui/frame/overlays/AbstractOverlay.h"

#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
AbstractOverlay::AbstractOverlay()
{
    // Overlays sit over animated displays: a cached image keeps them from being redrawn with
    // every frame below them.
    setBufferedToImage(true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::setScale(float newScale)
{
    // The comparison is an exact float compare, so any change at all triggers a full layout and
    // repaint.
    if (newScale == scale)
        return;
    scale = newScale;
    // resized is virtual, so the subclass's own layout runs at the new scale.
    resized();
    repaint();
}

void AbstractOverlay::drawShadowedText(juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                                       bool semiBold, juce::Justification justification, bool useColour,
                                       juce::Colour colour, float fontHeight)
{
    // fontHeight is used as given and not multiplied by scale, unlike in drawTitle.
    g.setFont(semiBold ? EmbeddedFonts::getSemiBoldFont(fontHeight) : EmbeddedFonts::getRegularFont(fontHeight));
    g.setColour(juce::Colour(0x7fffffffu));
    g.drawText(text, juce::Rectangle<float>((float) x, (float) (y + 1), (float) width, (float) height), justification,
               true);
    // If no colour is given, the text is drawn in translucent black over the light copy.
    g.setColour(useColour ? colour : juce::Colour(0x55000000u));
    g.drawText(text, juce::Rectangle<float>((float) x, (float) y, (float) width, (float) height), justification, true);
}

void AbstractOverlay::drawTitle(juce::Graphics& g, const juce::String& text, int x, int baselineY, int maximumLineWidth,
                                juce::Colour colour)
{
    g.setFont(EmbeddedFonts::getRegularFont(14.0f * scale));
    g.setColour(juce::Colour(0x99ffffffu));
    g.drawMultiLineText(text, x, baselineY + 1, maximumLineWidth);
    g.setColour(colour);
    g.drawMultiLineText(text, x, baselineY, maximumLineWidth);
}
} // namespace orv
