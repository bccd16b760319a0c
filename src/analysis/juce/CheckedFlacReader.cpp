/*
 * Decodes FLAC through libFLAC's stream decoder, fed from the reader's input stream by static
 * callbacks, one frame at a time into a per-channel float buffer. The constructor reads the
 * metadata (STREAMINFO and a Vorbis-comment channel mask), bounds it by the format's limits, sizes
 * the buffer to the header's largest block and decodes the first frame. readSamples copies from
 * that buffered frame, decodes the next frame when a request moves past it, and seeks the decoder
 * when a request jumps elsewhere. Past the end it pads with silence and records where the stream
 * stopped. A frame that disagrees with the header sets broken_, after which every read fails.
 */
#include "analysis/juce/CheckedFlacReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace
{
// The format's own limits: 8 channels, 4 to 32 bits, blocks of at most 65535 samples.
constexpr unsigned kMaxChannels = 8;
// Also bounds the per-channel buffer that the header's maximum block size allocates.
constexpr unsigned kMaxBlockSize = 65535;

// The value of a channel-mask comment: "0x" and up to eight hex digits. False for anything else,
// which leaves the format's own order.
bool parseChannelMask(const char* value, size_t length, juce::uint32& mask)
{
    // Takes one to eight hex digits after the prefix: "0x3" gives 3, while "3" or a bare "0x" is
    // refused and leaves the mask as it was.
    if (length < 3 || length > 10 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
        return false;
    juce::uint32 parsed = 0;
    for (size_t i = 2; i < length; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(juce::juce_wchar(juce::uint8(value[i])));
        if (digit < 0)
            return false;
        // Eight digits at most, so no digit is shifted out.
        parsed = parsed << 4 | juce::uint32(digit);
    }
    mask = parsed;
    return true;
}
} // namespace

namespace orv
{

// Owns the libFLAC handle; it is null if allocation failed, which the constructor checks before
// any use.
struct CheckedFlacReader::Decoder
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    ~Decoder()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete(decoder);
    }
};

struct CheckedFlacReader::Callbacks
{
    // data is the reader passed to FLAC__stream_decoder_init_stream, so every callback reaches the
    // reader it decodes for.
    static CheckedFlacReader& self(void* data) { return *static_cast<CheckedFlacReader*>(data); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* data)
    {
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        // Reads at most 1 MiB per call so the count fits an int; reading nothing or failing ends
        // the stream rather than aborting it.
        const int n = self(data).input->read(buffer, int(std::min<size_t>(*bytes, 1 << 20)));
        *bytes = size_t(std::max(n, 0));
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        return self(data).input->setPosition(juce::int64(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                  : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = FLAC__uint64(self(data).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    // A stream of unknown size reports unsupported rather than a wrong length.
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
    {
        const juce::int64 total = self(data).input->getTotalLength();
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *length = FLAC__uint64(total);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof(const FLAC__StreamDecoder*, void* data) { return self(data).input->isExhausted(); }

    // Checks each delivered frame against STREAMINFO before keeping any sample: another channel
    // count, sample size or rate, an empty block, or one larger than the header's maximum (which
    // sized frame_) aborts decoding and marks the reader broken. The first differing rate is
    // recorded even when another check also fails.
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data)
    {
        CheckedFlacReader& r = self(data);
        const unsigned blockSize = frame->header.blocksize;
        if (frame->header.sample_rate != r.streamRate_ && r.mismatchedRate_ == 0)
            r.mismatchedRate_ = frame->header.sample_rate;
        if (frame->header.channels != r.numChannels || frame->header.bits_per_sample != r.bitsPerSample
            || frame->header.sample_rate != r.streamRate_ || blockSize == 0 || blockSize > r.maxBlockSize_)
        {
            r.broken_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Maps integers into -1..1: at 16 bits the scale is 1/32768, so -32768 becomes -1.0 and
        // 32767 just under 1.0; the 64-bit shift keeps 32-bit samples from overflowing.
        const float scale = 1.0f / float(juce::int64(1) << (r.bitsPerSample - 1));
        for (unsigned c = 0; c < r.numChannels; ++c)
        {
            if (buffer[c] == nullptr)
            {
                r.broken_ = true;
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            float* out = r.frame_[c].data();
            for (unsigned i = 0; i < blockSize; ++i)
                out[i] = float(buffer[c][i]) * scale;
        }
        // A frame starts where the previous one ended, or at a seek's target; readSamples locates
        // its requests by these positions.
        r.frameStart_ = r.nextFrameStart_;
        r.frameLength_ = int(blockSize);
        r.nextFrameStart_ += blockSize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // STREAMINFO sets the reader's format and length, a total of 0 meaning the length is unknown;
    // a Vorbis comment is searched for a channel mask.
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            channelMask(metadata->data.vorbis_comment, self(data));
            return;
        }
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        CheckedFlacReader& r = self(data);
        const auto& info = metadata->data.stream_info;
        r.sampleRate = double(info.sample_rate);
        r.streamRate_ = info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        r.lengthInSamples = juce::int64(info.total_samples);
        r.claimedLength_ = r.lengthInSamples;
        r.lengthUnknown_ = info.total_samples == 0;
        r.maxBlockSize_ = info.max_blocksize;
    }

    // The first channel-mask comment that can be read (the field's name is case-insensitive).
    static void channelMask(const FLAC__StreamMetadata_VorbisComment& comments, CheckedFlacReader& r)
    {
        static constexpr char kName[] = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=";
        constexpr size_t kNameLength = sizeof(kName) - 1;
        // Stops at the first mask that parses; an unreadable one leaves hasChannelMask_ false, so
        // later entries are still tried.
        for (FLAC__uint32 i = 0; i < comments.num_comments && ! r.hasChannelMask_; ++i)
        {
            const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
            const auto* text = reinterpret_cast<const char*>(entry.entry);
            // Compares the entry's bytes upper-cased with the name, so a lower-case name matches;
            // an entry with nothing after the '=' is skipped.
            if (text == nullptr || entry.length <= kNameLength
                || ! std::equal(text, text + kNameLength, kName,
                                [](char a, char b) { return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b; }))
                continue;
            r.hasChannelMask_ = parseChannelMask(text + kNameLength, entry.length - kNameLength, r.channelMask_);
        }
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
    {
        // A damaged frame is skipped by the decoder; what it delivers is still checked.
    }
};

CheckedFlacReader::CheckedFlacReader(juce::InputStream* stream)
    : juce::AudioFormatReader(stream, "FLAC file"), decoder_(std::make_unique<Decoder>())
{
    // readSamples writes floats into the destination buffers, and numChannels and sampleRate are
    // zeroed so a reader left by an early return reports no format.
    usesFloatingPointData = true;
    numChannels = 0;
    sampleRate = 0.0;
    if (stream == nullptr || decoder_->decoder == nullptr)
        return;
    // Besides the STREAMINFO the decoder always passes on, only Vorbis comments are asked for.
    FLAC__stream_decoder_set_metadata_respond(decoder_->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (FLAC__stream_decoder_init_stream(decoder_->decoder, Callbacks::read, Callbacks::seek, Callbacks::tell,
                                         Callbacks::length, Callbacks::eof, Callbacks::write, Callbacks::metadata,
                                         Callbacks::error, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return;
    if (! FLAC__stream_decoder_process_until_end_of_metadata(decoder_->decoder))
        return;
    // A maximum block under 16 or over the format's limit is refused, since it sizes frame_ below.
    if (numChannels < 1 || numChannels > kMaxChannels || bitsPerSample < 4 || bitsPerSample > 32 || ! (sampleRate > 0.0)
        || maxBlockSize_ < 16 || maxBlockSize_ > kMaxBlockSize)
        return;
    // The speakers come in the mask's bit order, front left and right first where it names them; a
    // mask of none leaves two channels stereo, as every reader takes them.
    firstTwoAreFrontPair_ =
        ! hasChannelMask_ || numChannels < 2 || (channelMask_ & 3u) == 3u || (channelMask_ == 0 && numChannels == 2);
    frame_.assign(numChannels, std::vector<float>(maxBlockSize_, 0.0f));
    // A stream without a frame is valid: it reads as ending at once.
    valid_ = decodeNextFrame() || ! broken_;
}

// Reading then runs until decoding ends, and that point is recorded as the early end;
// getClaimedLength() still gives the header's value.
void CheckedFlacReader::ignoreClaimedLength()
{
    lengthInSamples = 0;
    lengthUnknown_ = true;
}

CheckedFlacReader::~CheckedFlacReader()
{
    // finish runs while the input stream still exists: the base class deletes it only after this
    // destructor and decoder_ are gone.
    if (decoder_ != nullptr && decoder_->decoder != nullptr)
        FLAC__stream_decoder_finish(decoder_->decoder);
}

// Processes one unit at a time until new samples arrive (metadata or a skipped damaged frame leave
// nextFrameStart_ unchanged), the stream ends or aborts, or a frame is refused; true only when a
// new frame arrived.
bool CheckedFlacReader::decodeNextFrame()
{
    const juce::int64 before = nextFrameStart_;
    while (! broken_ && nextFrameStart_ == before)
    {
        if (! FLAC__stream_decoder_process_single(decoder_->decoder))
            return false;
        const auto state = FLAC__stream_decoder_get_state(decoder_->decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    return ! broken_ && nextFrameStart_ != before;
}

bool CheckedFlacReader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    if (! valid_ || broken_)
        return false;
    while (numSamples > 0)
    {
        // A request inside the buffered frame is copied from it; otherwise the next frame is
        // decoded or the decoder is seeked.
        const bool inFrame = startSampleInFile >= frameStart_ && startSampleInFile < frameStart_ + frameLength_;
        if (! inFrame)
        {
            if (startSampleInFile != nextFrameStart_)
            {
                // Not the next frame: seek. The decoder then delivers the frame from that sample on.
                nextFrameStart_ = startSampleInFile;
                frameLength_ = 0;
                // A seek at or past a known length is not tried; a failed seek is flushed and the
                // rest of the request reads as silence.
                if ((! lengthUnknown_ && startSampleInFile >= lengthInSamples)
                    || ! FLAC__stream_decoder_seek_absolute(decoder_->decoder, FLAC__uint64(startSampleInFile)))
                {
                    FLAC__stream_decoder_flush(decoder_->decoder);
                    if (broken_)
                        return false;
                    break; // past the end: silence below
                }
                // The seek delivers its first frame through write, which may have refused it.
                if (broken_)
                    return false;
                continue;
            }
            if (! decodeNextFrame())
            {
                if (broken_)
                    return false;
                // The end of the stream: early when the header gives more, or gives no length.
                if ((lengthUnknown_ || nextFrameStart_ < lengthInSamples) && earlyEnd_ < 0)
                    earlyEnd_ = nextFrameStart_;
                break;
            }
            continue;
        }
        const int offset = int(startSampleInFile - frameStart_);
        const int n = std::min(numSamples, frameLength_ - offset);
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            // The int pointers carry floats, as usesFloatingPointData declares; channels beyond
            // the file's own are zeroed.
            float* dest = reinterpret_cast<float*>(destChannels[c]) + startOffsetInDestBuffer;
            if (c < int(numChannels))
                std::memcpy(dest, frame_[size_t(c)].data() + offset, sizeof(float) * size_t(n));
            else
                std::memset(dest, 0, sizeof(float) * size_t(n));
        }
        startOffsetInDestBuffer += n;
        startSampleInFile += n;
        numSamples -= n;
    }
    // Whatever the loop left unfilled lies past the end and becomes silence; the read still
    // succeeds.
    for (int c = 0; c < numDestChannels && numSamples > 0; ++c)
        if (destChannels[c] != nullptr)
            std::memset(reinterpret_cast<float*>(destChannels[c]) + startOffsetInDestBuffer, 0,
                        sizeof(float) * size_t(numSamples));
    return true;
}
} // namespace orv
