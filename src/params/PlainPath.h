#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace orv
{
// Paths made from names that were read from disk, typed or unpacked. The framework's
// getChildFile and File (String) parse their text: a name starting with "~" there means a home
// folder, and a backslash or a slash changes folders. Here a name is only ever appended.
class PlainPath
{
public:
    // True for one plain name: not empty, no "/" and no zero, not "." or "..".
    static bool isPlainName(const juce::String& name);

    // folder/name with name taken literally; an empty File unless name is plain.
    static juce::File child(const juce::File& folder, const juce::String& name);

    // folder/a/b/... for relative parts separated by "/", each taken literally; an empty File
    // unless every part is plain.
    static juce::File descendant(const juce::File& folder, const juce::String& relativePath);

    // A path read from disk as the user reads it: a path whose bytes are no UTF-8 is not made
    // into text, and is named as such.
    static juce::String shown(const std::string& path);
};
} // namespace orv
