#include "ui/lookandfeel/IconGlyphs.h"

#include <BinaryData.h>

namespace orv
{
juce::Typeface::Ptr fontAwesomeTypeface()
{
    // A function-local static gives the one-time creation that concurrent first callers from
    // several plug-in instances need.
    static juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor(BinaryData::FontAwesome_otf, (size_t) BinaryData::FontAwesome_otfSize);
    return typeface;
}

void drawIconGlyph(juce::Graphics& g, juce::juce_wchar codePoint, float fontHeight, juce::Rectangle<float> area)
{
    juce::Font font(fontAwesomeTypeface());
    font.setHeight(fontHeight);
    g.setFont(font);
    g.drawText(juce::String::charToString(codePoint), area, juce::Justification::centred, false);
}

void drawIconGlyph(juce::Graphics& g, juce::juce_wchar codePoint, float fontHeight, float x, float y, float width,
                   float height)
{
    drawIconGlyph(g, codePoint, fontHeight, juce::Rectangle<float>(x, y, width, height));
}
} // namespace orv
