// "global.conf" and the product settings file, read the way a new instance reads them.
#include "FuzzSupport.h"
#include "params/ConfigFile.h"
#include "params/GlobalParamList.h"
#include "params/ParamController.h"
#include "params/ProductSettingsCache.h"
#include "params/ParamManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    // Replaces the retry wait with a callback that does nothing, so no input spends time waiting.
    orv::ConfigFile::setRetryWait([](const juce::File&) {});
    const juce::File folder(orv::getConfigFilePath({}));
    folder.createDirectory();
    // Both files get the same bytes, so one input reaches both readers.
    folder.getChildFile("global.conf").replaceWithData(data, size);
    folder.getChildFile("ORV Tessaly M.conf").replaceWithData(data, size);

    orv::GlobalParamList preferences;
    // Released before the controller is built, so settings cached from an earlier input are not
    // reused.
    orv::ProductSettingsCache::get().release();
    orv::ParamController controller(orv::createParamManager(), "ORV Tessaly M.conf");
    juce::File file;
    juce::String value;
    // Reads one setting back through the cache, so the product file it holds is used too.
    orv::ProductSettingsCache::get().getSetting("ORV Tessaly M.conf", file, "ui_scale", "scale", {}, value);
    return 0;
}
