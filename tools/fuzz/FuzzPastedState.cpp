// Text pasted into the window as a state, applied as the paste command applies it. The bytes go
// in unchecked, as the framework's clipboard hands them over.
#include "FuzzBlock.h"
#include "FuzzSupport.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"
#include "ui/frame/StateText.h"

namespace
{
constexpr int kBlockSize = 512;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    static orv::OrvanelTessalyMAudioProcessor processor;
    // Prepared first, as the instance a window belongs to is: a pasted state reaches what a
    // playing instance does with it.
    static const bool prepared = (processor.prepareToPlay(48000.0, kBlockSize), true);
    juce::ignoreUnused(prepared);
    if (size == 0)
        return 0;
    orv::StateText::apply(processor, juce::String::fromUTF8(reinterpret_cast<const char*>(data), int(size)));
    orvfuzz::playOneBlock(processor, kBlockSize);
    return 0;
}
