// Counts, over every length of a long loud music-like stream (LoudMusicStream: 16-bit, 24-bit or
// float stereo, its data size marked unknown), where the rule that finds the metadata after an
// audio of unknown length would end the audio early. A frame end whose 8 bytes read as a
// printable id and a size that lands exactly where the audio ends makes, with a LIST after the
// audio, a chain that runs to the file's end through the list: the length it lands on is cut
// where the rule takes it, and with nothing after the audio, a lone chunk to the end is told
// where the rule doubts it. Three rules: chunks up to the bound only (the older rule), any size
// (the rule of chains through the list alone), and the reader's own (the head checked for audio
// running on through it). Also the chunks over the bound that wait at once at the full length.
//
//   orv_audio_end_count 16|24|float <from MiB> <to MiB> [seed [shown]]
//
// `shown` lengths cut by chunks of any size are listed (with their places and sizes): lengths to
// build files at.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/juce/PcmFileReader.h"
#include "common/LoudMusicStream.h"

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
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s 16|24|float <from MiB> <to MiB> [seed]\n", argv[0]);
        return 2;
    }
    const juce::String codingName(argv[1]);
    const auto coding = codingName == "16"   ? LoudMusicStream::Coding::int16
                        : codingName == "24" ? LoudMusicStream::Coding::int24
                                             : LoudMusicStream::Coding::float32;
    const juce::int64 fb = LoudMusicStream::frameBytesOf(coding);
    const juce::int64 fromFrames = (juce::int64(std::atoll(argv[2])) << 20) / fb;
    const juce::int64 toFrames = (juce::int64(std::atoll(argv[3])) << 20) / fb;
    const juce::uint64 seed = argc > 4 ? juce::uint64(std::atoll(argv[4])) : 1;
    int shown = argc > 5 ? std::atoi(argv[5]) : 0;
    const juce::int64 start = LoudMusicStream::kHeaderBytes;

    LoudMusicStream music(coding, toFrames + 8, {}, seed);
    // A reader of the same format whose data size is given: it searches nothing, and answers
    // whether a head is audio's from the stream's bytes.
    juce::MemoryBlock head;
    {
        LoudMusicStream small(coding, 64, {}, seed);
        head.setSize(size_t(start + 64 * fb));
        small.setPosition(0);
        small.read(head.getData(), int(head.getSize()));
        const juce::uint32 dataBytes = juce::uint32(64 * fb);
        std::memcpy(static_cast<char*>(head.getData()) + 40, &dataBytes, 4);
    }
    orv::PcmFileReader reader(new juce::MemoryInputStream(head, false), false, {});
    if (reader.walk() != orv::PcmFileReader::Walk::found || reader.audioStart() != start)
    {
        std::fprintf(stderr, "the reader does not take the stream's format\n");
        return 1;
    }
    const auto bytesAt = [&music](juce::int64 pos, unsigned char* dest, juce::int64 count) {
        music.setPosition(pos);
        music.read(dest, int(count));
    };

    std::vector<juce::int64> cutOld, cutAny, cutNow, toldNow;
    const juce::int64 fullTotal = start + toFrames * fb;
    const juce::int64 fullBound = std::min(orv::PcmFileReader::kMostTrailerBytes, fullTotal / 4 * 3);
    juce::int64 waitingOld = 0, waitingNow = 0;
    // The frames in a ring of three, for the 8 bytes from each frame end.
    unsigned char frames[3][8];
    music.encode(0, frames[0]);
    music.encode(1, frames[1]);
    for (juce::int64 f = 0; f < toFrames; ++f)
    {
        music.encode(f + 2, frames[(f + 2) % 3]);
        unsigned char b[24];
        for (int k = 0; k < 3; ++k)
            std::memcpy(b + k * fb, frames[(f + k) % 3], size_t(fb));
        if (! printable(b))
            continue;
        const juce::int64 at = start + f * fb;
        const juce::uint32 size = juce::ByteOrder::littleEndianInt(b + 4);
        const juce::int64 end = at + 8 + juce::int64(size);
        const juce::int64 firstBytes = 8 + juce::int64(size);
        // The clean recording at full length: chunks over the bound that wait for what follows.
        if (firstBytes > fullBound && end < fullTotal && fullTotal - end <= orv::PcmFileReader::kMostAfterLargeChunk)
        {
            ++waitingOld;
            waitingNow += reader.headIsAudio(at, fullTotal, bytesAt) ? 0 : 1;
        }
        for (const juce::int64 audioEnd : { end, (end & 1) != 0 ? end + 1 : juce::int64(-1) })
        {
            if (audioEnd < 0 || (audioEnd - start) % fb != 0)
                continue;
            const juce::int64 length = (audioEnd - start) / fb;
            if (length < fromFrames || length > toFrames)
                continue;
            // With a 34-byte LIST after the audio, and with nothing after it.
            const juce::int64 total = audioEnd + 34;
            const juce::int64 bound = std::min(orv::PcmFileReader::kMostTrailerBytes, total / 4 * 3);
            if (firstBytes <= bound)
                cutOld.push_back(length);
            cutAny.push_back(length);
            if (shown > 0)
            {
                --shown;
                std::printf("  cut by any size: %lld frames, at frame %lld, a chunk of %lld bytes\n",
                            (long long) length, (long long) f, (long long) firstBytes);
            }
            orv::PcmFileReader::Trailer t;
            t.total = total;
            t.bytes = total - at;
            t.firstBytes = firstBytes;
            t.chunks = 2;
            t.listed = 1;
            t.leadingUnlisted = 1;
            t.leadingBytes = firstBytes;
            t.leadingWordIds = false;
            t.headIsAudio = reader.headIsAudio(at, total, bytesAt);
            orv::PcmFileReader::Doubt doubt;
            if (orv::PcmFileReader::judge(t, doubt) == orv::PcmFileReader::Verdict::metadata)
                cutNow.push_back(length);
            const juce::int64 cleanBound = std::min(orv::PcmFileReader::kMostTrailerBytes, audioEnd / 4 * 3);
            if (firstBytes > cleanBound && ! reader.headIsAudio(at, audioEnd, bytesAt))
                toldNow.push_back(length);
        }
    }
    const juce::int64 lengths = toFrames - fromFrames + 1;
    const auto rate = [lengths](juce::int64 n) { return 100.0 * double(n) / double(lengths); };
    const juce::int64 o = distinct(cutOld), a = distinct(cutAny), n = distinct(cutNow), t = distinct(toldNow);
    std::printf("%s-bit/float stream, seed %llu, lengths %lld to %lld frames (%lld lengths)\n", argv[1],
                (unsigned long long) seed, (long long) fromFrames, (long long) toFrames, (long long) lengths);
    std::printf("  a LIST after: cut by chunks up to the bound %lld (%.5f %%), by any size %lld (%.5f %%), "
                "by the reader's rule %lld (%.5f %%)\n",
                (long long) o, rate(o), (long long) a, rate(a), (long long) n, rate(n));
    std::printf("  nothing after: told of a lone chunk by the reader's rule %lld (%.5f %%)\n", (long long) t, rate(t));
    std::printf("  at the full length, chunks over the bound waiting at once: %lld without the head's check, %lld "
                "with it (the reader holds at most %lld)\n",
                (long long) waitingOld, (long long) waitingNow,
                (long long) std::max<juce::int64>(orv::PcmFileReader::kMostTrailingChunks,
                                                  fullTotal / orv::PcmFileReader::kBytesPerWaitingChunk));
    return 0;
}
