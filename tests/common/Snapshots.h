#pragma once

// Pictures the window tests leave in the build folder for review by eye.

#include <juce_graphics/juce_graphics.h>

namespace orvtest
{
// Saves image as build/ui-snapshots/<fileName> (a PNG). Two copies of a test program running at
// once write the same names: each writes a file of its own beside the target and renames it over
// the target, so neither ever meets a half-written or deleted file of the other.
inline bool saveSnapshot(const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::File(ORV_BINARY_DIR).getChildFile("ui-snapshots");
    folder.createDirectory(); // fails when another process made it a moment earlier, which is as good
    if (! folder.isDirectory())
        return false;
    juce::TemporaryFile written(folder.getChildFile(fileName));
    {
        juce::FileOutputStream out(written.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream(image, out))
            return false;
    }
    return written.overwriteTargetFileWithTemporary();
}
} // namespace orvtest
