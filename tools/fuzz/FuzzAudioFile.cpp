// Audio files dropped for analysis. The formats choose a file by its extension, so the input's
// own header picks it: an input that starts as a WAV, AIFF, FLAC, Ogg or MP3 file does is that
// file, under that extension, and a real file of each kind (the seeds, the crash files) starts
// in its own reader. Any other input names its extension by its first byte and the rest is the
// file, so headers of one kind also reach the readers of the others.
#include "FuzzSupport.h"
#include "analysis/juce/AudioFileAnalyser.h"

#include <cstring>

namespace
{
const char* extensionByHeader(const uint8_t* data, size_t size)
{
    const auto startsWith = [&](const char* magic) {
        const size_t length = std::strlen(magic);
        return size >= length && std::memcmp(data, magic, length) == 0;
    };
    if (startsWith("RIFF") || startsWith("RF64"))
        return "wav";
    if (startsWith("FORM"))
        return "aiff";
    if (startsWith("fLaC"))
        return "flac";
    if (startsWith("OggS"))
        return "ogg";
    // An ID3v2 tag, or a frame's sync word.
    if (startsWith("ID3") || (size >= 2 && data[0] == 0xff && (data[1] & 0xe0) == 0xe0))
        return "mp3";
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvfuzz::initialise();
    if (size < 1)
        return 0;
    juce::File file;
    if (const char* extension = extensionByHeader(data, size))
    {
        file = orvfuzz::writeScratch(juce::String("orv-fuzz.") + extension, data, size);
    }
    else
    {
        static const char* const extensions[] = { "wav", "aiff", "flac", "ogg", "mp3" };
        file = orvfuzz::writeScratch(juce::String("orv-fuzz.") + extensions[data[0] % 5], data + 1, size - 1);
    }

    static orv::LearnControllerData controllerData;
    static orv::AudioFileAnalyser analyser(controllerData);
    if (analyser.analyseAudioFile(file))
    {
        // A well-behaved reader ends by itself quickly; one that does not is a finding.
        if (! analyser.waitForFileAnalysis(10000))
            __builtin_trap();
        // Whatever the file holds, a reference made from it holds only levels a curve can hold.
        orv::LearnCurve reference;
        if (analyser.isFileAnalysisFinished() && controllerData.getReference(reference))
            for (const orv::LearnCurvePoint& p : reference.points)
                if (! p.hasPlausibleLevels())
                    __builtin_trap();
        analyser.finishFileAnalysis(true);
    }
    return 0;
}
