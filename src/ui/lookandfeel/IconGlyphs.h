#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The icon font's typeface, made from the embedded data on first use and kept for the life of the
// process. Every piece of code that draws icon glyphs shares this one object.
juce::Typeface::Ptr fontAwesomeTypeface();

// Draws one glyph of the icon font at fontHeight (limited to 0.1 .. 10000), centred in area, in
// the context's current colour. Nothing is shortened with an ellipsis.
void drawIconGlyph(juce::Graphics& g, juce::juce_wchar codePoint, float fontHeight, juce::Rectangle<float> area);

// The same with the rectangle given as its four values.
void drawIconGlyph(juce::Graphics& g, juce::juce_wchar codePoint, float fontHeight, float x, float y, float width,
                   float height);
} // namespace orv
