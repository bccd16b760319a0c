#include "analysis/juce/Mpg123AudioFormat.h"

#include "analysis/juce/Mpg123Reader.h"

#include <memory>

namespace orv
{
Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat("MP3 file", ".mp3") {}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<Mpg123Reader>(sourceStream);
    if (reader->isValid())
        return reader.release();
    // The reader owns the stream; the caller keeps it when it asked to.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}
} // namespace orv
