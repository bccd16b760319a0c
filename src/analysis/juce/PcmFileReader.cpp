#include "analysis/juce/PcmFileReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace orv
{
namespace
{
bool isChunkId(const unsigned char* b, const char* id) { return std::memcmp(b, id, 4) == 0; }

juce::uint32 word32(const unsigned char* b, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt(b) : juce::ByteOrder::littleEndianInt(b);
}

// The bytes at a place, zeros where the file has none.
void readAt(juce::InputStream& in, juce::int64 at, unsigned char* dest, int count)
{
    std::memset(dest, 0, size_t(count));
    if (in.setPosition(at))
        in.read(dest, count);
}

// A writer streaming to a pipe puts out the header before the audio and cannot go back to it: it
// leaves 0 or 0xFFFFFFFF for "unknown" in a size, or a size just under 2 GiB rounded down to whole
// frames (0x7FFFF000 bytes of WAV data, AIFF frames of 0x7F000000 bytes).
bool isMark(juce::uint32 size) { return size == 0 || size == 0xffffffffu; }

bool isNearMark(juce::int64 bytes, juce::int64 mark, juce::int64 frameBytes)
{
    return bytes <= mark && mark - bytes < frameBytes;
}

// Whether all four bytes are printable (0x20 to 0x7E), tested on the word at once: the search
// for chunks after an audio tests every frame of it.
bool isPrintableId(const unsigned char* b)
{
    juce::uint32 word = 0;
    std::memcpy(&word, b, 4);
    const juce::uint32 high = 0x80808080u;
    // With no byte from 0x80 on, adding 0x60 sets a byte's high bit from 0x20 on, and adding 1
    // sets it at 0x7F, and no sum carries into the next byte.
    return (word & high) == 0 && ((word + 0x60606060u) & high) == high && ((word + 0x01010101u) & high) == 0;
}

// Whether the bytes from `from` to the file's end are whole chunks (printable ids, sizes that
// tile the rest exactly; the last chunk's pad byte may be missing). Audio almost never reads so.
bool onlyChunksFollow(juce::InputStream& in, juce::int64 from, juce::int64 total, bool bigEndian)
{
    juce::int64 at = from;
    while (at + 8 <= total)
    {
        unsigned char chunk[8];
        readAt(in, at, chunk, 8);
        if (! isPrintableId(chunk))
            return false;
        const juce::int64 end = at + 8 + juce::int64(word32(chunk + 4, bigEndian));
        if (end == total)
            return true;
        at = end + (end & 1);
    }
    return at == total && at > from;
}

// An AIFF sample rate: an 80-bit extended float.
double extendedToDouble(const unsigned char* b)
{
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    const double value = std::ldexp(double(juce::ByteOrder::bigEndianInt64(b + 2)), exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}
} // namespace

PcmFileReader::PcmFileReader(juce::InputStream* in, bool aiff, const std::function<bool()>& shouldStop)
    : juce::AudioFormatReader(in, aiff ? "AIFF file" : "WAV file"), aiff_(aiff)
{
    // The walk reads a few bytes here and there; the search for chunks after an audio of unknown
    // length, last, reads whole blocks from the stream itself.
    juce::BufferedInputStream buffered(*input, 1 << 14);
    walkChunks(buffered, shouldStop);
}

void PcmFileReader::walkChunks(juce::InputStream& in, const std::function<bool()>& shouldStop)
{
    const juce::int64 total = in.getTotalLength();
    unsigned char head[12];
    readAt(in, 0, head, 12);
    aifc_ = aiff_ && isChunkId(head + 8, "AIFC");
    rf64_ = ! aiff_ && isChunkId(head, "RF64");
    if (aiff_ ? ! isChunkId(head, "FORM") || ! (aifc_ || isChunkId(head + 8, "AIFF"))
              : ! (rf64_ || isChunkId(head, "RIFF")) || ! isChunkId(head + 8, "WAVE"))
        return;
    const char* const formatId = aiff_ ? "COMM" : "fmt ";
    const char* const audioId = aiff_ ? "SSND" : "data";
    bool formatFound = false;
    int steps = 0;
    // The RIFF or FORM size is not used (a streaming writer leaves a mark there): every chunk is
    // checked against the file itself. Each step moves on by at least 8 bytes, and one whose
    // chunk runs past the file's end ends the walk: nothing after it is a chunk.
    for (juce::int64 pos = 12; pos + 8 <= total;)
    {
        unsigned char chunk[8];
        readAt(in, pos, chunk, 8);
        const juce::uint32 size = word32(chunk + 4, aiff_);
        const juce::int64 body = pos + 8;
        const bool audio = isChunkId(chunk, audioId) && audioStart_ < 0;
        if (isChunkId(chunk, formatId) && ! formatFound)
        {
            formatFound = true;
            readFormat(in, body, size);
        }
        else if (isChunkId(chunk, formatId) && audioStart_ < 0)
        {
            // A second format chunk before the audio: one that declares another format leaves no
            // telling which one the audio is in (a copy of the first, as some editors leave, is
            // harmless).
            const auto declared = [this] {
                return std::make_tuple(numChannels, sampleRate, bitsPerSample, usesFloatingPointData, sample_,
                                       bigEndian_, commFrames_, walk_);
            };
            const auto first = declared();
            readFormat(in, body, size);
            if (declared() != first)
            {
                walk_ = Walk::twoFormats;
                return;
            }
        }
        else if (rf64_ && isChunkId(chunk, "ds64") && size >= 16)
        {
            unsigned char dataSize[8];
            readAt(in, body + 8, dataSize, 8);
            ds64Size_ = juce::ByteOrder::littleEndianInt64(dataSize);
        }
        else if (audio)
        {
            audioSize_ = size;
            audioStart_ = body;
            if (aiff_)
            {
                // The sound starts after an offset and a block size, and the offset's bytes.
                unsigned char offset[4];
                readAt(in, body, offset, 4);
                ssndOffset_ = juce::ByteOrder::bigEndianInt(offset);
                audioStart_ = body + 8 + juce::int64(ssndOffset_);
            }
        }
        // A WAV file's format chunk comes before its audio; an AIFF file's chunks may come in
        // any order, but the audio is stepped over only by a size that is no mark.
        if (audioStart_ >= 0 && (formatFound || ! aiff_ || (audio && isMark(size))))
            break;
        pos = body + juce::int64(size) + juce::int64(size & 1);
        if ((++steps & 1023) == 0 && shouldStop && shouldStop())
        {
            walk_ = Walk::cancelled;
            return;
        }
    }
    if (! formatFound)
        return;
    if (walk_ != Walk::unknownCoding)
        walk_ = Walk::found;
    measure(in, total, shouldStop);
}

void PcmFileReader::readFormat(juce::InputStream& in, juce::int64 at, juce::uint32 size)
{
    unsigned char f[40] = {};
    readAt(in, at, f, int(std::min<juce::uint32>(size, sizeof f))); // the chunk's own bytes only
    enum
    {
        unknown,
        integer,
        floating
    } coding = unknown;
    unsigned floatBits = 0; // the size an AIFF-C float coding names
    if (aiff_)
    {
        numChannels = juce::ByteOrder::bigEndianShort(f);
        commFrames_ = juce::ByteOrder::bigEndianInt(f + 2);
        bitsPerSample = juce::ByteOrder::bigEndianShort(f + 6);
        sampleRate = extendedToDouble(f + 8);
        const unsigned char* const tag = f + 18;
        bigEndian_ = true;
        if (! aifc_ || size < 22 || isChunkId(tag, "NONE") || isChunkId(tag, "twos"))
            coding = integer;
        else if (isChunkId(tag, "sowt"))
        {
            coding = integer;
            bigEndian_ = false;
        }
        else if (isChunkId(tag, "fl32") || isChunkId(tag, "FL32") || isChunkId(tag, "fl64") || isChunkId(tag, "FL64"))
        {
            coding = floating;
            floatBits = tag[2] == '3' ? 32 : 64;
        }
    }
    else
    {
        juce::uint32 format = juce::ByteOrder::littleEndianShort(f);
        numChannels = juce::ByteOrder::littleEndianShort(f + 2);
        sampleRate = double(juce::ByteOrder::littleEndianInt(f + 4));
        bitsPerSample = juce::ByteOrder::littleEndianShort(f + 14);
        if (format == 0xfffe && size >= 40)
        {
            // WAVE_FORMAT_EXTENSIBLE: the coding is the sub-format's, a GUID whose first field
            // is the plain format tag (PCM, float), or the ambisonic B-format PCM one.
            const unsigned char plain[12] = { 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            const unsigned char ambisonic[12] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };
            const juce::uint32 tag = juce::ByteOrder::littleEndianInt(f + 24);
            format = (std::memcmp(f + 28, plain, 12) == 0 && (tag == 1 || tag == 3))
                             || (std::memcmp(f + 28, ambisonic, 12) == 0 && tag == 1)
                         ? tag
                         : 0;
        }
        coding = format == 1 ? integer : format == 3 ? floating : unknown;
    }
    if (coding == unknown)
        walk_ = Walk::unknownCoding;
    usesFloatingPointData = coding == floating;
    const unsigned bits = bitsPerSample;
    if (coding == integer)
        sample_ = bits == 8    ? (aiff_ ? Sample::int8 : Sample::uint8)
                  : bits == 16 ? Sample::int16
                  : bits == 24 ? Sample::int24
                  : bits == 32 ? Sample::int32
                               : Sample::none;
    else if (coding == floating && (floatBits == 0 || floatBits == bits))
        sample_ = bits == 32 ? Sample::float32 : bits == 64 ? Sample::float64 : Sample::none;
    frameBytes_ = juce::int64(numChannels) * juce::int64(bits / 8);
}

void PcmFileReader::measure(juce::InputStream& in, juce::int64 total, const std::function<bool()>& shouldStop)
{
    if (audioStart_ < 0 || frameBytes_ <= 0)
        return;
    juce::int64 bytes = -1; // the audio's size as the header gives it; -1 for unknown
    if (aiff_)
    {
        // The COMM chunk's frames and the SSND chunk's size each give the length unless they
        // are a mark (an SSND size too small for its own offset and block size is no size
        // either); the smaller one holds.
        juce::int64 frames = isMark(commFrames_) ? -1 : juce::int64(commFrames_);
        if (! isMark(audioSize_) && audioSize_ >= 8)
        {
            const juce::int64 sound = std::max<juce::int64>(0, juce::int64(audioSize_) - 8 - ssndOffset_);
            frames = frames < 0 ? sound / frameBytes_ : std::min(frames, sound / frameBytes_);
        }
        if (frames >= 0 && ! isNearMark(frames * frameBytes_, 0x7f000000, frameBytes_))
            bytes = frames * frameBytes_;
    }
    else if (rf64_ && audioSize_ == 0xffffffffu)
    {
        // The size is in the ds64 chunk. 0 is a mark there too, and a size longer than any
        // recording runs is none either (the framework's reader read sizes from 2^63 on signed,
        // as negative, or overflowed its sums; a user was shown a claim of 7,262,040,215 hours).
        constexpr double kLongestSeconds = 1000.0 * 3600.0;
        if (ds64Size_ > 0 && ds64Size_ < (juce::uint64(1) << 62)
            && double(ds64Size_ / juce::uint64(frameBytes_)) <= sampleRate * kLongestSeconds)
            bytes = juce::int64(ds64Size_);
    }
    // A data size of 0 is a mark when audio follows it, not whole chunks.
    else if (audioSize_ != 0xffffffffu && ! isNearMark(audioSize_, 0x7ffff000, frameBytes_)
             && ! (audioSize_ == 0 && audioStart_ < total && ! onlyChunksFollow(in, audioStart_, total, false)))
    {
        bytes = audioSize_;
        // A data chunk's size has 32 bits: a writer that put more than 4 GiB of audio in a RIFF
        // file leaves the size less whole multiples of 4 GiB, and only the first part was read.
        // Where what follows the size given is not whole chunks, a multiple of 4 GiB more that
        // ends the audio at the file's end or at whole chunks is the size; failing that, the
        // size is unknown.
        if (total - audioStart_ > juce::int64(0xffffffffu) && audioStart_ + bytes < total
            && ! endsAt(in, audioStart_ + bytes, total))
        {
            sizeOverflowed_ = true;
            const juce::int64 given = bytes;
            bytes = -1;
            for (juce::int64 size = given + (juce::int64(1) << 32); audioStart_ + size <= total;
                 size += juce::int64(1) << 32)
                if (endsAt(in, audioStart_ + size, total))
                {
                    bytes = size;
                    break;
                }
        }
    }
    juce::int64 end = total;
    if (bytes < 0 && walk_ == Walk::found && sample_ != Sample::none) // a file refused is not searched
    {
        // A length not given runs to the file's end, unless whole chunks run there from where the
        // audio may end: metadata a writer put after the audio, which must not be read as audio.
        end = trailingChunksStart(total, shouldStop);
        if (walk_ == Walk::cancelled)
            return;
        end_ = end < total ? End::beforeChunks : End::fileEnd;
    }
    const juce::int64 held = std::max<juce::int64>(0, end - audioStart_) / frameBytes_;
    claimedFrames_ = bytes < 0 ? held : bytes / frameBytes_;
    lengthInSamples = std::min(claimedFrames_, held);
}

// Whether the audio may end at `at`: the file ends there (or after the pad byte of an odd size),
// or whole chunks run from there to the file's end.
bool PcmFileReader::endsAt(juce::InputStream& in, juce::int64 at, juce::int64 total) const
{
    const juce::int64 next = at + (at & 1);
    return at == total || next == total || onlyChunksFollow(in, next, total, aiff_);
}

// The first place after the audio's start where a frame may end and whole chunks begin that run
// to the file's end exactly; the file's end when there is none. Sizes only point forwards, so
// the file is read once from its end backwards, and each place is tested against the chunk
// starts found so far: no place costs a seek. (A place found at random in audio needs its
// printable id and a 32-bit size that lands exactly on such a start: about 1 in 10^11.)
juce::int64 PcmFileReader::trailingChunksStart(juce::int64 total, const std::function<bool()>& shouldStop)
{
    // More starts than this and the audio is no audio: the length stays the file's.
    constexpr size_t kMostStarts = 1 << 16;
    constexpr juce::int64 kBlock = 1 << 16;
    std::vector<juce::int64> starts; // descending
    const auto startsAChain = [&](juce::int64 at) {
        return at == total || (at + 8 <= total && std::binary_search(starts.rbegin(), starts.rend(), at));
    };
    std::vector<unsigned char> block(size_t(kBlock + 8));
    juce::int64 blockStart = total; // the bytes held are those from blockStart
    juce::int64 previous = -1;
    for (juce::int64 n = std::max<juce::int64>(0, total - 8 - audioStart_) / frameBytes_; n >= 0; --n)
    {
        juce::int64 at = audioStart_ + n * frameBytes_;
        at += at & 1; // chunks begin on even bytes
        if (at == previous || at + 8 > total)
            continue;
        previous = at;
        if (at < blockStart)
        {
            if (shouldStop && shouldStop())
            {
                walk_ = Walk::cancelled;
                return total;
            }
            blockStart = std::max(audioStart_, at + 1 - kBlock);
            const int count = int(std::min(kBlock + 8, total - blockStart));
            if (! input->setPosition(blockStart) || input->read(block.data(), count) != count)
                return total; // the file shrank: the reads of the audio will tell
        }
        const unsigned char* const chunk = block.data() + (at - blockStart);
        if (! isPrintableId(chunk))
            continue;
        const juce::int64 chunkEnd = at + 8 + juce::int64(word32(chunk + 4, aiff_));
        if (chunkEnd == total || startsAChain(chunkEnd + (chunkEnd & 1)))
        {
            if (starts.size() == kMostStarts)
                return total;
            starts.push_back(at);
        }
    }
    if (starts.empty())
        return total;
    // What the user is told of: the chunks' size and the first ids.
    const juce::int64 first = starts.back();
    trailingBytes_ = total - first;
    for (juce::int64 at = first; at + 8 <= total;)
    {
        if (trailingIds_.size() == 4)
        {
            trailingIds_.add("...");
            break;
        }
        unsigned char chunk[8];
        readAt(*input, at, chunk, 8);
        trailingIds_.add(juce::String(reinterpret_cast<const char*>(chunk), 4).trimEnd());
        const juce::int64 chunkEnd = at + 8 + juce::int64(word32(chunk + 4, aiff_));
        at = chunkEnd + (chunkEnd & 1);
    }
    return first;
}

bool PcmFileReader::readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int count)
{
    clearSamplesBeyondAvailableLength(dest, numDest, offset, start, count, lengthInSamples);
    if (count <= 0)
        return true;
    if (sample_ == Sample::none || ! input->setPosition(audioStart_ + start * frameBytes_))
        return false;
    const int perPass = int(std::max<juce::int64>(1, (1 << 15) / frameBytes_));
    while (count > 0)
    {
        const int frames = std::min(count, perPass);
        const int size = int(frames * frameBytes_);
        bytes_.resize(size_t(size));
        if (input->read(bytes_.data(), size) != size)
            return false;
        if (bigEndian_)
            decode<juce::AudioData::BigEndian>(bytes_.data(), frames, dest, numDest, offset);
        else
            decode<juce::AudioData::LittleEndian>(bytes_.data(), frames, dest, numDest, offset);
        offset += frames;
        count -= frames;
    }
    return true;
}

template <class Endian>
void PcmFileReader::decode(const char* bytes, int frames, int* const* dest, int numDest, int offset) const
{
    using juce::AudioData;
    const int channels = int(numChannels);
    switch (sample_)
    {
        case Sample::int8:
            ReadHelper<AudioData::Int32, AudioData::Int8, Endian>::read(dest, offset, numDest, bytes, channels, frames);
            break;
        case Sample::uint8:
            ReadHelper<AudioData::Int32, AudioData::UInt8, Endian>::read(dest, offset, numDest, bytes, channels,
                                                                         frames);
            break;
        case Sample::int16:
            ReadHelper<AudioData::Int32, AudioData::Int16, Endian>::read(dest, offset, numDest, bytes, channels,
                                                                         frames);
            break;
        case Sample::int24:
            ReadHelper<AudioData::Int32, AudioData::Int24, Endian>::read(dest, offset, numDest, bytes, channels,
                                                                         frames);
            break;
        case Sample::int32:
            ReadHelper<AudioData::Int32, AudioData::Int32, Endian>::read(dest, offset, numDest, bytes, channels,
                                                                         frames);
            break;
        case Sample::float32:
            ReadHelper<AudioData::Float32, AudioData::Float32, Endian>::read(dest, offset, numDest, bytes, channels,
                                                                             frames);
            break;
        case Sample::float64:
            // The framework converts no doubles: each is rounded to the float the analysis reads.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < frames; ++i)
                    {
                        float value = 0.0f;
                        if (c < channels)
                        {
                            const char* const at = bytes + (juce::int64(i) * channels + c) * 8;
                            const juce::uint64 word = std::is_same_v<Endian, juce::AudioData::BigEndian>
                                                          ? juce::ByteOrder::bigEndianInt64(at)
                                                          : juce::ByteOrder::littleEndianInt64(at);
                            double sample = 0.0;
                            std::memcpy(&sample, &word, sizeof sample);
                            // A double beyond a float's range has no float: it is kept as the
                            // largest, which the analysis refuses as it refuses any level far
                            // beyond full scale. Not-a-number and infinity stay what they are,
                            // for the analysis to tell.
                            value = std::isfinite(sample) ? float(std::clamp(sample, -double(FLT_MAX), double(FLT_MAX)))
                                                          : float(sample);
                        }
                        std::memcpy(dest[c] + offset + i, &value, sizeof value);
                    }
            break;
        case Sample::none: break;
    }
}
} // namespace orv
