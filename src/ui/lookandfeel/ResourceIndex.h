#pragma once

namespace orv
{
// Looks up the resources embedded in the plug-in by name: the file name with the dot before
// the extension replaced by an underscore ("help_xml", "background_png").
class ResourceIndex
{
public:
    // The resource's bytes with their count in size; null and 0 for a null, empty or unknown name.
    static const void* getNamedResource(const char* name, int& size);
};
} // namespace orv
