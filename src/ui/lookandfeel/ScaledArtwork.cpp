/*
 * Builds the embedded resource name from a base name and the suffix for the GUI scale, looks it up
 * through ResourceIndex, and can decode it through the image cache.
 */
#include "ui/lookandfeel/ScaledArtwork.h"

#include "ui/lookandfeel/ResourceIndex.h"

namespace orv
{
namespace ScaledArtwork
{
// The comparison is exact, so a scale of 1.2499 or 1.3 falls back to index 0.
int scaleIndex(float scale)
{
    if (scale == 1.25f)
        return 1;
    if (scale == 1.5f)
        return 2;
    return 0;
}

EmbeddedImage embedded(const char* baseName, float scale)
{
    // The suffixes follow scaleIndex's order: "background" at scale 1.25 becomes
    // background125_png.
    static const char* const suffixes[] = { "_png", "125_png", "150_png" };
    const juce::String name = juce::String(baseName) + suffixes[scaleIndex(scale)];
    int size = 0;
    const void* data = ResourceIndex::getNamedResource(name.toRawUTF8(), size);
    return { static_cast<const char*>(data), size };
}

juce::Image get(const char* baseName, float scale)
{
    const auto image = embedded(baseName, scale);
    if (image.data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory(image.data, image.size);
}
} // namespace ScaledArtwork
} // namespace orv
