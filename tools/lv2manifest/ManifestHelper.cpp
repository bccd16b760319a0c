// Writes the LV2 bundle's description files, as the framework's own helper does, but with a
// settings folder of its own. The plug-in it loads lists the user presets of whatever settings it
// finds, and a bundle built by someone with presets of their own would publish them (names and
// values) to everyone it is given to. The folder is empty, made for this run and removed after it,
// together with the settings lock the plug-in makes for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#define main writeLv2Descriptions
#include "juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
#undef main

namespace
{
// The name of the lock the plug-in takes for a data folder: "orv-settings-" and the framework's
// 64-bit string hash of the folder's path in hexadecimal (the path made here is plain ASCII).
std::string settingsLockName(const std::string& dataFolder)
{
    std::uint64_t hash = 0;
    for (const unsigned char c : dataFolder)
        hash = 101 * hash + c;
    char hex[17] = {};
    std::snprintf(hex, sizeof(hex), "%llx", (unsigned long long) hash);
    return "orv-settings-" + std::string(hex);
}
} // namespace

int main(int argc, const char** argv)
{
    std::error_code error;
    std::string folder = (std::filesystem::temp_directory_path(error) / "orv-lv2-settings-XXXXXX").string();
    if (error || ::mkdtemp(folder.data()) == nullptr)
        return 1;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    const int result = writeLv2Descriptions(argc, argv);

    std::filesystem::remove_all(folder, error);
    const std::string lock = settingsLockName(folder + "/Orvanel");
    for (const char* locks : { "/var/tmp/", "/tmp/" })
        std::filesystem::remove(locks + lock, error);
    return result;
}
