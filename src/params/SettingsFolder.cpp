#include "params/SettingsFolder.h"

#include <cstdlib>

namespace orv
{
juce::File getConfigRoot()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
    {
        const juce::String path = juce::String::fromUTF8(xdg);
        if (juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File getSettingsFolder() { return getConfigRoot().getChildFile("Orvanel"); }
} // namespace orv
