// Pasted or shared preset text.
#include "FuzzSupport.h"
#include "params/ParamManager.h"
#include "params/ParamController.h"
#include "params/SafeXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    // Built once per process and shared by every input.
    static auto manager = orv::createParamManager();
    juce::String text;
    // Bytes the converter refuses end the run before any parsing.
    if (! orv::SafeXml::textFromUtf8(data, size, text))
        return 0;
    if (auto element = orv::ParamController::parsePresetText(text))
    {
        // A fresh record for each input, sized to the manager's parameter count.
        orv::PresetRecord record(manager->getNumParameters());
        manager->readRecordFromXml(record, *element);
    }
    return 0;
}
