#pragma once

// An MP3 reader on the system's libmpg123, the decoder players and hosts use, which is kept and
// fuzzed where it is made. The framework's own MP3 decoder writes past its arrays on crafted
// frames, so it is not built at all. Samples are delivered as floats in -1..1; a stream whose
// rate or channel count changes after its first frame stops the reading.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

namespace orv
{
class Mpg123Reader : public juce::AudioFormatReader
{
public:
    // Takes ownership of the stream. Check isValid() before use: a stream with no MPEG audio
    // frame, or a length that cannot be found, gives an invalid reader. Finding the length reads
    // every frame's header, seconds for a file of gigabytes: shouldStop, asked at every read
    // while the reader is made, gives up on it (an invalid reader).
    explicit Mpg123Reader(juce::InputStream* stream, std::function<bool()> shouldStop = {});
    ~Mpg123Reader() override;

    bool isValid() const { return valid_; }
    // The sample at which the stream ended when it ended before the length its header gives
    // (reads deliver silence from there on, as the framework's readers do); -1 while it has not.
    juce::int64 getEarlyEnd() const { return earlyEnd_; }
    // The length the encoder's tag at the stream's start gives, -1 without one. The reader's
    // length is that of the frames the file holds, which is less when the file was cut short.
    juce::int64 getTaggedLength() const { return taggedLength_; }
    // The share of the tagged length the file holds when it holds fewer whole frames than the
    // tag counts (a copy that stopped part way, even inside the last frame): the tagged length
    // less the missing frames' samples. -1 when the file holds every frame of its tag. The
    // reader's own length cannot tell: once the frames and the tag disagree the decoder keeps
    // the encoder's delay and padding, so a file missing a few bytes decodes longer than tagged.
    // Without the tag the reader's length holds that delay and padding too, and nothing tells
    // them from audio: then this is the least audio the file can hold (see kUntaggedSurplus).
    juce::int64 getHeldLengthOfTagged() const { return heldOfTagged_; }

    // What a stream without the encoder's tag decodes to beyond its audio, at most: the
    // encoder's and decoder's delay (576 + 529 samples) and a padding to whole frames. The LAME
    // encoder's MPEG-1 streams of 1 to 9,000 samples decode to the samples rounded up to whole
    // frames of 1,152, plus one frame: 1,152 to 2,303 samples more than they hold.
    static constexpr juce::int64 kUntaggedSurplus = 2303;

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

    // libmpg123's I/O callbacks, public for the C glue only.
    struct Callbacks;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    bool valid_ = false;
    bool broken_ = false;      // decoding failed or the format changed: no more reading
    juce::int64 position_ = 0; // the next sample the decoder delivers
    juce::int64 earlyEnd_ = -1;
    juce::int64 taggedLength_ = -1;
    juce::int64 heldOfTagged_ = -1;
    std::vector<float> interleaved_;
    const std::function<bool()> shouldStop_;
    bool opening_ = true;  // shouldStop_ is asked until the reader is made
    bool stopped_ = false; // it said so
};
} // namespace orv
