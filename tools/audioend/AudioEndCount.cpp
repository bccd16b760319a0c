// Counts, over every length of a long loud stream (LoudMusicStream: any of its kinds, 8, 16, 24 or
// 32-bit or float stereo, its data size marked unknown), or of a recording's own frames, where the
// rule that finds the metadata after an audio of unknown length would end the audio early or tell
// of a doubt. A frame end whose 8 bytes read as a printable id and a size that lands exactly where
// the audio ends makes, with a LIST after the audio (or a bext or a JUNK, then a LIST, as recorders
// write them), a chain that runs to the file's end through the list: the length it lands on is cut
// where the rule takes it, doubted where it doubts it. With nothing after the audio, a lone chunk
// runs to the end: told where the rule doubts it. Five rules: chunks up to the bound only (the
// rule that stops at 64 MiB), sizes of any size (the rule before the head test), the head test
// sparing any chunk of more than 1 KiB through whose head the audio runs on and taking the rest,
// the rule before this one (a chunk of a word id over the bound after which smooth audio breaks
// taken whatever its body), and the reader's own (such a chunk taken only where its body reads as
// loud noise throughout). Also how many lengths each cut by more than the bound, or at an id that
// is no word, how the head test answered the chunks over the bound, and the chunks over the bound
// that wait at once at the full length.
//
//   orv_audio_end_count 8|16|24|32|float <from MiB> <to MiB> [kind|all [seed [shown]]]
//   orv_audio_end_count file 16|24 <wav> <from MiB> <to MiB>
//   orv_audio_end_count readfile 16|24 <wav> <from MiB> <to MiB> <lengths>
//   orv_audio_end_count read 8|16|24|32|float <kind> <frames> list|clean
//
//   orv_audio_end_count crafted <MiB>
//
// The second form counts a WAV file's own stereo frames (a recording decoded to 16 or 24-bit) as
// the first counts a stream, and the third reads files of them end to end at a few lengths; the
// fourth reads one such stream end to end with the reader (a 34-byte
// LIST after its audio, or nothing) and prints where its audio ends and what the user is told of
// it; the fifth reads a crafted file in which every place within reach waits, as rough as noise
// (CraftedChunksStream), and prints the processor time it took.
//
// Kinds: music, rock, drums, pink, white, square, clipped, offset, quiet. `shown` lengths that the
// rule before this one cut by a chunk over the bound are listed (with their places and sizes, and
// what the reader's rule does there): lengths to build files at.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <functional>
#include <vector>

#include "analysis/juce/PcmFileReader.h"
#include "common/CraftedChunksStream.h"
#include "common/LoudMusicStream.h"

using orv::PcmFileReader;
using orvtest::LoudKind;
using orvtest::LoudMusicStream;

namespace
{
bool printable(const unsigned char* b)
{
    for (int i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7e)
            return false;
    return true;
}

juce::int64 distinct(std::vector<juce::int64>& v)
{
    std::sort(v.begin(), v.end());
    return juce::int64(std::unique(v.begin(), v.end()) - v.begin());
}

enum Rule
{
    upToBound,  // chunks up to the bound only
    anySize,    // sizes decide, whatever the chunk's size
    headBefore, // any chunk of more than 1 KiB through whose head the audio runs on is chance, the rest as sizes decide
    previous,   // the rule before this one: PcmFileReader::judge, taking any body after a head that breaks
    reader,     // PcmFileReader::judge
    rules
};

PcmFileReader::Verdict verdictOf(Rule rule, PcmFileReader::Trailer t, PcmFileReader::Head head,
                                 const std::function<bool()>& bodyIsNoise)
{
    const bool runsOn = head == PcmFileReader::Head::runsOn;
    using Verdict = PcmFileReader::Verdict;
    PcmFileReader::Doubt doubt;
    const juce::int64 bound = std::min(PcmFileReader::kMostTrailerBytes, t.total / 4 * 3);
    const bool chainThroughList = t.ending == PcmFileReader::Trailer::Ending::fileEnd && t.chunks > 1 && t.listed > 0;
    const bool overBound = t.firstBytes > bound && t.leadingUnlisted > 0;
    switch (rule)
    {
        case upToBound:
            if (t.firstBytes > bound)
                return Verdict::chance;
            break;
        case anySize:
            if (overBound)
                return chainThroughList ? Verdict::metadata : Verdict::chance;
            break;
        case headBefore:
            if (t.firstBytes > PcmFileReader::kMostLeadingChunkBytes && runsOn)
                return Verdict::chance;
            if (overBound)
                return chainThroughList ? Verdict::metadata : t.chunks == 1 ? Verdict::doubtful : Verdict::chance;
            break;
        case previous:
        case reader:
            t.headIsAudio = PcmFileReader::leadMayBeAudio(t) && runsOn;
            t.headBreaks = PcmFileReader::leadMayBeAudio(t) && head == PcmFileReader::Head::breaks;
            // The rule before this one took a word id's chunk whose head breaks smooth audio
            // whatever its body.
            t.bodyIsNoise = rule == previous || (t.headBreaks && t.leadingWordIds && chainThroughList && bodyIsNoise());
            break;
        case rules: break;
    }
    // Rules before the reader's own took a chunk of an id that is no word within the bound.
    if (rule < previous && t.leadingUnlisted > 0 && ! t.leadingWordIds && t.firstBytes <= bound
        && t.leadingBytes > PcmFileReader::kMostUnlistedBytes)
        return chainThroughList ? Verdict::metadata : Verdict::chance;
    return PcmFileReader::judge(t, doubt);
}

struct Counts
{
    std::vector<juce::int64> cut[rules], doubted[rules];
    std::vector<juce::int64> cutOverBound[rules], cutAtNoWord[rules];
};

LoudMusicStream::Coding codingOf(const juce::String& name)
{
    using C = LoudMusicStream::Coding;
    return name == "8"    ? C::uint8
           : name == "16" ? C::int16
           : name == "24" ? C::int24
           : name == "32" ? C::int32
                          : C::float32;
}

const char* const kKindNames[] = { "music", "rock", "drums", "pink", "white", "square", "clipped", "offset", "quiet" };

// Where the frames come from: a stream made up (LoudMusicStream) or a recording's own.
struct Frames
{
    std::function<void(juce::int64, unsigned char*)> encode;               // frame n's bytes
    std::function<void(juce::int64, unsigned char*, juce::int64)> bytesAt; // the file's bytes from a place
    juce::String name;
};

int count(LoudMusicStream::Coding coding, const char* codingName, const Frames& source, juce::int64 fromMiB,
          juce::int64 toMiB, juce::uint64 seed, int shown)
{
    const juce::int64 fb = LoudMusicStream::frameBytesOf(coding);
    const juce::int64 fromFrames = (fromMiB << 20) / fb;
    const juce::int64 toFrames = (toMiB << 20) / fb;
    const juce::int64 start = LoudMusicStream::kHeaderBytes;

    // A reader of the same format whose data size is given: it searches nothing, and answers the
    // head test from the stream's bytes.
    juce::MemoryBlock head;
    {
        LoudMusicStream small(coding, 64, {}, seed);
        head.setSize(size_t(start + 64 * fb));
        small.setPosition(0);
        small.read(head.getData(), int(head.getSize()));
        const juce::uint32 dataBytes = juce::uint32(64 * fb);
        std::memcpy(static_cast<char*>(head.getData()) + 40, &dataBytes, 4);
    }
    PcmFileReader pcm(new juce::MemoryInputStream(head, false), false, {});
    if (pcm.walk() != PcmFileReader::Walk::found || pcm.audioStart() != start)
    {
        std::fprintf(stderr, "the reader does not take the stream's format\n");
        return 1;
    }
    const auto& bytesAt = source.bytesAt;

    // After the audio: a LIST, a bext then a LIST, a JUNK then a LIST (as recorders write them), or
    // nothing.
    struct Layout
    {
        const char* name;
        juce::int64 bytes; // of the chunks after the audio
        int chunks;        // of them
    };
    static constexpr Layout kLayouts[] = {
        { "LIST", 34, 1 }, { "bext + LIST", 610 + 34, 2 }, { "JUNK + LIST", 36 + 34, 2 }, { "nothing", 0, 0 }
    };
    Counts byLayout[4];
    Counts &list = byLayout[0], &clean = byLayout[3];
    juce::int64 heads[3] = {}; // of the chunks over the bound, with a LIST after: open, runs on, breaks
    const juce::int64 fullTotal = start + toFrames * fb;
    const juce::int64 fullBound = std::min(PcmFileReader::kMostTrailerBytes, fullTotal / 4 * 3);
    juce::int64 waitingAny = 0, waitingNow = 0;
    // The frames in a ring, for the 8 bytes from each frame end.
    constexpr int kRing = 8;
    unsigned char frames[kRing][8];
    const int span = int((8 + fb - 1) / fb);
    for (int k = 0; k < span; ++k)
        source.encode(k, frames[k]);
    for (juce::int64 f = 0; f < toFrames; ++f)
    {
        source.encode(f + span, frames[(f + span) % kRing]);
        unsigned char b[24];
        for (int k = 0; k <= span; ++k)
            std::memcpy(b + k * fb, frames[(f + k) % kRing], size_t(fb));
        if (! printable(b))
            continue;
        const juce::int64 at = start + f * fb;
        const juce::uint32 size = juce::ByteOrder::littleEndianInt(b + 4);
        const juce::int64 end = at + 8 + juce::int64(size);
        const juce::int64 firstBytes = 8 + juce::int64(size);
        // The clean recording at full length: chunks over the bound that wait for what follows.
        if (firstBytes > fullBound && end < fullTotal && fullTotal - end <= PcmFileReader::kMostAfterLargeChunk)
        {
            ++waitingAny;
            waitingNow += pcm.head(at, fullTotal, bytesAt) == PcmFileReader::Head::runsOn ? 0 : 1;
        }
        for (const juce::int64 audioEnd : { end, (end & 1) != 0 ? end + 1 : juce::int64(-1) })
        {
            if (audioEnd < 0 || (audioEnd - start) % fb != 0)
                continue;
            const juce::int64 length = (audioEnd - start) / fb;
            if (length < fromFrames || length > toFrames)
                continue;
            const bool listed = false; // audio's 8 bytes as an id of the list: too rare to count
            // The head test reads no further than the head's frames, whatever follows the audio.
            const PcmFileReader::Head h = firstBytes > PcmFileReader::kMostLeadingChunkBytes
                                              ? pcm.head(at, audioEnd + 34, bytesAt)
                                              : PcmFileReader::Head::open;
            for (int layout = 0; layout < 4; ++layout)
            {
                PcmFileReader::Trailer t;
                t.total = audioEnd + kLayouts[layout].bytes;
                t.bytes = t.total - at;
                t.firstBytes = firstBytes;
                t.chunks = 1 + kLayouts[layout].chunks;
                t.listed = kLayouts[layout].chunks;
                t.leadingUnlisted = listed ? 0 : 1;
                t.leadingBytes = firstBytes;
                {
                    int letters = 0;
                    while (letters < 4 && std::isalnum(b[letters]) != 0)
                        ++letters;
                    int spaces = 0;
                    while (letters + spaces < 4 && b[letters + spaces] == ' ')
                        ++spaces;
                    t.leadingWordIds = letters > 0 && letters + spaces == 4;
                }
                t.leadingEmpty = firstBytes == 8;
                if (layout == 0 && t.firstBytes > PcmFileReader::trailerBound(t.total))
                    ++heads[int(h)];
                Counts& counts = byLayout[layout];
                const juce::int64 bodyFrom = at + 8, bodyTo = audioEnd;
                const auto bodyIsNoise = [&] { return pcm.bodyIsNoise(bodyFrom, bodyTo, bytesAt); };
                for (int r = 0; r < rules; ++r)
                {
                    const PcmFileReader::Verdict v = verdictOf(Rule(r), t, h, bodyIsNoise);
                    if (v == PcmFileReader::Verdict::metadata)
                    {
                        counts.cut[r].push_back(length);
                        if (firstBytes > PcmFileReader::trailerBound(t.total))
                            counts.cutOverBound[r].push_back(length);
                        if (! t.leadingWordIds)
                            counts.cutAtNoWord[r].push_back(length);
                    }
                    else if (v == PcmFileReader::Verdict::doubtful)
                        counts.doubted[r].push_back(length);
                    if (r == previous && layout == 0 && v == PcmFileReader::Verdict::metadata && shown > 0
                        && firstBytes > PcmFileReader::trailerBound(t.total))
                    {
                        --shown;
                        std::printf("  %s %s by the rule before: %lld frames, at frame %lld, a chunk of %lld bytes "
                                    "(%.4s); the reader's rule: %s\n",
                                    "LIST after,", "cut", (long long) length, (long long) f, (long long) firstBytes,
                                    reinterpret_cast<const char*>(b), [](PcmFileReader::Verdict w) {
                                        return w == PcmFileReader::Verdict::chance     ? "audio"
                                               : w == PcmFileReader::Verdict::metadata ? "cut"
                                                                                       : "told";
                                    }(verdictOf(reader, t, h, bodyIsNoise)));
                    }
                }
            }
        }
    }
    const juce::int64 lengths = toFrames - fromFrames + 1;
    const auto rate = [lengths](std::vector<juce::int64>& v) { return 100.0 * double(distinct(v)) / double(lengths); };
    std::printf("%-6s %-15s lengths %lld-%lld frames (%lld), seed %llu\n", codingName, source.name.toRawUTF8(),
                (long long) fromFrames, (long long) toFrames, (long long) lengths, (unsigned long long) seed);
    std::printf("  LIST after, cut %%: up to the bound %.5f, any size %.5f, head before %.5f, previous %.5f, reader "
                "%.5f; doubted %%: previous %.5f, reader %.5f\n",
                rate(list.cut[upToBound]), rate(list.cut[anySize]), rate(list.cut[headBefore]),
                rate(list.cut[previous]), rate(list.cut[reader]), rate(list.doubted[previous]),
                rate(list.doubted[reader]));
    std::printf("  LIST after, lengths cut by more than the bound: previous %lld, reader %lld; cut at an id that is no "
                "word: previous %lld, reader %lld\n",
                (long long) distinct(list.cutOverBound[previous]), (long long) distinct(list.cutOverBound[reader]),
                (long long) distinct(list.cutAtNoWord[previous]), (long long) distinct(list.cutAtNoWord[reader]));
    for (int layout = 1; layout < 3; ++layout)
        std::printf("  %s after, cut %%: previous %.5f, reader %.5f; doubted %%: previous %.5f, reader %.5f; cut by "
                    "more than the bound: previous %lld, reader %lld; at an id that is no word: previous %lld, reader "
                    "%lld\n",
                    kLayouts[layout].name, rate(byLayout[layout].cut[previous]), rate(byLayout[layout].cut[reader]),
                    rate(byLayout[layout].doubted[previous]), rate(byLayout[layout].doubted[reader]),
                    (long long) distinct(byLayout[layout].cutOverBound[previous]),
                    (long long) distinct(byLayout[layout].cutOverBound[reader]),
                    (long long) distinct(byLayout[layout].cutAtNoWord[previous]),
                    (long long) distinct(byLayout[layout].cutAtNoWord[reader]));
    std::printf("  nothing after, told %%: up to the bound %.5f, any size %.5f, head before %.5f, previous %.5f, "
                "reader %.5f; cut %%: reader %.5f\n",
                rate(clean.doubted[upToBound]), rate(clean.doubted[anySize]), rate(clean.doubted[headBefore]),
                rate(clean.doubted[previous]), rate(clean.doubted[reader]), rate(clean.cut[reader]));
    std::printf("  chunks over the bound: the audio runs on through %lld heads, breaks at %lld, open at %lld; waiting "
                "at full length %lld of %lld\n",
                (long long) heads[1], (long long) heads[2], (long long) heads[0], (long long) waitingNow,
                (long long) waitingAny);
    std::fflush(stdout);
    return 0;
}

int readCrafted(juce::int64 mib)
{
    const std::clock_t started = std::clock();
    PcmFileReader pcm(new orvtest::CraftedChunksStream(mib << 20), false, {});
    std::printf("crafted %lld MiB: %.1f s of CPU, %lld frames, end %d, doubt %d, %lld head tests\n", (long long) mib,
                double(std::clock() - started) / CLOCKS_PER_SEC, (long long) pcm.lengthInSamples, int(pcm.audioEnd()),
                int(pcm.trailerDoubt()), (long long) pcm.headTests());
    return 0;
}

int readOne(LoudMusicStream::Coding coding, LoudKind kind, juce::int64 frames, bool list)
{
    juce::MemoryBlock after;
    if (list)
    {
        after.setSize(34, true);
        after.copyFrom("LIST", 0, 4);
        const juce::uint32 size = 26;
        after.copyFrom(&size, 4, 4);
        after.copyFrom("INFOISFT", 8, 8);
    }
    const std::clock_t started = std::clock();
    PcmFileReader pcm(new LoudMusicStream(coding, frames, after, 1, kind), false, {});
    std::printf("%s, %lld frames%s: %lld frames read (%.1f s of CPU); end %d, doubt %d, from frame %lld: %s\n",
                orvtest::nameOf(kind), (long long) frames, list ? ", then a LIST" : "", (long long) pcm.lengthInSamples,
                double(std::clock() - started) / CLOCKS_PER_SEC, int(pcm.audioEnd()), int(pcm.trailerDoubt()),
                (long long) pcm.framesBeforeTrailer(), pcm.trailingIds().joinIntoString(", ").toRawUTF8());
    return 0;
}

// A WAV file of a recording decoded to 16 or 24-bit stereo PCM whose data chunk lies within its
// first 256 bytes and runs to its end (as sox writes it), mapped.
struct Recording
{
    Recording(const juce::File& wav, juce::int64 frameBytes) : mapped(wav, juce::MemoryMappedFile::readOnly)
    {
        const auto* bytes = static_cast<const unsigned char*>(mapped.getData());
        const size_t head = std::min<size_t>(256, mapped.getSize());
        size_t at = 12;
        while (bytes != nullptr && at + 8 < head && std::memcmp(bytes + at, "data", 4) != 0)
            at += 8 + juce::ByteOrder::littleEndianInt(bytes + at + 4);
        if (bytes == nullptr || at + 8 >= head)
        {
            std::fprintf(stderr, "no data chunk in %s\n", wav.getFullPathName().toRawUTF8());
            return;
        }
        data = bytes + at + 8;
        frames = juce::int64(mapped.getSize() - at - 8) / frameBytes;
    }
    juce::MemoryMappedFile mapped;
    const unsigned char* data = nullptr; // the first frame's bytes
    juce::int64 frames = 0;
};

// A recording's own frames counted as the streams are, at every length it holds.
int countFile(const char* codingName, const juce::File& wav, juce::int64 fromMiB, juce::int64 toMiB)
{
    const LoudMusicStream::Coding coding = codingOf(codingName);
    const juce::int64 fb = LoudMusicStream::frameBytesOf(coding);
    const Recording recording(wav, fb);
    if (recording.data == nullptr)
        return 1;
    const unsigned char* const data = recording.data;
    const juce::int64 frames = recording.frames;
    const juce::int64 start = LoudMusicStream::kHeaderBytes;
    toMiB = std::min(toMiB, ((frames - 16) * fb) >> 20);
    const Frames source{ [=](juce::int64 n, unsigned char* dest) {
                            if (n < frames)
                                std::memcpy(dest, data + n * fb, size_t(fb));
                            else
                                std::memset(dest, 0, size_t(fb));
                        },
                         [=](juce::int64 pos, unsigned char* dest, juce::int64 n) {
                             for (juce::int64 i = 0; i < n; ++i)
                             {
                                 const juce::int64 inAudio = pos + i - start;
                                 dest[i] = inAudio >= 0 && inAudio < frames * fb ? data[inAudio] : 0;
                             }
                         },
                         wav.getFileNameWithoutExtension() };
    return count(coding, codingName, source, fromMiB, toMiB, 1, 0);
}

// A WAV of a recording's first `frames` frames, its data size marked unknown, then `after`.
class RecordingStream : public juce::InputStream
{
public:
    RecordingStream(const juce::MemoryBlock& header, const unsigned char* data, juce::int64 audioBytes,
                    const juce::MemoryBlock& after)
        : header_(header), data_(data), audioBytes_(audioBytes), after_(after)
    {
    }
    juce::int64 getTotalLength() override
    {
        return juce::int64(header_.getSize()) + audioBytes_ + juce::int64(after_.getSize());
    }
    bool isExhausted() override { return position_ >= getTotalLength(); }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override
    {
        position_ = juce::jlimit<juce::int64>(0, getTotalLength(), position);
        return true;
    }
    int read(void* dest, int bytes) override
    {
        const int n = int(std::min<juce::int64>(std::max(bytes, 0), getTotalLength() - position_));
        auto* out = static_cast<unsigned char*>(dest);
        const auto head = juce::int64(header_.getSize());
        for (int i = 0; i < n;)
        {
            const juce::int64 at = position_ + i;
            const unsigned char* from = nullptr;
            juce::int64 left = 0;
            if (at < head)
                from = static_cast<const unsigned char*>(header_.getData()) + at, left = head - at;
            else if (at < head + audioBytes_)
                from = data_ + (at - head), left = head + audioBytes_ - at;
            else
                from = static_cast<const unsigned char*>(after_.getData()) + (at - head - audioBytes_),
                left = getTotalLength() - at;
            const int count = int(std::min<juce::int64>(left, n - i));
            std::memcpy(out + i, from, size_t(count));
            i += count;
        }
        position_ += n;
        return n;
    }

private:
    const juce::MemoryBlock& header_;
    const unsigned char* data_;
    const juce::int64 audioBytes_;
    const juce::MemoryBlock& after_;
    juce::int64 position_ = 0;
};

// Reads files of a recording's own frames end to end with the reader, at `lengths` lengths spread
// from one size to the other, each with a LIST after its audio, a bext then a LIST, and a JUNK then
// a LIST, and prints how many ended where their audio ends.
int readFile(const char* codingName, const juce::File& wav, juce::int64 fromMiB, juce::int64 toMiB, int lengths)
{
    const LoudMusicStream::Coding coding = codingOf(codingName);
    const juce::int64 fb = LoudMusicStream::frameBytesOf(coding);
    const Recording recording(wav, fb);
    if (recording.data == nullptr)
        return 1;
    const juce::int64 frames = recording.frames;
    juce::MemoryBlock header(LoudMusicStream::kHeaderBytes);
    {
        LoudMusicStream small(coding, 1);
        small.read(header.getData(), int(header.getSize()));
    }
    const auto chunk = [](const char* id, const juce::String& text) {
        juce::MemoryOutputStream out;
        out.write(id, 4);
        const auto size = juce::uint32(text.getNumBytesAsUTF8());
        out.writeInt(int(size));
        out.write(text.toRawUTF8(), size);
        if ((size & 1) != 0)
            out.writeByte(0);
        return out.getMemoryBlock();
    };
    juce::MemoryBlock list;
    list.append("LIST\x1a\0\0\0INFOISFT\x0e\0\0\0Lavf60.16.100\0", 34);
    juce::MemoryBlock bext =
        chunk("bext", juce::String::repeatedString("Field recorder, take 12 ", 25).substring(0, 602));
    bext.append(list.getData(), list.getSize());
    juce::MemoryBlock junk = chunk("JUNK", juce::String::repeatedString(" ", 28));
    junk.append(list.getData(), list.getSize());
    const std::pair<const char*, const juce::MemoryBlock*> layouts[] = { { "LIST", &list },
                                                                         { "bext + LIST", &bext },
                                                                         { "JUNK + LIST", &junk } };
    for (const auto& [name, after] : layouts)
    {
        int exact = 0, told = 0, other = 0;
        double cpu = 0.0;
        for (int i = 0; i < lengths; ++i)
        {
            const juce::int64 from = (fromMiB << 20) / fb, to = std::min((toMiB << 20) / fb, frames);
            const juce::int64 length = from + (to - from) * i / std::max(1, lengths - 1) - 37 * i;
            const std::clock_t started = std::clock();
            PcmFileReader pcm(new RecordingStream(header, recording.data, length * fb, *after), false, {});
            cpu += double(std::clock() - started) / CLOCKS_PER_SEC;
            if (pcm.lengthInSamples == length && pcm.audioEnd() == PcmFileReader::End::beforeChunks)
                ++exact;
            else if (pcm.trailerDoubt() != PcmFileReader::Doubt::none)
                ++told;
            else
                ++other;
            if (pcm.lengthInSamples != length || pcm.audioEnd() != PcmFileReader::End::beforeChunks)
                std::printf("  %s, %lld frames: %lld read, end %d, doubt %d, from frame %lld: %s\n", name,
                            (long long) length, (long long) pcm.lengthInSamples, int(pcm.audioEnd()),
                            int(pcm.trailerDoubt()), (long long) pcm.framesBeforeTrailer(),
                            pcm.trailingIds().joinIntoString(", ").toRawUTF8());
        }
        std::printf("%s, %s after, %d lengths from %lld to %lld MiB: %d end where the audio does, %d told, %d "
                    "otherwise; %.1f s of CPU\n",
                    wav.getFileName().toRawUTF8(), name, lengths, (long long) fromMiB, (long long) toMiB, exact, told,
                    other, cpu);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && juce::String(argv[1]) == "readfile")
        return readFile(argv[2], juce::File(argv[3]), std::atoll(argv[4]), std::atoll(argv[5]), std::atoi(argv[6]));
    if (argc == 6 && juce::String(argv[1]) == "file")
        return countFile(argv[2], juce::File(argv[3]), std::atoll(argv[4]), std::atoll(argv[5]));
    if (argc == 3 && juce::String(argv[1]) == "crafted")
        return readCrafted(std::atoll(argv[2]));
    if (argc == 6 && juce::String(argv[1]) == "read")
    {
        for (int k = 0; k < 9; ++k)
            if (juce::String(argv[3]) == kKindNames[k])
                return readOne(codingOf(argv[2]), LoudKind(k), std::atoll(argv[4]), juce::String(argv[5]) == "list");
        return 2;
    }
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s 8|16|24|32|float <from MiB> <to MiB> [kind|all [seed [shown]]]\n", argv[0]);
        return 2;
    }
    const juce::String kindName(argc > 4 ? argv[4] : "music");
    const juce::uint64 seed = argc > 5 ? juce::uint64(std::atoll(argv[5])) : 1;
    const int shown = argc > 6 ? std::atoi(argv[6]) : 0;
    for (int k = 0; k < 9; ++k)
        if (kindName == "all" || kindName == kKindNames[k])
        {
            const LoudMusicStream::Coding coding = codingOf(argv[1]);
            const juce::int64 toFrames =
                (juce::int64(std::atoll(argv[3])) << 20) / LoudMusicStream::frameBytesOf(coding);
            LoudMusicStream music(coding, toFrames + 16, {}, seed, LoudKind(k));
            const Frames source{ [&music](juce::int64 n, unsigned char* dest) { music.encode(n, dest); },
                                 [&music](juce::int64 pos, unsigned char* dest, juce::int64 n) {
                                     music.setPosition(pos);
                                     music.read(dest, int(n));
                                 },
                                 orvtest::nameOf(LoudKind(k)) };
            if (const int rc = count(coding, argv[1], source, std::atoll(argv[2]), std::atoll(argv[3]), seed, shown);
                rc != 0)
                return rc;
        }
    return 0;
}
