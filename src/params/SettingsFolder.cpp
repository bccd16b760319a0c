#include "params/SettingsFolder.h"

#include <cstdlib>
#include <cstring>

#include "params/SafeXml.h"

namespace orv
{
juce::File getConfigRoot()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
    {
        // The environment is outside input like any other: a value that is not UTF-8 is ignored.
        juce::String path;
        if (SafeXml::textFromUtf8(xdg, std::strlen(xdg), path) && juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File getSettingsFolder() { return getConfigRoot().getChildFile("Orvanel"); }
} // namespace orv
