#pragma once

// A FLAC reader on the system's libFLAC that holds every decoded frame to the stream's header:
// a frame with another channel count, sample size, rate or an oversized block stops the decoding
// and the read fails, where the framework's reader would use channel data the decoder never gave
// it, or analyse audio at a rate it is not at. The first frame is decoded when the reader is made,
// so a header that none of the audio agrees with makes no valid reader. Samples are delivered as
// floats in -1..1.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace orv
{
class CheckedFlacReader : public juce::AudioFormatReader
{
public:
    // Takes ownership of the stream. Check isValid() before use: a stream whose header cannot be
    // read or is out of bounds gives an invalid reader.
    explicit CheckedFlacReader(juce::InputStream* stream);
    ~CheckedFlacReader() override;

    bool isValid() const { return valid_; }
    // The rate of the first frame that disagreed with the header's, else 0.
    unsigned getMismatchedFrameRate() const { return mismatchedRate_; }
    // True when the stream's header gives no length (a total of 0, as an encoder writing to a
    // pipe leaves it): the reader's length is 0 and the stream runs until getEarlyEnd() says.
    bool lengthIsUnknown() const { return lengthUnknown_; }
    // The sample at which the stream ended when it ended before the length its header gives, or
    // at all when the header gives none (reads deliver silence from there on, as the framework's
    // readers do); -1 while it has not.
    juce::int64 getEarlyEnd() const { return earlyEnd_; }
    // The length the header gives, 0 for none; the reader's length unless ignoreClaimedLength().
    juce::int64 getClaimedLength() const { return claimedLength_; }
    // Reads the stream as one whose header gives no length, to where it ends: for a claim too long
    // to be taken at its word, which the file may be far from holding.
    void ignoreClaimedLength();
    // Whether the first two channels are the front left and right. FLAC's own channel orders put
    // them first; a channel-mask comment (WAVEFORMATEXTENSIBLE_CHANNEL_MASK, as a WAV's speaker
    // mask, in its bit order) may name no such pair: neither or only one of them, or no speakers
    // at all for more than two channels. The same rule as a WAV's mask.
    bool firstTwoAreFrontPair() const { return firstTwoAreFrontPair_; }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

    // libFLAC's callbacks, public for the C glue only.
    struct Callbacks;

private:
    bool decodeNextFrame();

    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    bool valid_ = false;
    bool broken_ = false; // a frame disagreed with the header: no more reading

    std::vector<std::vector<float>> frame_; // the last decoded frame, per channel
    juce::int64 frameStart_ = 0;
    int frameLength_ = 0;
    juce::int64 nextFrameStart_ = 0;
    unsigned maxBlockSize_ = 0;
    unsigned streamRate_ = 0;
    unsigned mismatchedRate_ = 0;
    juce::int64 claimedLength_ = 0;
    juce::int64 earlyEnd_ = -1;
    bool lengthUnknown_ = false;
    bool hasChannelMask_ = false;
    juce::uint32 channelMask_ = 0;
    bool firstTwoAreFrontPair_ = true;
};
} // namespace orv
