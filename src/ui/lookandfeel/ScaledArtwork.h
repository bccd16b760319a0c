#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Embedded PNG data of one of the window's images.
struct EmbeddedImage
{
    const char* data;
    int size;
};

// The window's drawn images come in three sizes, for the GUI scales 1.0, 1.25 and 1.5. Every
// image is picked for a scale here, so all of them switch size at exactly the same scales.
namespace ScaledArtwork
{
// 0 for scale 1.0 (and any scale other than exactly 1.25 or 1.5), 1 for 1.25, 2 for 1.5.
int scaleIndex(float scale);
// The embedded PNG data named base + "" / "125" / "150" + "_png" for the scale; null and 0 if
// missing.
EmbeddedImage embedded(const char* baseName, float scale);
// The same data decoded (through the image cache); invalid if missing.
juce::Image get(const char* baseName, float scale);
// The window background below the header: 920 x 598, 1150 x 748 or 1380 x 897 pixels.
inline juce::Image background(float scale) { return get("background", scale); }
// The control plates, drawn in slices.
inline EmbeddedImage togglePlate(float scale) { return embedded("togglePlate", scale); }
inline EmbeddedImage comboPlate(float scale) { return embedded("comboPlate", scale); }
} // namespace ScaledArtwork
} // namespace orv
