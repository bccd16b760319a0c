#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace orvfuzz
{
void initialise()
{
    // Never shut down: at exit the framework's shutdown would run after static objects it still
    // uses (made later, when the first timer started) were already destroyed.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI;
    juce::ignoreUnused(framework);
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
