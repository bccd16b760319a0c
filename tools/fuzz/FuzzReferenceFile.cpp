// Reference curve files, as loaded from the smart operations panel.
#include "FuzzSupport.h"
#include "analysis/juce/ReferenceCurveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    const juce::File file = orvfuzz::writeScratch("orv-fuzz.tessalymref", data, size);
    orv::LearnCurve curve;
    juce::String error;
    orv::ReferenceCurveFile::read(file, orv::LearnCurve::gridFrequencies(), curve, error);
    return 0;
}
