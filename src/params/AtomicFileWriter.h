#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Whole-file replacement for settings and presets. The data goes to a hidden temporary file in
// the target's folder, is flushed to disk and then renamed over the target, so another process
// (or this one after a crash) sees either the old file or the new one, never half a file.
class AtomicFileWriter
{
public:
    static bool writeText(const juce::File& target, const juce::String& utf8Text);
    static bool writeData(const juce::File& target, const void* data, size_t numBytes);
};
} // namespace orv
