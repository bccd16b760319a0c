// Reference curve files, as loaded from the smart operations panel.
#include "FuzzSupport.h"
#include "analysis/juce/ReferenceCurveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    const juce::File file = orvfuzz::writeScratch("orv-fuzz.tessalymref", data, size);
    LearnCurve curve;
    juce::String error;
    ReferenceCurveFile::read(file, LearnCurve::gridFrequencies(), curve, error);
    return 0;
}
