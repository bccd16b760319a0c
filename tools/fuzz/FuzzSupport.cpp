#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace orvfuzz
{
void initialise()
{
    static juce::ScopedJuceInitialiser_GUI framework;
    static const juce::File root = [] {
        const juce::File folder = juce::File::createTempFile("orv-fuzz");
        folder.createDirectory();
        ::setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    juce::ignoreUnused(root);
}

juce::File writeScratch(const juce::String& name, const uint8_t* data, size_t size)
{
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    file.replaceWithData(data, size);
    return file;
}
} // namespace orvfuzz
