#include "analysis/juce/Mpg123Reader.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orv
{
namespace
{
constexpr int kChunkFrames = 4096;
} // namespace

struct Mpg123Reader::Handle
{
    mpg123_handle* decoder = nullptr;
    ~Handle()
    {
        if (decoder != nullptr)
        {
            mpg123_close(decoder);
            mpg123_delete(decoder);
        }
    }
};

struct Mpg123Reader::Callbacks
{
    static juce::InputStream& streamOf(void* data) { return *static_cast<Mpg123Reader*>(data)->input; }

    static mpg123_ssize_t read(void* data, void* buffer, size_t bytes)
    {
        // Opening may pass over every frame of a file of gigabytes (the length scan): a stop
        // request ends it as a failed read.
        auto& reader = *static_cast<Mpg123Reader*>(data);
        if (reader.opening_ && reader.shouldStop_ && reader.shouldStop_())
        {
            reader.stopped_ = true;
            return -1;
        }
        const int wanted = int(std::min<size_t>(bytes, size_t(1) << 30));
        const int got = streamOf(data).read(buffer, wanted);
        return got < 0 ? -1 : mpg123_ssize_t(got);
    }

    static off_t seek(void* data, off_t offset, int whence)
    {
        auto& stream = streamOf(data);
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += stream.getPosition();
        else if (whence == SEEK_END)
        {
            const auto length = stream.getTotalLength();
            if (length < 0)
                return -1;
            target += length;
        }
        else if (whence != SEEK_SET)
            return -1;
        if (target < 0 || ! stream.setPosition(target))
            return -1;
        return off_t(stream.getPosition());
    }
};

Mpg123Reader::Mpg123Reader(juce::InputStream* stream, std::function<bool()> shouldStop)
    : juce::AudioFormatReader(stream, "MP3 file"),
      handle_(std::make_unique<Handle>()),
      shouldStop_(std::move(shouldStop))
{
    usesFloatingPointData = true;
    bitsPerSample = 32;
    numChannels = 0;
    sampleRate = 0.0;
    lengthInSamples = 0;
    if (stream == nullptr)
        return;

    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    handle_->decoder = mpg123_new(nullptr, &error);
    mpg123_handle* mh = handle_->decoder;
    if (mh == nullptr)
        return;
    // Nothing of a tag is read: libmpg123 would allocate whatever size an ID3v2 tag declares
    // (254 MB for a 704-byte file) before it finds the file holds less.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);

    // Every rate the decoder knows, mono or stereo, always as floats.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle(mh, Callbacks::read, Callbacks::seek, nullptr) != MPG123_OK
        || mpg123_open_handle(mh, this) != MPG123_OK)
        return;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 || rate <= 0
        || channels < 1 || channels > 2)
        return;
    // An encoder's tag in the first frame (the one that also gives the encoder's delay and
    // padding) gives the stream's length as it was written; a copy cut short holds less.
    // Until the scan below, the frame count is the tag's too.
    long padding = -1;
    double unused = 0.0;
    off_t taggedFrames = -1;
    if (mpg123_getstate(mh, MPG123_ENC_PADDING, &padding, &unused) == MPG123_OK && padding >= 0)
    {
        taggedLength_ = juce::int64(mpg123_length(mh));
        taggedFrames = mpg123_framelength(mh);
    }
    // The exact length needs a pass over the frames (headers only, nothing is decoded); a frame
    // the file does not hold to its end is not counted.
    if (mpg123_scan(mh) != MPG123_OK)
        return;
    const off_t length = mpg123_length(mh);
    if (length < 0)
        return;
    const off_t wholeFrames = mpg123_framelength(mh);
    const int samplesPerFrame = mpg123_spf(mh);
    if (taggedLength_ >= 0 && taggedFrames > 0 && wholeFrames >= 0 && wholeFrames < taggedFrames && samplesPerFrame > 0)
        heldOfTagged_ = std::max<juce::int64>(
            0, taggedLength_ - juce::int64(taggedFrames - wholeFrames) * juce::int64(samplesPerFrame));
    else if (taggedLength_ < 0)
        heldOfTagged_ = std::max<juce::int64>(0, juce::int64(length) - kUntaggedSurplus);
    // The scan moved the reading position; start again from the first sample.
    if (mpg123_seek(mh, 0, SEEK_SET) < 0 || stopped_)
        return;
    opening_ = false;

    sampleRate = double(rate);
    numChannels = unsigned(channels);
    lengthInSamples = juce::int64(length);
    interleaved_.assign(size_t(kChunkFrames) * size_t(channels), 0.0f);
    valid_ = true;
}

Mpg123Reader::~Mpg123Reader() = default;

bool Mpg123Reader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                               juce::int64 startSampleInFile, int numSamples)
{
    auto clearFrom = [&](int offset, int count) {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr && count > 0)
                std::memset(destChannels[c] + offset, 0, sizeof(float) * size_t(count));
    };
    if (! valid_ || broken_)
    {
        clearFrom(startOffsetInDestBuffer, numSamples);
        return false;
    }
    mpg123_handle* mh = handle_->decoder;
    if (startSampleInFile != position_)
    {
        if (mpg123_seek(mh, off_t(startSampleInFile), SEEK_SET) < 0)
        {
            broken_ = true;
            clearFrom(startOffsetInDestBuffer, numSamples);
            return false;
        }
        position_ = startSampleInFile;
    }

    const size_t frameBytes = sizeof(float) * numChannels;
    int idleRounds = 0;
    while (numSamples > 0)
    {
        const int wanted = std::min(numSamples, kChunkFrames);
        size_t done = 0;
        const int result = mpg123_read(mh, interleaved_.data(), size_t(wanted) * frameBytes, &done);
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || double(rate) != sampleRate
                || unsigned(channels) != numChannels || encoding != MPG123_ENC_FLOAT_32)
                broken_ = true;
        }
        else if (result != MPG123_OK && result != MPG123_DONE)
            broken_ = true;
        if (broken_ || done % frameBytes != 0)
        {
            broken_ = true;
            clearFrom(startOffsetInDestBuffer, numSamples);
            return false;
        }

        const int frames = int(done / frameBytes);
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*>(destChannels[c]) + startOffsetInDestBuffer;
            if (unsigned(c) >= numChannels)
                std::fill(out, out + frames, 0.0f);
            else
                for (int i = 0; i < frames; ++i)
                    out[i] = interleaved_[size_t(i) * numChannels + size_t(c)];
        }
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
        position_ += frames;

        if (result == MPG123_DONE || (frames == 0 && ++idleRounds > 4))
        {
            // Past the stream's end there is silence, as with the framework's readers.
            if (position_ < lengthInSamples && earlyEnd_ < 0)
                earlyEnd_ = position_;
            clearFrom(startOffsetInDestBuffer, numSamples);
            return true;
        }
        if (frames > 0)
            idleRounds = 0;
    }
    return true;
}
} // namespace orv
