#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvfuzz
{
namespace
{
// The process's own folder in the temporary one: fuzz processes side by side (-fork, -jobs)
// would otherwise write their inputs over each other's, each reading another's input as its own.
std::string& processFolderPath()
{
    static std::string path;
    return path;
}

void removeProcessFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(processFolderPath(), ignored);
}

const juce::File& processFolder()
{
    static const juce::File folder = [] {
        // mkdtemp makes the folder under a name no other process holds, even one of the same id
        // in another process namespace sharing the temporary folder.
        std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("orv-fuzz-" + juce::String(int(::getpid())) + "-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // no input may go where another process's might
        processFolderPath() = pattern;
        // Registered after the path was made, so the path is still there when this runs. A
        // finding, or an interrupt, ends the process without it and leaves the folder behind.
        std::atexit(removeProcessFolder);
        return juce::File(pattern);
    }();
    return folder;
}
} // namespace

void initialise()
{
    // Never shut down: at exit the framework's shutdown would run after static objects it still
    // uses (made later, when the first timer started) were already destroyed.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI;
    juce::ignoreUnused(framework);
    static const juce::File settings = [] {
        const juce::File folder = processFolder().getChildFile("settings");
        folder.createDirectory();
        ::setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    juce::ignoreUnused(settings);
}

juce::File writeScratch(const juce::String& name, const uint8_t* data, size_t size)
{
    const juce::File file = processFolder().getChildFile(name);
    file.replaceWithData(data, size);
    return file;
}
} // namespace orvfuzz
