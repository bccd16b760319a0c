#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The window's drawn images come in three sizes, for the GUI scales 1.0, 1.25 and 1.5.
namespace ScaledArtwork
{
// 0 for scale 1.0 (and any scale other than exactly 1.25 or 1.5), 1 for 1.25, 2 for 1.5.
int scaleIndex(float scale);
// The embedded image named base + "" / "125" / "150" + "_png" for the scale; invalid if missing.
juce::Image get(const char* baseName, float scale);
// The window background below the header: 920 x 598, 1150 x 748 or 1380 x 897 pixels.
inline juce::Image background(float scale) { return get("background", scale); }
} // namespace ScaledArtwork
} // namespace orv
