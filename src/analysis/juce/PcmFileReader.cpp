#include "analysis/juce/PcmFileReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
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

// An id that reads as a word: letters or digits, then spaces to its end ("odd ", "XYZW"). Audio's
// bytes read so far less often than as any printable id.
bool isWordId(const unsigned char* b)
{
    int letters = 0;
    while (letters < 4 && (std::isalnum(b[letters]) != 0) && b[letters] < 0x80)
        ++letters;
    int spaces = 0;
    while (letters + spaces < 4 && b[letters + spaces] == ' ')
        ++spaces;
    return letters > 0 && letters + spaces == 4;
}

// The length of an ID3 tag of version 2 (2.2 to 2.4) that begins at `b` (ten bytes), its footer
// included, or 0 when they begin no such tag.
juce::int64 id3v2Length(const unsigned char* b)
{
    if (std::memcmp(b, "ID3", 3) != 0 || b[3] < 2 || b[3] > 4 || b[4] == 0xff || (b[6] | b[7] | b[8] | b[9]) >= 0x80)
        return 0;
    const juce::int64 size = (juce::int64(b[6]) << 21) | (juce::int64(b[7]) << 14) | (juce::int64(b[8]) << 7) | b[9];
    return 10 + size + (b[3] == 4 && (b[5] & 0x10) != 0 ? 10 : 0);
}

// Whether the 128 bytes at `b` are an ID3 tag of version 1: "TAG", then text fields (title,
// artist, album, year, comment) of characters or zeros, then the genre.
bool isId3v1(const unsigned char* b)
{
    if (std::memcmp(b, "TAG", 3) != 0)
        return false;
    for (int i = 3; i < 127; ++i)
        if (b[i] != 0 && b[i] < 0x20)
            return false;
    return true;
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
            const bool isAmbisonic = std::memcmp(f + 28, ambisonic, 12) == 0;
            format =
                (std::memcmp(f + 28, plain, 12) == 0 && (tag == 1 || tag == 3)) || (isAmbisonic && tag == 1) ? tag : 0;
            // The speakers come in the mask's bit order, front left and right first where it
            // names them; a mask of none leaves two channels stereo, as every reader takes them.
            const juce::uint32 mask = juce::ByteOrder::littleEndianInt(f + 20);
            firstTwoAreFrontPair_ = numChannels < 2 || (! isAmbisonic && (mask & 3u) == 3u)
                                    || (! isAmbisonic && mask == 0 && numChannels == 2);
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
        // A data size of 0 is a mark when audio follows it, not chunks or tags that run exactly to
        // the file's end (any number of them: a stop request ends a long walk).
        bool honest = true;
        if (audioSize_ == 0 && audioStart_ < total)
        {
            juce::int64 unbounded = std::numeric_limits<juce::int64>::max();
            const Trailer after = follow(in, audioStart_, total, unbounded, shouldStop);
            if (after.ending == Trailer::Ending::stopped)
            {
                walk_ = Walk::cancelled;
                return;
            }
            honest = after.ending == Trailer::Ending::fileEnd;
        }
        if (honest)
            bytes = wrappedAudioBytes(in, audioSize_, total, shouldStop);
        if (walk_ == Walk::cancelled)
            return;
    }
    juce::int64 end = total;
    if (bytes < 0 && walk_ == Walk::found && sample_ != Sample::none) // a file refused is not searched
    {
        // A length not given runs to the file's end, unless whole chunks run there from where the
        // audio may end: metadata a writer put after the audio, which must not be read as audio.
        end = trailingChunksStart(in, total, shouldStop);
        if (walk_ == Walk::cancelled)
            return;
        end_ = end < total ? (trailerDoubt_ == Doubt::none ? End::beforeChunks : End::beforeListPastChunk)
               : trailerDoubt_ != Doubt::none ? End::fileEndPastChunks
                                              : End::fileEnd;
    }
    else if (bytes >= 0 && end_ == End::beforeStrayBytes)
        end = audioStart_ + bytes;
    const juce::int64 held = std::max<juce::int64>(0, end - audioStart_) / frameBytes_;
    claimedFrames_ = bytes < 0 ? held : bytes / frameBytes_;
    lengthInSamples = std::min(claimedFrames_, held);
}

// A data chunk's size has 32 bits: a writer that put more than 4 GiB of audio in a RIFF file
// leaves the size less whole multiples of 4 GiB, and only the first part was read (10.4 of 51.8
// minutes). Where the size given is not followed by the file's end, by chunks or tags that run
// there, or by a chunk of the list or a tag (whose chain may not close), a whole multiple of 4 GiB
// more is the size when it is followed so; failing that, the largest such size that leaves fewer
// than kNearEnd bytes, which are no chunk and are left out (and told); failing that the size given
// holds, since what follows it is then no audio of this file (gigabytes of it read as audio were
// 8 h of silence after 1 s), and what follows it is left out and told unless it is whole chunks.
juce::int64 PcmFileReader::wrappedAudioBytes(juce::InputStream& in, juce::int64 bytes, juce::int64 total,
                                             const std::function<bool()>& shouldStop)
{
    constexpr juce::int64 kFourGiB = juce::int64(1) << 32;
    if (total - audioStart_ <= kFourGiB || audioStart_ + bytes >= total)
        return bytes;
    juce::int64 budget = juce::int64(4) * kMostTrailingChunks;
    juce::int64 last = -1;
    bool wholeChunksAfter = false; // after the size given
    for (juce::int64 size = bytes; audioStart_ + size <= total; size += kFourGiB)
    {
        const juce::int64 end = audioStart_ + size, next = end + (end & 1);
        if (end == total || next == total)
            return size == bytes ? size : (sizeOverflowed_ = true, size);
        const Trailer after = follow(in, next, total, budget, shouldStop);
        if (after.ending == Trailer::Ending::stopped)
        {
            walk_ = Walk::cancelled;
            return bytes;
        }
        wholeChunksAfter = wholeChunksAfter || (size == bytes && after.ending == Trailer::Ending::fileEnd);
        Doubt doubt = Doubt::none;
        if (judge(after, doubt) == Verdict::metadata || after.listed > 0 || after.tags > 0)
        {
            sizeOverflowed_ = size != bytes;
            return size;
        }
        last = size;
    }
    if (last != bytes && total - (audioStart_ + last) < kNearEnd)
    {
        sizeOverflowed_ = true;
        end_ = End::beforeStrayBytes;
        trailingBytes_ = total - (audioStart_ + last);
        framesBeforeTrailer_ = last / frameBytes_;
        return last;
    }
    // The size given holds, and what follows it, more than 4 GiB that are no chunks, is left out:
    // the user learns of it, since it may be audio whose size wrapped more than once past stray
    // bytes (a recording of 51.8 minutes read as its first 10.4 without a word).
    if (! wholeChunksAfter)
    {
        end_ = End::beforeStrayBytes;
        trailingBytes_ = total - (audioStart_ + bytes);
        framesBeforeTrailer_ = bytes / frameBytes_;
    }
    return bytes;
}

// The search for where an audio of a length not given ends (trailingChunksStart): the file read in
// blocks from the audio's start, each frame-end place tried as the start of what a writer put
// after the audio, and the places that wait for what follows their chunk. It has three parts:
// - what a chain is: which places are worth following at once, which wait (mayBegin, goesOn,
//   withinReach), and the trailer a place leads judged by judge() (judgeAt);
// - where the search ends: the places still waiting, and the look back from metadata too large to
//   wait for (settle);
// - what the user is told of it: tell(), the one place that keeps what is left out or doubted.
class PcmFileReader::Search
{
public:
    Search(PcmFileReader& reader, juce::InputStream& in, juce::int64 total, const std::function<bool()>& shouldStop)
        : reader_(reader),
          in_(in),
          total_(total),
          shouldStop_(shouldStop),
          block_(size_t(kBlock + kReach + 1)),
          mostWaiting_(std::max<juce::int64>(kMostTrailingChunks, total / kBytesPerWaitingChunk)),
          budget_(juce::int64(4) * mostWaiting_),
          bound_(trailerBound(total))
    {
    }

    // Where the audio ends: the file's end, or where metadata begins.
    juce::int64 run();

private:
    static constexpr juce::int64 kBlock = 1 << 16;
    static constexpr juce::int64 kReach = 10; // what a place's test reads past it: an ID3 tag's head

    // A chunk of an id not of the list larger than judge() takes before metadata that breaks is
    // metadata only where its chain runs to the file's end through an id of the list or a tag, so
    // it is followed only once a chunk of the list or a tag is seen to begin after it (after more
    // chunks of other ids, each waited for in turn). Where the next chunk begins lies up to the
    // bound ahead, or further where it is within kMostAfterLargeChunk of the file's end (a chunk of
    // 2 MB or 65 MiB before a LIST was read as audio): it is looked at when the search's reads
    // reach it, so each place is still read once, or at once where the search ends before it. More
    // such chunks than audio holds (65,536 waiting), or chains longer than the budget, are passed
    // over, and from the first place passed over what follows is doubted: it may be metadata.
    struct Waiting
    {
        juce::int64 at, end; // the place, and where the last chunk of its chain seen so far ends
        bool operator>(const Waiting& other) const { return end > other.end; }
    };
    // The earliest place whose trailer is no chance.
    struct Found
    {
        juce::int64 at = -1;
        Trailer trailer;
        Verdict verdict = Verdict::chance;
        Doubt doubt = Doubt::none;
    };
    enum Worth
    {
        none,  // no chain begins or goes on here
        now,   // followed now
        later, // a chunk that waits until what follows it is read
    };

    // Reading.
    void bytesAt(juce::int64 pos, unsigned char* dest, juce::int64 count) const;
    bool readBlock(juce::int64 frame);
    Head head(juce::int64 at) const;

    // What a chain is.
    bool withinReach(juce::int64 at, juce::int64 end) const;
    Worth mayBegin(const unsigned char* b, juce::int64 at) const;
    Worth goesOn(const Waiting& w, juce::int64& end);
    bool judgeAt(juce::int64 at, Found& found);
    bool resolve(Waiting w, Found& found, bool resolveNow);
    void wait(Waiting w);
    void passOver(juce::int64 at);

    // Where the search ends.
    bool resolveReached(Found& found);
    bool lookOffFrame(juce::int64 frame, juce::int64 place);
    bool findLeadBeyondReach(Found& found);
    bool settle(Found& found);
    juce::int64 finish(Found found) { return settle(found) ? tell(found) : total_; }

    // What is told.
    juce::int64 tell(const Found& found);

    PcmFileReader& reader_;
    juce::InputStream& in_;
    const juce::int64 total_;
    const std::function<bool()>& shouldStop_;
    std::vector<unsigned char> block_;
    juce::int64 blockStart_ = 0, blockEnd_ = 0; // the bytes held
    // Chunks waiting at once, and chunks followed from all places: a crafted file of many places
    // whose chains join one long one would take each place the whole chain.
    const juce::int64 mostWaiting_;
    juce::int64 budget_;
    const juce::int64 bound_;
    std::vector<Waiting> waiting_; // a heap, soonest end first
    juce::int64 passedOver_ = -1;  // the first place a bound passed over
    // Metadata of more than kMostAfterLargeChunk that begins on no frame: after a chunk of another
    // id over the bound, which the search did not wait for (a 65 MiB chunk of an odd size before a
    // 17 MiB LIST was read as 8 min of audio without a word).
    Found offFrame_;
    // The first chunk of another id that runs alone to the file's end and is no metadata beyond
    // doubt (loneChunk()): audio's as far as the search goes, kept so that floats it holds far
    // beyond full scale can be told from audio (lengthInSamples is not moved by it).
    Found lone_;
};

// Where the audio of a length not given ends: where metadata a writer put after it begins, beyond
// reasonable doubt, else at the file's end. The audio ends on a frame, so the metadata begins on
// one (after a pad byte where that is odd, or without it where the writer left it out). Audio's
// own bytes read as a chunk by chance (a float's bits as a size of about a billion, 16-bit frames
// as any size, loud 16-bit stereo even as an id of the list now and then), so only places whose
// trailer judge() takes for metadata end the audio; the first doubtful one leaves the audio to
// the file's end, and the user is told.
juce::int64 PcmFileReader::trailingChunksStart(juce::InputStream& in, juce::int64 total,
                                               const std::function<bool()>& shouldStop)
{
    return Search(*this, in, total, shouldStop).run();
}

juce::int64 PcmFileReader::Search::run()
{
    for (juce::int64 frame = reader_.audioStart_;; frame += reader_.frameBytes_)
    {
        // After the pad byte of an odd end, or right there where a writer left the pad out.
        const juce::int64 places[2] = { frame + (frame & 1), (frame & 1) != 0 ? frame : -1 };
        if (places[0] + 8 > total_)
            return finish({}); // what follows the chunks still waiting is in the last block
        if (std::min(frame + 1 + kReach, total_) > blockEnd_)
        {
            if (! readBlock(frame))
                return total_;
            Found found;
            if (! resolveReached(found))
                return total_;
            if (found.at >= 0)
                return finish(found);
        }
        if (! lookOffFrame(frame, places[0]))
            return total_;
        for (const juce::int64 at : places)
        {
            if (at < 0)
                continue;
            const unsigned char* const b = block_.data() + (at - blockStart_);
            const Worth worth = mayBegin(b, at);
            if (worth == later)
                wait({ at, at + 8 + juce::int64(word32(b + 4, reader_.aiff_)) });
            if (worth != now)
                continue;
            Found found;
            if (! judgeAt(at, found))
                return total_;
            if (found.at >= 0)
                return finish(found);
        }
    }
}

// The bytes at a place: from the block where it holds them, else read.
void PcmFileReader::Search::bytesAt(juce::int64 pos, unsigned char* dest, juce::int64 count) const
{
    if (pos >= blockStart_ && pos + count <= blockEnd_)
        std::memcpy(dest, block_.data() + (pos - blockStart_), size_t(count));
    else
        readAt(in_, pos, dest, int(count));
}

// Reads the block from a frame on, zeros after the file's end; false where a stop request
// cancelled the walk (walk_ says so) or the file shrank (the reads of the audio will tell).
bool PcmFileReader::Search::readBlock(juce::int64 frame)
{
    if (shouldStop_ && shouldStop_())
    {
        reader_.walk_ = Walk::cancelled;
        return false;
    }
    const int count = int(std::min(kBlock + kReach + 1, total_ - frame));
    if (! reader_.input->setPosition(frame) || reader_.input->read(block_.data(), count) != count)
        return false;
    std::memset(block_.data() + count, 0, block_.size() - size_t(count));
    blockStart_ = frame;
    blockEnd_ = frame + count;
    return true;
}

PcmFileReader::Head PcmFileReader::Search::head(juce::int64 at) const
{
    return reader_.head(at, total_,
                        [this](juce::int64 pos, unsigned char* dest, juce::int64 count) { bytesAt(pos, dest, count); });
}

// Whether a chunk that ends at `end`, in a chain that begins at `at`, is followed.
bool PcmFileReader::Search::withinReach(juce::int64 at, juce::int64 end) const
{
    return end < total_ && (end - at <= bound_ || total_ - end <= kMostAfterLargeChunk);
}

// Whether the trailer may begin at a place: worth following now, once what follows its chunk is
// read, or not.
PcmFileReader::Search::Worth PcmFileReader::Search::mayBegin(const unsigned char* b, juce::int64 at) const
{
    if (id3v2Length(b) > 0 || (at + 128 == total_ && std::memcmp(b, "TAG", 3) == 0))
        return now;
    if (! isPrintableId(b))
        return none;
    if (isMetadataId(b))
        return now;
    const juce::int64 bytes = 8 + juce::int64(word32(b + 4, reader_.aiff_));
    if (bytes > 8 && (bytes <= kMostLeadingChunkBytes || (bytes <= kMostUnlistedBytes && isWordId(b))))
        return now;
    // A chunk that runs exactly to the file's end (its last pad byte may be missing) is judged;
    // one that ends before it waits for what follows it. A chunk larger than metadata takes
    // through whose head the audio runs on is audio's (a long loud recording holds one that ends
    // near the end for each 20 KB or so); where as many wait as are followed, one more is passed
    // over untested (a crafted file of such chunks at every place would pay the test at each).
    const juce::int64 end = at + bytes;
    const bool toEnd = end == total_ || (end + 1 == total_ && (end & 1) != 0);
    if (bytes <= 8 || (! toEnd && ! withinReach(at, end)))
        return none;
    if (! toEnd && juce::int64(waiting_.size()) >= mostWaiting_)
        return later;
    if (bytes > bound_ && head(at) == Head::runsOn)
        return none;
    return toEnd ? now : later;
}

// How the chain of a chunk waiting goes on after it, as follow() walks it: now where a chunk of
// the list or a tag begins, later where another chunk of another id begins that ends before the
// file does and within reach (where it ends in `end`), else none.
PcmFileReader::Search::Worth PcmFileReader::Search::goesOn(const Waiting& w, juce::int64& end)
{
    unsigned char head[kReach + 1];
    bytesAt(w.end, head, kReach + 1);
    juce::int64 pos = w.end;
    const unsigned char* b = head;
    const auto tagAt = [this](const unsigned char* h, juce::int64 p) {
        return id3v2Length(h) > 0 || (p + 128 == total_ && std::memcmp(h, "TAG", 3) == 0);
    };
    if ((pos & 1) != 0 && ! (head[0] != 0 && ((pos + 8 <= total_ && isPrintableId(head)) || tagAt(head, pos))))
    {
        ++pos; // after the pad byte
        ++b;
    }
    if (pos + 8 > total_)
        return none;
    if (tagAt(b, pos) || isMetadataId(b))
        return now;
    if (! isPrintableId(b))
        return none;
    if (--budget_ < 0)
    {
        passOver(w.at);
        return none;
    }
    end = pos + 8 + juce::int64(word32(b + 4, reader_.aiff_));
    return end > pos + 8 && withinReach(w.at, end) ? later : none;
}

// Judges the trailer at a place into `found` where it is no chance and earlier; false where a
// stop request cancelled the walk.
bool PcmFileReader::Search::judgeAt(juce::int64 at, Found& found)
{
    Found f;
    f.at = at;
    f.trailer = reader_.follow(in_, at, total_, budget_, shouldStop_);
    if (leadMayBeAudio(f.trailer))
    {
        const Head h = head(at);
        f.trailer.headIsAudio = h == Head::runsOn;
        f.trailer.headBreaks = h == Head::breaks;
        // Only where the rest would take the chain for metadata: the body is read at a few places.
        if (f.trailer.headBreaks && f.trailer.leadingWordIds && f.trailer.ending == Trailer::Ending::fileEnd
            && f.trailer.listed + f.trailer.tags > 0)
            f.trailer.bodyIsNoise = reader_.bodyIsNoise(
                at + 8, std::min(total_, at + f.trailer.firstBytes),
                [this](juce::int64 pos, unsigned char* dest, juce::int64 count) { bytesAt(pos, dest, count); });
    }
    if (f.trailer.ending == Trailer::Ending::stopped)
    {
        reader_.walk_ = Walk::cancelled;
        return false;
    }
    if (f.trailer.ending == Trailer::Ending::tooMany && f.trailer.chunks == 0)
        passOver(at); // the budget was spent before this place
    f.verdict = judge(f.trailer, f.doubt);
    if (f.verdict != Verdict::chance && (found.at < 0 || at < found.at))
        found = f;
    if (f.verdict == Verdict::chance && lone_.at < 0 && f.trailer.chunks == 1 && f.trailer.leadingUnlisted == 1
        && f.trailer.ending == Trailer::Ending::fileEnd)
        lone_ = f;
    return true;
}

// A chunk waiting, once what follows it is read: judged, waiting again for the next chunk of its
// chain (`resolveNow`: read and looked at at once), or passed over.
bool PcmFileReader::Search::resolve(Waiting w, Found& found, bool resolveNow)
{
    for (;;)
    {
        juce::int64 end = 0;
        switch (goesOn(w, end))
        {
            case now: return judgeAt(w.at, found);
            case later:
                if (! resolveNow)
                {
                    wait({ w.at, end });
                    return true;
                }
                w.end = end;
                break;
            case none: return true;
        }
    }
}

void PcmFileReader::Search::wait(Waiting w)
{
    if (juce::int64(waiting_.size()) >= mostWaiting_)
        return passOver(w.at);
    waiting_.push_back(w);
    std::push_heap(waiting_.begin(), waiting_.end(), std::greater<>());
}

void PcmFileReader::Search::passOver(juce::int64 at)
{
    if (passedOver_ < 0 || at < passedOver_)
        passedOver_ = at;
}

// The chunks waiting whose next chunk the block just read holds, resolved into `found`; false
// where a stop request cancelled the walk.
bool PcmFileReader::Search::resolveReached(Found& found)
{
    while (! waiting_.empty() && waiting_.front().end + kReach + 1 <= blockEnd_)
    {
        const Waiting w = waiting_.front();
        std::pop_heap(waiting_.begin(), waiting_.end(), std::greater<>());
        waiting_.pop_back();
        if (! resolve(w, found, false))
            return false;
    }
    return true;
}

// Where metadata too large to be waited for may begin on no frame, each byte of a frame after its
// first is tried for a chunk of the list or a tag (into offFrame_); false where a stop request
// cancelled the walk.
bool PcmFileReader::Search::lookOffFrame(juce::int64 frame, juce::int64 place)
{
    if (total_ - frame > bound_ || total_ - frame <= kMostAfterLargeChunk)
        return true;
    for (juce::int64 at = frame + 1; at < frame + reader_.frameBytes_ && total_ - at > kMostAfterLargeChunk; ++at)
    {
        unsigned char b[kReach];
        bytesAt(at, b, kReach);
        if (at != place && ((isPrintableId(b) && isMetadataId(b)) || id3v2Length(b) > 0) && ! judgeAt(at, offFrame_))
            return false;
    }
    return true;
}

// The search ends at `found`, or at a chunk waiting before it whose chain proves no chance.
// Metadata that runs more than kMostAfterLargeChunk to the file's end may follow a chunk of
// another id larger than the bound, which the search did not wait for: the audio before it is
// read once more for a chunk that ends exactly where it begins (trailers that large are rare).
// False where a stop request cancelled the walk.
bool PcmFileReader::Search::findLeadBeyondReach(Found& found)
{
    const juce::int64 end = found.at;
    for (juce::int64 frame = reader_.audioStart_; frame < end; frame += reader_.frameBytes_)
    {
        if ((frame < blockStart_ || std::min(frame + 1 + kReach, total_) > blockEnd_) && ! readBlock(frame))
            return reader_.walk_ != Walk::cancelled;
        for (const juce::int64 at : { frame + (frame & 1), (frame & 1) != 0 ? frame : end })
        {
            const unsigned char* const b = block_.data() + (at - blockStart_);
            if (at >= end || ! isPrintableId(b) || isMetadataId(b))
                continue;
            const juce::int64 chunkEnd = at + 8 + juce::int64(word32(b + 4, reader_.aiff_));
            if ((chunkEnd == end || (chunkEnd + 1 == end && (chunkEnd & 1) != 0)) && ! judgeAt(at, found))
                return false;
            if (found.at == at)
                return true;
        }
    }
    return true;
}

// Where the search ends, once a place's trailer is no chance (`found`) or the file's end is
// reached (none found): the chunks still waiting before it are resolved, and metadata too large
// to wait for is looked back from. False where the search stops without an answer (a stop
// request, or the file shrank): the audio then runs to the file's end.
bool PcmFileReader::Search::settle(Found& found)
{
    for (const Waiting& w : waiting_)
        if ((found.at < 0 || w.at < found.at) && ! resolve(w, found, true))
            return false;
    if (found.at >= 0 && found.verdict == Verdict::metadata && total_ - found.at > kMostAfterLargeChunk
        && ! findLeadBeyondReach(found))
        return false;
    if (offFrame_.at >= 0 && offFrame_.verdict == Verdict::metadata && (found.at < 0 || offFrame_.at < found.at))
    {
        // Only a chunk that ends there, found by the look back, ends the audio.
        Found lead = offFrame_;
        if (! findLeadBeyondReach(lead))
            return false;
        if (lead.at != offFrame_.at)
            found = lead;
    }
    return true;
}

// What the user is told of where the search ended: metadata left out (named, with its bytes), a
// trailer doubted and read as audio (why), or what a bound passed over (it may be metadata).
// Returns where the audio ends.
juce::int64 PcmFileReader::Search::tell(const Found& found)
{
    if (passedOver_ >= 0 && (found.at < 0 || passedOver_ < found.at))
    {
        // What follows the first place passed over is read as audio, and the user is told.
        unsigned char head[10];
        bytesAt(passedOver_, head, 10);
        Trailer passed;
        passed.bytes = total_ - passedOver_;
        passed.ids.add(id3v2Length(head) > 0 ? juce::String("ID3v2 tag")
                                             : juce::String(reinterpret_cast<const char*>(head), 4).trimEnd());
        reader_.keepTrailer(passed, passedOver_);
        reader_.trailerDoubt_ = Doubt::notFollowed;
        return total_;
    }
    if (found.at < 0)
    {
        if (lone_.at >= 0)
        {
            reader_.keepTrailer(lone_.trailer, lone_.at);
            reader_.loneChunk_ = true;
        }
        return total_;
    }
    reader_.keepTrailer(found.trailer, found.at);
    if (found.verdict == Verdict::metadata)
        return found.at;
    reader_.trailerDoubt_ = found.doubt;
    // A chunk whose size may be the audio's own leads to chunks of the list that run to the file's
    // end: they are metadata whichever it is, and the audio ends where they begin. The chunk is
    // read as audio, and told.
    if (found.doubt == Doubt::sizeMayBeAudio && found.trailer.listedAt > found.at)
    {
        reader_.listedBytes_ = total_ - found.trailer.listedAt;
        return found.trailer.listedAt;
    }
    return total_;
}

void PcmFileReader::keepTrailer(const Trailer& trailer, juce::int64 at)
{
    trailingIds_ = trailer.ids;
    trailingBytes_ = trailer.bytes;
    framesBeforeTrailer_ = (at - audioStart_) / frameBytes_;
}

double PcmFileReader::sampleAt(const unsigned char* b) const
{
    const auto word = [this, b](int bytes) {
        juce::uint64 w = 0;
        for (int i = 0; i < bytes; ++i)
            w |= juce::uint64(b[bigEndian_ ? bytes - 1 - i : i]) << (8 * i);
        return w;
    };
    const auto signedOf = [](juce::uint64 w, int bits) {
        return double(juce::int64(w << (64 - bits)) >> (64 - bits)) / double(juce::int64(1) << (bits - 1));
    };
    switch (sample_)
    {
        case Sample::int8: return signedOf(word(1), 8);
        case Sample::uint8: return (double(b[0]) - 128.0) / 128.0;
        case Sample::int16: return signedOf(word(2), 16);
        case Sample::int24: return signedOf(word(3), 24);
        case Sample::int32: return signedOf(word(4), 32);
        case Sample::float32:
        {
            const auto w = juce::uint32(word(4));
            float f = 0.0f;
            std::memcpy(&f, &w, 4);
            return double(f);
        }
        case Sample::float64:
        {
            const juce::uint64 w = word(8);
            double d = 0.0;
            std::memcpy(&d, &w, 8);
            return d;
        }
        case Sample::none: break;
    }
    return 0.0;
}

// Audio at the sample rates recorded runs smoothly: its second differences hold far less than its
// power (a sine of 5 kHz at 44.1 kHz a quarter of it, white noise six times it). A chunk's head
// and bytes do not continue it (a printable id, a size, then other data). So a place is audio's
// own where the audio before it runs smoothly and the frames from it on, the head's among them,
// run on as smoothly, through the place too. The channels are taken together (up to eight): one
// rough channel makes the frames rough. Audio as rough as noise before it leaves it open. A break
// after smooth audio is what a chunk's head makes, but loud audio breaks so too now and then (a
// drum's hit, a clipped edge): alone it proves nothing.
PcmFileReader::Head
PcmFileReader::head(juce::int64 at, juce::int64 total,
                    const std::function<void(juce::int64, unsigned char*, juce::int64)>& bytesAt) const
{
    constexpr int kBefore = 32;
    constexpr double kSmooth = 1.0;             // the most second-difference power, to signal power, before
    constexpr double kRunsOn = 16.0;            // the most second-difference power after, to that before
    constexpr double kBreakSmooth = 1.0 / 16.0; // the most before, to signal power, where a break tells
    constexpr double kBreaks = 256.0;           // the least second-difference power after, to that before, of a break
    if (frameBytes_ <= 0 || frameBytes_ > 64 || sample_ == Sample::none)
        return Head::open;
    const int after = 8 + int((8 + frameBytes_ - 1) / frameBytes_); // the head's frames and 8 more
    const juce::int64 frame = at - (at - audioStart_) % frameBytes_;
    const juce::int64 from = frame - kBefore * frameBytes_;
    if (from < audioStart_ || frame + after * frameBytes_ > total)
        return Head::open;
    ++headTests_;
    unsigned char bytes[(kBefore + 24) * 64];
    bytesAt(from, bytes, (kBefore + after) * frameBytes_);
    const int channels = std::min(int(numChannels), 8);
    const juce::int64 sampleBytes = frameBytes_ / juce::int64(numChannels);
    double power = 0.0, powerAfter = 0.0, before = 0.0, runOn = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double x[kBefore + 24];
        for (int n = 0; n < kBefore + after; ++n)
            x[n] = sampleAt(bytes + n * frameBytes_ + c * sampleBytes);
        for (int n = 0; n < kBefore + after; ++n)
            (n < kBefore ? power : powerAfter) += x[n] * x[n];
        for (int n = 2; n < kBefore + after; ++n)
        {
            const double e = x[n] - 2.0 * x[n - 1] + x[n - 2];
            (n < kBefore ? before : runOn) += e * e;
        }
    }
    power /= kBefore;
    powerAfter /= after;
    before /= kBefore - 2;
    runOn /= after;
    // Smooth before and after (a step into silence, as a chunk of zeros makes, is not), and no
    // rougher across the place than before it. Comparisons that a number that is none (a float's
    // bytes) fails.
    if (! (power > 0.0 && before <= kSmooth * power)) // digital silence breaks into a drum's hit as into a head
        return Head::open;
    if (runOn <= kSmooth * powerAfter && runOn <= kRunsOn * before)
        return Head::runsOn;
    // A break is told only where the audio is far smoother than a loud mix (a tone, a held note)
    // and the step far rougher than any it makes: loud noise, drums and clipped edges break so
    // now and then (taking any step out of audio as smooth as a 5 kHz tone, 16-bit pink noise was
    // cut by more than 64 MiB at 2,475 of 104.9 million lengths). A flat run (a clipped stretch, a
    // square wave's level) has no roughness to weigh a step against: 8-bit square chords were cut
    // at 56,262 lengths.
    return before > 0.0 && before <= kBreakSmooth * power && runOn > kBreaks * before ? Head::breaks : Head::open;
}

bool PcmFileReader::bodyIsNoise(juce::int64 from, juce::int64 to,
                                const std::function<void(juce::int64, unsigned char*, juce::int64)>& bytesAt) const
{
    constexpr int kStretches = 8;
    constexpr int kFrames = 32;
    constexpr double kRough = 3.0;       // the least second-difference power to signal power (white noise's is 6)
    constexpr double kLoud = 1.0 / 16.0; // the least signal power, full scale's 1 (uniform random bytes' a third)
    if (frameBytes_ <= 0 || frameBytes_ > 64 || sample_ == Sample::none || audioStart_ < 0)
        return false;
    // Frames on the audio's grid, wholly inside the body.
    const juce::int64 first = from + (frameBytes_ - (from - audioStart_) % frameBytes_) % frameBytes_;
    const juce::int64 frames = (to - first) / frameBytes_;
    if (frames < juce::int64(kStretches) * kFrames)
        return false;
    const int channels = std::min(int(numChannels), 8);
    const juce::int64 sampleBytes = frameBytes_ / juce::int64(numChannels);
    unsigned char bytes[kFrames * 64];
    for (int k = 0; k < kStretches; ++k)
    {
        // From the first frames to the last, at gaps that grow (the squares' steps): audio that
        // repeats, a loop or a bar played by a machine, meets evenly spread stretches at one place
        // of its period each time (one length of 8-bit drums in 210 million was cut so).
        const juce::int64 start =
            first + (frames - kFrames) * (k * k) / ((kStretches - 1) * (kStretches - 1)) * frameBytes_;
        bytesAt(start, bytes, kFrames * frameBytes_);
        double power = 0.0, rough = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double x[kFrames];
            for (int n = 0; n < kFrames; ++n)
            {
                x[n] = sampleAt(bytes + n * frameBytes_ + c * sampleBytes);
                power += x[n] * x[n];
            }
            for (int n = 2; n < kFrames; ++n)
            {
                const double e = x[n] - 2.0 * x[n - 1] + x[n - 2];
                rough += e * e;
            }
        }
        power /= kFrames * channels;
        rough /= (kFrames - 2) * channels;
        // Comparisons that a number that is none (a float's bytes) fails.
        if (! (power >= kLoud && rough >= kRough * power))
            return false;
    }
    return true;
}

PcmFileReader::Trailer PcmFileReader::follow(juce::InputStream& in, juce::int64 at, juce::int64 total,
                                             juce::int64& budget, const std::function<bool()>& shouldStop) const
{
    // A budget without bound follows every chunk (whether a data size of 0 is honest).
    const bool capped = budget < std::numeric_limits<juce::int64>::max();
    using Ending = Trailer::Ending;
    Trailer t;
    t.total = total;
    t.bytes = total - at;
    const auto name = [&t](const juce::String& id) {
        if (t.ids.size() < 4)
            t.ids.add(id);
        else if (t.ids.size() == 4)
            t.ids.add("...");
    };
    // Whether a chunk or a tag may begin at a place.
    const auto begins = [&](juce::int64 pos) {
        unsigned char head[10];
        readAt(in, pos, head, 10);
        return (pos + 8 <= total && isPrintableId(head)) || id3v2Length(head) > 0
               || (pos + 128 == total && std::memcmp(head, "TAG", 3) == 0);
    };
    juce::int64 pos = at;
    for (;;)
    {
        if (pos == total)
        {
            t.ending = Ending::fileEnd;
            return t;
        }
        if ((capped && t.chunks == kMostTrailingChunks) || --budget < 0)
        {
            t.ending = Ending::tooMany;
            return t;
        }
        if ((t.chunks + 1) % kChunksPerStopCheck == 0 && shouldStop && shouldStop())
        {
            t.ending = Ending::stopped;
            return t;
        }
        unsigned char head[10];
        readAt(in, pos, head, 10);
        const bool tagLike = std::memcmp(head, "ID3", 3) == 0 || std::memcmp(head, "TAG", 3) == 0;
        juce::int64 length = 0; // the element's bytes as it claims them
        bool tag = false, listed = false;
        if (const juce::int64 id3 = id3v2Length(head); id3 > 0)
        {
            tag = true;
            length = id3;
            name("ID3v2 tag");
        }
        else if (pos + 128 == total && std::memcmp(head, "TAG", 3) == 0)
        {
            unsigned char v1[128];
            readAt(in, pos, v1, 128);
            tag = isId3v1(v1);
            length = 128;
            if (tag)
                name("ID3v1 tag");
        }
        if (! tag && (pos + 8 > total || ! isPrintableId(head)))
        {
            t.ending = Ending::notChunk;
            t.brokenLeft = total - pos;
            t.brokeAtTag = tagLike && t.chunks > 0;
            return t;
        }
        if (! tag)
        {
            listed = isMetadataId(head);
            length = 8 + juce::int64(word32(head + 4, aiff_));
            name(juce::String(reinterpret_cast<const char*>(head), 4).trimEnd());
        }
        if (t.chunks == 0)
            t.firstBytes = length;
        if ((tag || listed) && t.listedAt < 0)
            t.listedAt = pos;
        ++t.chunks;
        t.listed += listed ? 1 : 0;
        t.tags += tag ? 1 : 0;
        if (! tag && ! listed && t.listed == 0 && t.tags == 0)
        {
            ++t.leadingUnlisted;
            t.leadingBytes += length;
            t.leadingWordIds = t.leadingWordIds && isWordId(head);
            t.leadingEmpty = t.leadingEmpty || length == 8;
        }
        const juce::int64 end = pos + length;
        if (end > total)
        {
            t.ending = Ending::pastEnd;
            t.brokenLeft = total - pos;
            t.overrun = end - total;
            t.brokeAtTag = tag && t.chunks > 1;
            return t;
        }
        // The next element begins after the pad byte of an odd end, a zero, or right there where
        // the writer left the pad out; the last one's pad may be missing.
        pos = end;
        if ((end & 1) != 0 && end != total)
        {
            unsigned char pad = 0;
            readAt(in, end, &pad, 1);
            if (pad != 0 && begins(end))
                t.padsLeftOut = true;
            else
                pos = end + 1;
        }
    }
}

bool PcmFileReader::leadMayBeAudio(const Trailer& t)
{
    return t.chunks > 0 && t.leadingUnlisted > 0
           && (t.firstBytes > trailerBound(t.total) || (t.leadingBytes > kMostUnlistedBytes && ! t.leadingWordIds));
}

PcmFileReader::Verdict PcmFileReader::judge(const Trailer& t, Doubt& doubt)
{
    using Ending = Trailer::Ending;
    doubt = Doubt::none;
    const auto doubtful = [&doubt](Doubt why) {
        doubt = why;
        return Verdict::doubtful;
    };
    if (t.ending == Ending::stopped || t.chunks == 0)
        return Verdict::chance;
    const juce::int64 bound = trailerBound(t.total);
    // A chain of the list that breaks after two of its chunks, at a tag, or near the file's end is
    // metadata gone wrong (a copy that stopped inside it); a tag that does not close is a chance
    // "ID3" in audio.
    const bool nearEnd = t.ending == Ending::notChunk
                             ? t.brokenLeft <= kNearEnd
                             : t.overrun <= kNearEnd || (t.chunks > 1 && t.brokenLeft <= kNearEnd);
    const bool brokenList = (t.ending == Ending::notChunk || t.ending == Ending::pastEnd) && t.listed > 0
                            && (t.listed + t.tags >= 2 || t.brokeAtTag || nearEnd);
    // A chain that runs exactly to the file's end through an id of the list or a tag: audio's bytes
    // hit such an end only where a size read from them lands exactly on it.
    const bool endsThroughList = t.ending == Ending::fileEnd && t.listed + t.tags > 0;
    // Chunks of other ids whose size is no proof: a long loud recording holds hundreds of millions
    // of frame ends, and at some of them 8 bytes of audio read as a printable id and a size that
    // lands exactly where the metadata after the audio begins, or on the file's end (a 56-minute
    // recording was cut after 2 minutes, a recording of 1 h 40 min refused as holding 19 ms, a
    // drums recording of 29 min 44 s cut at 23 min 40 s by an id "J/Q%" no writer uses). Where the
    // audio runs on through the head, the head is audio's. Where it runs smoothly up to the head
    // and the head breaks it, a word id is a writer's chunk (a 65 MiB `XYZW` after a tone was read
    // as 4 min of random bytes, 24 dB off). Anywhere else the audio may be rough there (noise, a
    // drum's hit, a clipped edge break it as a head does), so a chain through the list is doubted:
    // the list is left out, the chunks read as audio, and the user told. A chunk alone to the end
    // is audio's, as clean recordings end so now and then. No size read from the audio then cuts it
    // by more than metadata takes, nor at an id no writer uses beyond kMostUnlistedBytes.
    if (leadMayBeAudio(t))
    {
        if (t.headIsAudio)
            return Verdict::chance;
        if (endsThroughList)
            return t.leadingWordIds && t.headBreaks && t.bodyIsNoise ? Verdict::metadata
                                                                     : doubtful(Doubt::sizeMayBeAudio);
        return brokenList ? doubtful(Doubt::notWholeChunks) : Verdict::chance;
    }
    // A chain led by a chunk of the list (or a tag) larger than metadata takes is metadata where
    // it is more than one that runs exactly to the end through the list (a LIST of 100 MiB, then a
    // chunk); the chunk alone, or before a list that breaks as metadata gone wrong (a copy that
    // stopped inside it), is doubted.
    if (t.firstBytes > bound)
    {
        if (t.ending == Ending::fileEnd)
            return t.chunks > 1 ? Verdict::metadata : doubtful(Doubt::tooLarge);
        return brokenList && t.chunks > 1 ? doubtful(Doubt::notWholeChunks) : Verdict::chance;
    }
    // Audio reads as chunks of ids not of the list now and then: before metadata that breaks only
    // small ones are taken, or larger ones whose ids read as words, and never an empty one (a float
    // frame of a silent channel reads as one, and frame after frame such chunks lead to the
    // metadata after them). Larger ones are taken where the chain runs exactly to the file's end
    // through an id of the list or a tag (a 1,025-byte chunk before a LIST was read as audio, and
    // the file's metadata with it where the LIST began on no frame; a vendor's chunk of text after
    // loud 24-bit audio too, whose text runs on as smoothly as the audio), and doubted where the
    // list after them breaks as metadata gone wrong does (a float file was refused as a failed
    // render). Alone they are no metadata beyond doubt.
    if (t.leadingUnlisted > 0)
    {
        const bool overBounds =
            t.leadingBytes > kMostUnlistedBytes || (t.leadingBytes > kMostLeadingChunkBytes && ! t.leadingWordIds);
        if (t.leadingEmpty || (overBounds && ! endsThroughList && ! brokenList))
            return Verdict::chance;
        if (t.listed == 0 && t.tags == 0)
            return t.ending == Ending::fileEnd && t.bytes <= bound ? doubtful(Doubt::otherIds) : Verdict::chance;
    }
    if (endsThroughList && t.chunks > 1)
        return Verdict::metadata;
    switch (t.ending)
    {
        case Ending::fileEnd: return t.bytes > bound ? doubtful(Doubt::tooLarge) : Verdict::metadata;
        case Ending::tooMany: return doubtful(Doubt::tooManyChunks);
        case Ending::notChunk:
        case Ending::pastEnd: return brokenList ? doubtful(Doubt::notWholeChunks) : Verdict::chance;
        case Ending::stopped: break;
    }
    return Verdict::chance;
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
