#pragma once

// The framework's LV2 host format, seeing the build's bundle only. The format always loads the
// default LV2 folders first, the user's ~/.lv2 among them, and the LV2 library keeps the first
// copy of a plug-in it finds and ignores the build's as a duplicate: with an installed copy there,
// the tests would test that instead. So the home folder points at an empty folder while the
// format is made; loadedLv2Binaries() lets a test confirm which binary it really loaded.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace orvtest
{
inline std::unique_ptr<juce::AudioPluginFormat> makeBuildLv2Format(const juce::File& bundle)
{
    // Needed only while the format reads the default folders: removed as soon as it is made.
    const auto emptyHome = juce::File::createTempFile("orv-lv2-home");
    emptyHome.createDirectory();
    const auto* home = std::getenv("HOME");
    const std::string userHome = home != nullptr ? home : "";
    ::setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (home != nullptr)
        ::setenv("HOME", userHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    emptyHome.deleteRecursively();
    format->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), true, false);
    return format;
}

// The shared objects of LV2 bundles ("*.lv2/*.so") mapped into this process.
inline juce::StringArray loadedLv2Binaries()
{
    juce::StringArray paths;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const juce::File file(juce::String(line.substr(slash)));
        if (file.hasFileExtension(".so") && file.getParentDirectory().hasFileExtension(".lv2"))
            paths.addIfNotAlreadyThere(file.getFullPathName());
    }
    return paths;
}
} // namespace orvtest
