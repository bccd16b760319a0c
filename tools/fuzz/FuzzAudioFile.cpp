// Audio files dropped for analysis. The first byte picks the file type (by its extension, as
// the formats choose), the rest is the file.
#include "FuzzSupport.h"
#include "analysis/juce/AudioFileAnalyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    if (size < 1)
        return 0;
    static const char* const extensions[] = { "wav", "aiff", "flac", "ogg", "mp3" };
    const juce::String name = juce::String("orv-fuzz.") + extensions[data[0] % 5];
    const juce::File file = orvfuzz::writeScratch(name, data + 1, size - 1);

    static orv::LearnControllerData controllerData;
    static orv::AudioFileAnalyser analyser(controllerData);
    if (analyser.analyseAudioFile(file))
    {
        // A well-behaved reader ends by itself quickly; one that does not is a finding.
        if (! analyser.waitForFileAnalysis(10000))
            __builtin_trap();
        analyser.finishFileAnalysis(true);
    }
    return 0;
}
