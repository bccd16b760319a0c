#include "params/SettingsFolder.h"

#include <cstdlib>
#include <cstring>

#include "params/DataFolderRecovery.h"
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

juce::File getSettingsFolder()
{
    // Every reader and writer of the settings asks here first, so data an interrupted import left
    // aside is back in place before anything could make a new folder of defaults.
    const auto folder = getConfigRoot().getChildFile("Orvanel");
    DataFolderRecovery::recoverIfMissing(folder);
    return folder;
}
} // namespace orv
