// Host project blocks into the product processor.
#include "FuzzBlock.h"
#include "FuzzSupport.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"

namespace
{
constexpr int kBlockSize = 512;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    static orv::OrvanelTessalyMAudioProcessor processor;
    // Prepared first, as hosts prepare an instance before they restore into it: a block restored
    // then reaches what a playing instance does with it (a chain built for its settings, the
    // latency it reports), not only the values.
    static const bool prepared = (processor.prepareToPlay(48000.0, kBlockSize), true);
    juce::ignoreUnused(prepared);
    // Both with the block as given and behind a valid header, so the text itself gets fuzzed.
    processor.setStateInformation(data, int(size));
    orvfuzz::playOneBlock(processor, kBlockSize);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(int(size));
    out.write(data, size);
    processor.setStateInformation(block.getData(), int(block.getSize()));
    orvfuzz::playOneBlock(processor, kBlockSize);
    return 0;
}
