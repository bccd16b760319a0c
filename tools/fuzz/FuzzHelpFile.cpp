// The user's help file, loaded as the help button loads it.
#include "FuzzSupport.h"
#include "ui/frame/help/HelpTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    const juce::File file = orvfuzz::writeScratch("orv-fuzz_help.json", data, size);
    static orv::HelpTexts texts;
    texts.load(file);
    juce::String title, text;
    texts.lookup("undoRedo", title, text);
    return 0;
}
