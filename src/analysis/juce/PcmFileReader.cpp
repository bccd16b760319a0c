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

// The ids of chunks writers put after an audio whose length they did not know when they wrote
// the header: tags, broadcast and recorder metadata, cue points, loops, padding (RIFF and AIFF).
bool isMetadataId(const unsigned char* b)
{
    static constexpr const char* kIds[] = {
        "LIST", "list", "id3 ", "ID3 ", "bext", "iXML", "axml", "_PMX", "cue ", "smpl", "inst", "acid",
        "fact", "umid", "cart", "DISP", "PEAK", "levl", "plst", "chna", "MD5 ", "JUNK", "junk", "PAD ",
        "pad ", "FLLR", "filr", "regn", "ResU", "minf", "elm1", "DGDA", "COMT", "MARK", "INST", "NAME",
        "AUTH", "(c) ", "ANNO", "APPL", "MIDI", "AESD", "FVER", "CHAN", "chan",
    };
    for (const char* id : kIds)
        if (isChunkId(b, id))
            return true;
    return false;
}

// Stop requests are asked every so many chunks followed (a crafted gigabyte holds 134 million).
constexpr int kChunksPerStopCheck = 1024;

enum class Follows
{
    no,
    yes,
    stopped,
};

// Whether the bytes from `from` to the file's end are whole chunks (printable ids, sizes that
// tile the rest exactly; the last chunk's pad byte may be missing). Audio almost never reads so.
Follows onlyChunksFollow(juce::InputStream& in, juce::int64 from, juce::int64 total, bool bigEndian,
                         const std::function<bool()>& shouldStop)
{
    juce::int64 at = from;
    for (int steps = 1; at + 8 <= total; ++steps)
    {
        unsigned char chunk[8];
        readAt(in, at, chunk, 8);
        if (! isPrintableId(chunk))
            return Follows::no;
        const juce::int64 end = at + 8 + juce::int64(word32(chunk + 4, bigEndian));
        if (end == total)
            return Follows::yes;
        at = end + (end & 1);
        if (steps % kChunksPerStopCheck == 0 && shouldStop && shouldStop())
            return Follows::stopped;
    }
    return at == total && at > from ? Follows::yes : Follows::no;
}

// Whether the audio may end at `at`: the file ends there (or after the pad byte of an odd size),
// or whole chunks run from there to the file's end.
Follows endsAt(juce::InputStream& in, juce::int64 at, juce::int64 total, bool bigEndian,
               const std::function<bool()>& shouldStop)
{
    const juce::int64 next = at + (at & 1);
    return at == total || next == total ? Follows::yes : onlyChunksFollow(in, next, total, bigEndian, shouldStop);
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
    else if (audioSize_ != 0xffffffffu && ! isNearMark(audioSize_, 0x7ffff000, frameBytes_))
    {
        // A data size of 0 is a mark when audio follows it, not whole chunks.
        bool honest = true;
        if (audioSize_ == 0 && audioStart_ < total)
        {
            const Follows follows = onlyChunksFollow(in, audioStart_, total, false, shouldStop);
            if (follows == Follows::stopped)
            {
                walk_ = Walk::cancelled;
                return;
            }
            honest = follows == Follows::yes;
        }
        // A data chunk's size has 32 bits: a writer that put more than 4 GiB of audio in a RIFF
        // file leaves the size less whole multiples of 4 GiB, and only the first part was read.
        // Where what follows the size given is not whole chunks, a multiple of 4 GiB more is the
        // size when it ends the audio at the file's end, at whole chunks, or where a chunk of
        // metadata begins (one whose chain does not close, as with a tag after the chunks, too):
        // no other place is one a wrapped size gives. Failing that the size given holds, since
        // what follows it is then no audio of this file (gigabytes of it read as audio were 8 h
        // of silence after 1 s).
        const juce::int64 fourGiB = juce::int64(1) << 32;
        if (honest)
            bytes = audioSize_;
        if (honest && total - audioStart_ > fourGiB && audioStart_ + bytes < total)
        {
            Follows after = endsAt(in, audioStart_ + bytes, total, aiff_, shouldStop);
            for (juce::int64 size = bytes + fourGiB; after == Follows::no && audioStart_ + size <= total;
                 size += fourGiB)
            {
                const juce::int64 at = audioStart_ + size;
                after = endsAt(in, at, total, aiff_, shouldStop);
                unsigned char head[4];
                readAt(in, at + (at & 1), head, 4);
                if (after == Follows::yes || (after == Follows::no && isMetadataId(head)))
                {
                    after = Follows::yes;
                    bytes = size;
                    sizeOverflowed_ = true;
                }
            }
            if (after == Follows::stopped)
            {
                walk_ = Walk::cancelled;
                return;
            }
        }
    }
    juce::int64 end = total;
    if (bytes < 0 && walk_ == Walk::found && sample_ != Sample::none) // a file refused is not searched
    {
        // A length not given runs to the file's end, unless whole chunks run there from where the
        // audio may end: metadata a writer put after the audio, which must not be read as audio.
        end = trailingChunksStart(in, total, shouldStop);
        if (walk_ == Walk::cancelled)
            return;
        end_ = end < total ? End::beforeChunks : trailerDoubt_ != Doubt::none ? End::fileEndPastChunks : End::fileEnd;
    }
    const juce::int64 held = std::max<juce::int64>(0, end - audioStart_) / frameBytes_;
    claimedFrames_ = bytes < 0 ? held : bytes / frameBytes_;
    lengthInSamples = std::min(claimedFrames_, held);
}

// Where the audio of a length not given ends: where metadata a writer put after it begins, beyond
// reasonable doubt, else at the file's end. The audio ends on a frame, so the first chunk begins
// on one (after a pad byte where that is odd); the chunks after it follow from its size, each
// after the last one's pad byte, whatever their alignment. Audio's own bytes read as a chunk by
// chance (a float's bits as a size of about a billion, 16-bit frames as any size, loud 16-bit
// stereo even as an id of the list now and then), so sizes that run to the file's end prove
// nothing alone: the first chunk must be of an id writers put there (isMetadataId), or a small
// one of another id right before such a chunk, and the chunks must run exactly to the file's end
// and take no more than metadata takes (kMostTrailerBytes, three quarters of the file).
juce::int64 PcmFileReader::trailingChunksStart(juce::InputStream& in, juce::int64 total,
                                               const std::function<bool()>& shouldStop)
{
    constexpr juce::int64 kBlock = 1 << 16;
    // What a place's test reads past it: a leading chunk's head and body, its pad, the next head.
    constexpr juce::int64 kReach = 8 + kMostLeadingChunkBytes + 1 + 8;
    std::vector<unsigned char> block(size_t(kBlock + kReach));
    juce::int64 blockStart = 0, blockEnd = 0; // the bytes held
    // Chunks followed from all places: a crafted file of many places whose chains join one long
    // one would take each place the whole chain.
    juce::int64 budget = juce::int64(4) * kMostTrailingChunks;
    for (juce::int64 frame = audioStart_;; frame += frameBytes_)
    {
        const juce::int64 at = frame + (frame & 1); // chunks begin on even bytes
        if (at + 8 > total)
            return total;
        if (std::min(at + kReach, total) > blockEnd)
        {
            if (shouldStop && shouldStop())
            {
                walk_ = Walk::cancelled;
                return total;
            }
            const int count = int(std::min(kBlock + kReach, total - at));
            if (! input->setPosition(at) || input->read(block.data(), count) != count)
                return total; // the file shrank: the reads of the audio will tell
            blockStart = at;
            blockEnd = at + count;
        }
        const unsigned char* const chunk = block.data() + (at - blockStart);
        if (! isPrintableId(chunk))
            continue;
        if (! isMetadataId(chunk))
        {
            const juce::uint32 size = word32(chunk + 4, aiff_);
            const juce::int64 end = at + 8 + juce::int64(size), next = end + (end & 1);
            if (size == 0 || size > kMostLeadingChunkBytes || next + 8 > total
                || ! isMetadataId(block.data() + (next - blockStart)))
                continue;
        }
        switch (followTrailer(in, at, total, budget, shouldStop))
        {
            case Trailer::metadata: return at;
            case Trailer::doubtful:
            case Trailer::cancelled: return total;
            case Trailer::none: break;
        }
    }
}

// The chunks from `at` on. Metadata when they run exactly to the file's end within the bounds.
// Chunks that look like metadata but are not by that rule leave the audio to the file's end, with
// trailerDoubt() saying why, when they plainly are no audio: more chunks than are followed, more
// than the bounds, or a chain that breaks after two chunks of the list, at a tag (ID3v2 or v1),
// or near the file's end (a size a little off, stray bytes). Else they are none: a chance id in
// the audio, which the search passes over.
PcmFileReader::Trailer PcmFileReader::followTrailer(juce::InputStream& in, juce::int64 at, juce::int64 total,
                                                    juce::int64& budget, const std::function<bool()>& shouldStop)
{
    constexpr juce::int64 kNearEnd = 1 << 16;
    Doubt doubt = Doubt::none;
    int chunks = 0, listed = 0;
    juce::StringArray ids;
    for (juce::int64 pos = at; pos < total;)
    {
        unsigned char chunk[8];
        if (pos + 8 > total)
        {
            doubt = Doubt::notWholeChunks;
            break;
        }
        readAt(in, pos, chunk, 8);
        if (! isPrintableId(chunk))
        {
            const bool tag = (std::memcmp(chunk, "ID3", 3) == 0 && chunk[3] >= 2 && chunk[3] <= 4)
                             || std::memcmp(chunk, "TAG", 3) == 0;
            if (listed < 2 && ! tag && total - pos > kNearEnd)
                return Trailer::none;
            doubt = Doubt::notWholeChunks;
            break;
        }
        if (chunks == kMostTrailingChunks || --budget < 0)
        {
            doubt = Doubt::tooManyChunks;
            break;
        }
        if (++chunks % kChunksPerStopCheck == 0 && shouldStop && shouldStop())
        {
            walk_ = Walk::cancelled;
            return Trailer::cancelled;
        }
        listed += isMetadataId(chunk) ? 1 : 0;
        if (ids.size() < 4)
            ids.add(juce::String(reinterpret_cast<const char*>(chunk), 4).trimEnd());
        else if (ids.size() == 4)
            ids.add("...");
        const juce::int64 end = pos + 8 + juce::int64(word32(chunk + 4, aiff_));
        if (end > total)
        {
            // (The first chunk's own place says nothing: a chance id near the end is still one.)
            if (listed < 2 && end - total > kNearEnd && (chunks == 1 || total - pos > kNearEnd))
                return Trailer::none;
            doubt = Doubt::notWholeChunks;
            break;
        }
        pos = end + (end & 1); // the last chunk's pad byte may be missing
    }
    trailingIds_ = ids;
    trailingBytes_ = total - at;
    framesBeforeTrailer_ = (at - audioStart_) / frameBytes_;
    if (doubt == Doubt::none && (trailingBytes_ > kMostTrailerBytes || trailingBytes_ > total / 4 * 3))
        doubt = Doubt::tooLarge;
    trailerDoubt_ = doubt;
    return doubt == Doubt::none ? Trailer::metadata : Trailer::doubtful;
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
