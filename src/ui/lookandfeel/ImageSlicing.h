#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Draws embedded PNG data into (x, y, width, height) in nine patches: corners of the inset sizes
// at 1:1, edges stretched along their edge, the centre stretched both ways.
void drawImageNineSlice(juce::Graphics& g, const void* pngData, int pngSize, int x, int y, int width, int height,
                        int leftInset, int topInset, int rightInset, int bottomInset);

// Draws embedded PNG data at its own height in three columns from (x, y) across width: the two
// caps at 1:1, the middle stretched; with stretchCentreColumn the middle repeats the image's
// central pixel column, otherwise it stretches the image's middle part.
void drawImageThreeSlice(juce::Graphics& g, const void* pngData, int pngSize, int x, int y, int width, int leftCap,
                         int rightCap, bool stretchCentreColumn);
} // namespace orv
