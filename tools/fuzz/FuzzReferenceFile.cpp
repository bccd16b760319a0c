// Reference curve files, as loaded from the smart operations panel.
#include "FuzzSupport.h"
#include "analysis/juce/ReferenceCurveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    const juce::File file = orvfuzz::writeScratch("orv-fuzz.tessalymref", data, size);
    orv::LearnCurve curve;
    juce::String error;
    // A file read in holds only levels a curve can hold, whatever its text.
    if (orv::ReferenceCurveFile::read(file, orv::LearnCurve::gridFrequencies(), curve, error))
        for (const orv::LearnCurvePoint& p : curve.points)
            if (! p.hasPlausibleLevels())
                __builtin_trap();
    return 0;
}
