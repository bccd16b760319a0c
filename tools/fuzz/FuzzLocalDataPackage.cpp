// Local data packages, imported as the settings page imports them.
#include "FuzzSupport.h"
#include "ui/frame/settings/LocalDataPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    // A small data folder to be replaced; an accepted package replaces it, a refused one must not.
    const auto folder = orv::LocalDataPackage::getDataFolder();
    folder.createDirectory();
    folder.getChildFile("global.conf").replaceWithText("<globals/>");
    const juce::File package = orvfuzz::writeScratch("orv-fuzz.zip", data, size);
    if (orv::LocalDataPackage::importFrom(package) != orv::LocalDataPackage::Result::ok
        && folder.getChildFile("global.conf").loadFileAsString() != "<globals/>")
        __builtin_trap();
    orv::LocalDataPackage::getPreviousDataFolder().deleteRecursively();
    return 0;
}
