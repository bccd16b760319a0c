#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace orvfuzz
{
// Starts the framework once and points the settings folder at a temporary one, so fuzzing
// never touches the user's real settings. The settings and scratch files of one process live in
// a folder of its own ("orv-fuzz-<process id>-<six characters>" in the temporary folder),
// removed when the process exits normally.
void initialise();

// A scratch file in the process's own folder holding exactly the given bytes.
juce::File writeScratch(const juce::String& name, const uint8_t* data, size_t size);
} // namespace orvfuzz
