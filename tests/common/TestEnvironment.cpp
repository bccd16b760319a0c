#include "common/TestEnvironment.h"

#include <cstdlib>

namespace orvtest
{
namespace
{
juce::File& root()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File useTemporarySettingsFolder()
{
    if (root() == juce::File())
    {
        root() = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("orv-test-config", "", false);
        root().createDirectory();
        ::setenv("XDG_CONFIG_HOME", root().getFullPathName().toRawUTF8(), 1);
    }
    return root();
}

juce::File temporaryConfigRoot() { return useTemporarySettingsFolder(); }

juce::File settingsFolder() { return useTemporarySettingsFolder().getChildFile("Orvanel"); }

void removeTemporarySettingsFolder()
{
    if (root() != juce::File())
        root().deleteRecursively();
}
} // namespace orvtest
