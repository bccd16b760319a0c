#pragma once

// WAV (RIFF, RF64) and AIFF (AIFF, AIFF-C) files, read by the product itself. The framework's
// readers of these formats parse every metadata chunk they meet and take its size on trust (a
// 744-byte WAV whose `smpl` chunk claimed 16 MB held its caller for a minute and took more than a
// gigabyte), and a copy of their header walk put in front of them to hide those chunks let one
// through wherever the two walks differed: a size read signed by one and unsigned by the other,
// a walk that stopped where the other went on. So the framework's readers never see these files.
// One walk here finds the format chunk and the audio chunk, checking every size against the file,
// and the audio is decoded from the bytes the file holds; no metadata is read at all.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace orv
{
class PcmFileReader : public juce::AudioFormatReader
{
public:
    enum class Walk
    {
        notThisFormat, // no RIFF/RF64 WAVE or FORM AIFF/AIFC header, or no format chunk before the audio
        cancelled,     // shouldStop said so
        unknownCoding, // a coding other than PCM and float (compressed, Ogg Vorbis inside...)
        twoFormats,    // a second format chunk before the audio that declares another format
        found,         // the format chunk, and the audio chunk if holdsAudioChunk
    };

    // Where the audio ends.
    enum class End
    {
        header,       // where the header says (the frames it claims, or fewer where the file stops)
        fileEnd,      // the header gives no length: at the file's end
        beforeChunks, // the header gives no length: where whole chunks or tags of metadata begin that run to the file's end
        // The header gives no length: at the file's end, though what looks like metadata begins after
        // framesBeforeTrailer() frames, which is not taken for it (trailerDoubt() says why).
        fileEndPastChunks,
        // The header gives no length: where chunks of the list or tags begin that run to the file's
        // end (listedBytes() of them), led by a chunk from framesBeforeTrailer() frames on that is
        // not taken for metadata and was read as audio (trailerDoubt() says why).
        beforeListPastChunk,
        // The header's size, less whole multiples of 4 GiB where sizeOverflowed(), ends the audio
        // before trailingBytes() bytes that are no chunks: they are left out. Without
        // sizeOverflowed(), the size given holds and more than 4 GiB follow it.
        beforeStrayBytes,
    };

    // Why what looks like metadata after an audio of unknown length was not taken for it.
    enum class Doubt
    {
        none,
        notWholeChunks, // its chunks do not run exactly to the file's end (stray bytes, a size off)
        tooManyChunks,  // more than kMostTrailingChunks
        tooLarge,       // more than kMostTrailerBytes, or three quarters of the file
        otherIds,       // chunks that run to the file's end, but none of an id metadata is written under
        // Chunks that may lead to metadata were more than the search follows (kMostTrailingChunks
        // waiting at once, or its budget of chunks spent): from the first one passed over, what
        // follows may be metadata.
        notFollowed,
        // A chain that runs to the file's end through the list, led by chunks of other ids whose
        // size may still be the audio's own (leadMayBeAudio()), through whose head the audio does
        // not run on as before it.
        sizeMayBeAudio,
    };

    // What is taken for metadata after an audio of unknown length: at most this many bytes, in at
    // most this many chunks. Chunks of ids not of the list before it take at most
    // kMostLeadingChunkBytes, or kMostUnlistedBytes where each id reads as a word, unless the chain
    // runs exactly to the file's end through an id of the list or a tag.
    static constexpr juce::int64 kMostTrailerBytes = juce::int64(64) << 20;
    static constexpr int kMostTrailingChunks = 1 << 16;
    static constexpr juce::int64 kMostLeadingChunkBytes = 1024;
    static constexpr juce::int64 kMostUnlistedBytes = juce::int64(256) << 10;
    // A chain that breaks this close to the file's end (a size a little off, stray bytes) is
    // doubted, not passed over.
    static constexpr juce::int64 kNearEnd = 1 << 16;
    // A chunk of another id larger than metadata takes is followed where it ends at most this far
    // from the file's end: what may follow it there is metadata that runs to the end (tags with
    // pictures take megabytes). Loud audio reads as such chunks now and then; the closer to the
    // end they must end, the fewer of them wait.
    static constexpr juce::int64 kMostAfterLargeChunk = juce::int64(16) << 20;
    // Chunks waiting at once, and chunks followed, may also reach one for each so many bytes of
    // the file: a long loud recording holds a chunk over the bound that ends near the end for each
    // 20 KB or so, which a bound on crafted files must not pass over.
    static constexpr juce::int64 kBytesPerWaitingChunk = 8192;

    // What follows a place after the audio, read as the chunks and tags a writer puts there: each
    // chunk after the last one's pad byte (or without it, where the writer left it out), an ID3
    // tag of version 2 by its own size, one of version 1 as the file's last 128 bytes.
    struct Trailer
    {
        enum class Ending
        {
            fileEnd,  // they run exactly to the file's end (the last pad byte may be missing)
            notChunk, // bytes that are no chunk nor tag (an id not printable, too few for a head)
            pastEnd,  // a chunk or tag that claims more than the file holds
            tooMany,  // more chunks than are followed
            stopped,  // shouldStop said so
        };
        Ending ending = Ending::fileEnd;
        juce::int64 total = 0;      // the file's bytes
        juce::int64 bytes = 0;      // from the place to the file's end
        juce::int64 firstBytes = 0; // the first chunk's or tag's, as it claims them, its head included
        int chunks = 0;             // chunks and tags followed, the one that ran past the end too
        int listed = 0;             // chunks of an id metadata is written under
        int tags = 0;
        int leadingUnlisted = 0;      // chunks of other ids before the first listed one or tag
        juce::int64 leadingBytes = 0; // their bytes
        bool leadingWordIds = true;   // each of their ids reads as a word (letters or digits, then spaces)
        bool leadingEmpty = false;    // one of them is empty
        bool padsLeftOut = false;     // the chunks follow one another only where pad bytes were left out
        bool brokeAtTag = false;      // after a chunk, what broke the chain begins as an ID3 tag does
        juce::int64 brokenLeft = 0;   // notChunk, pastEnd: from where the chain broke to the file's end
        juce::int64 overrun = 0;      // pastEnd: the bytes claimed past the file's end
        juce::StringArray ids;        // the first four chunks' ids and tags' names, "..." after them
        juce::int64 listedAt = -1;    // where the first chunk of the list or tag begins
        // What head() says of the first chunk's head (asked only where leadMayBeAudio()): the
        // audio before the place runs on through it as smoothly as it runs before it, or runs
        // smoothly up to it and the head breaks it.
        bool headIsAudio = false;
        bool headBreaks = false;
        // What bodyIsNoise() says of the first chunk's body (asked only where its head breaks
        // smooth audio, its id is a word and the chain runs to the file's end through the list):
        // it reads as loud noise from its start to its end, as random bytes do.
        bool bodyIsNoise = false;
    };
    // Whether the chunks of other ids that lead a trailer may be 8 bytes of the audio whose size
    // lands where a chain of the list begins: the first one larger than metadata takes, or more
    // than kMostUnlistedBytes of them where an id is no word (audio's bytes read as such an id far
    // more often than as a word). judge() then asks what the audio does through the first one's
    // head; never for a chunk of the list, whose size is metadata's (text read as 24-bit samples
    // runs smoothly for its power).
    static bool leadMayBeAudio(const Trailer& trailer);
    // The most bytes metadata takes in a file of `total` bytes: kMostTrailerBytes and three
    // quarters of the file.
    static juce::int64 trailerBound(juce::int64 total) { return std::min(kMostTrailerBytes, total / 4 * 3); }

    enum class Verdict
    {
        chance,   // audio's own bytes: the search for where the audio ends goes on
        metadata, // the audio ends where it begins
        doubtful, // read as audio to the file's end, and the user is told why it was not taken for metadata
    };
    // The one rule that decides what a place's trailer is, and why it is doubtful.
    static Verdict judge(const Trailer& trailer, Doubt& doubt);

    // Walks the file's chunks (`aiff`: an AIFF file, else a WAV file); shouldStop is asked now
    // and then. Takes the stream.
    PcmFileReader(juce::InputStream* in, bool aiff, const std::function<bool()>& shouldStop);

    Walk walk() const { return walk_; }
    bool holdsAudioChunk() const { return audioStart_ >= 0; }
    // Whether the samples are a layout decoded here: PCM of 8, 16, 24 or 32 bits, or float of 32
    // or 64 bits as its coding names it. The reader's fields give the file's own declaration.
    bool decodes() const { return sample_ != Sample::none; }
    // Whether the first two channels are the front left and right: false for an extensible WAV
    // whose speaker mask names no such pair (a mask without either, none given for more than two
    // channels, ambisonic B-format), whose channels hold some other layout.
    bool firstTwoAreFrontPair() const { return firstTwoAreFrontPair_; }
    // The frames the header gives. A writer streaming to a pipe puts out the header before the
    // audio and cannot go back to it: it leaves marks for "unknown" (0 or 0xFFFFFFFF, sizes just
    // under 2 GiB), and then the audio runs to the file's end, or to where metadata written after
    // the audio begins (whole chunks that run exactly to its end; see trailingChunksStart), and
    // this is what it holds.
    juce::int64 claimedFrames() const { return claimedFrames_; }
    End audioEnd() const { return end_; }
    // A WAV file of more than 4 GiB of audio, whose 32-bit data size could not hold it: the size
    // found is the one given plus whole multiples of 4 GiB when that ends the audio exactly at the
    // file's end, at whole chunks or where a chunk of metadata begins (audioEnd() is then
    // header); else the size given holds.
    bool sizeOverflowed() const { return sizeOverflowed_; }
    // End::beforeChunks, End::fileEndPastChunks and End::beforeStrayBytes: the bytes from where the
    // metadata (or what is left out) begins to the file's end, the frames before it, and the ids of
    // the first four chunks or tags there ("..." after them for more).
    juce::int64 trailingBytes() const { return trailingBytes_; }
    // End::beforeListPastChunk: the bytes from the first chunk of the list or tag to the file's end.
    juce::int64 listedBytes() const { return listedBytes_; }
    // End::fileEnd: a chunk of another id that is no metadata beyond doubt (larger than metadata
    // takes, or than kMostLeadingChunkBytes) runs alone to the file's end from
    // framesBeforeTrailer() frames on (the trailer's accessors give it); over the bound, only one
    // through whose head the audio does not run on is looked at. Read as audio, without a word:
    // clean recordings end so now and then. Only floats that read far beyond full scale there
    // tell it from audio.
    bool loneChunk() const { return loneChunk_; }
    juce::int64 framesBeforeTrailer() const { return framesBeforeTrailer_; }
    Doubt trailerDoubt() const { return trailerDoubt_; }
    const juce::StringArray& trailingIds() const { return trailingIds_; }

    // What the audio does through the frames from a place on, a chunk head's bytes among them (the
    // search asks it of a chunk whose size may be the audio's own; a tool that measures the rule
    // over long streams too). `bytesAt` gives the file's bytes from a place.
    enum class Head
    {
        open,   // the audio before is as rough as noise, or there are too few frames to tell
        runsOn, // the frames from the place continue the audio before it as smoothly as it runs there
        breaks, // the audio runs smoothly up to the place, and the frames from it do not continue it
    };
    Head head(juce::int64 at, juce::int64 total,
              const std::function<void(juce::int64, unsigned char*, juce::int64)>& bytesAt) const;
    // Whether the bytes from `from` to `to` (a chunk's body) read as samples are loud and as rough
    // as white noise at each of a few stretches spread over them, from the first to the last: what
    // random bytes (a vendor's compressed or enciphered data) make, and audio after a hit does not
    // keep up for long.
    bool bodyIsNoise(juce::int64 from, juce::int64 to,
                     const std::function<void(juce::int64, unsigned char*, juce::int64)>& bytesAt) const;
    // How many places the head test weighed: a crafted file must not make the search pay it at
    // every place.
    juce::int64 headTests() const { return headTests_; }
    juce::int64 audioStart() const { return audioStart_; }

    // The frames the file holds (lengthInSamples, at most the claimed ones). A read that finds
    // fewer bytes than the walk saw (the file shrank under the analysis) fails.
    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int count) override;

private:
    enum class Sample
    {
        none,
        int8,
        uint8,
        int16,
        int24,
        int32,
        float32,
        float64
    };

    // The search for where an audio of a length not given ends (trailingChunksStart).
    class Search;

    void walkChunks(juce::InputStream& in, const std::function<bool()>& shouldStop);
    void readFormat(juce::InputStream& in, juce::int64 at, juce::uint32 size);
    void measure(juce::InputStream& in, juce::int64 total, const std::function<bool()>& shouldStop);
    juce::int64 trailingChunksStart(juce::InputStream& in, juce::int64 total, const std::function<bool()>& shouldStop);
    // The trailer from `at` on; each chunk followed takes one of `budget` (at most
    // kMostTrailingChunks unless it is unbounded, the largest int64).
    Trailer follow(juce::InputStream& in, juce::int64 at, juce::int64 total, juce::int64& budget,
                   const std::function<bool()>& shouldStop) const;
    // Where a data size that wrapped past 4 GiB ends the audio, or -1 to keep the size given.
    juce::int64 wrappedAudioBytes(juce::InputStream& in, juce::int64 bytes, juce::int64 total,
                                  const std::function<bool()>& shouldStop);
    void keepTrailer(const Trailer& trailer, juce::int64 at);
    double sampleAt(const unsigned char* b) const;
    template <class Endian> void decode(const char* bytes, int frames, int* const* dest, int numDest, int offset) const;

    const bool aiff_;
    bool rf64_ = false, aifc_ = false, bigEndian_ = false;
    bool firstTwoAreFrontPair_ = true;
    Walk walk_ = Walk::notThisFormat;
    Sample sample_ = Sample::none;
    juce::int64 frameBytes_ = 0;
    juce::int64 audioStart_ = -1;
    // As the header gives them: the audio chunk's size (an SSND's with its offset and block
    // size), the ds64 chunk's data size of an RF64 file, the COMM chunk's frames.
    juce::uint32 audioSize_ = 0, ssndOffset_ = 0, commFrames_ = 0;
    juce::uint64 ds64Size_ = 0;
    juce::int64 claimedFrames_ = 0;
    End end_ = End::header;
    bool sizeOverflowed_ = false, loneChunk_ = false;
    mutable juce::int64 headTests_ = 0;
    juce::int64 trailingBytes_ = 0, framesBeforeTrailer_ = 0, listedBytes_ = 0;
    Doubt trailerDoubt_ = Doubt::none;
    juce::StringArray trailingIds_;
    std::vector<char> bytes_;
};
} // namespace orv
