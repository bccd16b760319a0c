// Decodes a generated set of PCM files (WAV, RF64, AIFF; 8 to 64 bits, float; 1, 2 and 6
// channels; stated and unknown sizes; loud and quiet audio; what writers put after the audio, at
// and around the search's bounds, and crafted files that reach its limits) with PcmFileReader and
// prints one line for each: what the walk found, where the audio ends, what the user is told of
// what follows it (the analysis's notices are made of these alone), and a hash of every decoded
// sample. The lines of a build before a change of the reader and of one after it, compared, tell
// whether the change moved any result (10,263 files; `large` takes minutes, sparse files of up to
// 82 MiB that are never written).
//
//   orv_pcm_oracle [small|large|crafted|loud|all] > lines.txt

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/juce/PcmFileReader.h"
#include "common/LoudMusicStream.h"

namespace
{
// A file of `total` bytes made of parts at their places, zeros between them.
class SparseStream : public juce::InputStream
{
public:
    // A run of bytes placed at offset `at`. The parts handed to SparseStream must be sorted by
    // `at` and must not overlap, because read finds its first part by binary search. run and
    // placeTrailer push them in increasing order.
    struct Part
    {
        juce::int64 at;
        juce::MemoryBlock bytes;
    };
    // `total` may reach past the last part. Every byte that no part covers reads as zero, so a
    // file claiming tens of MiB needs only its headers and a few sample bytes in memory.
    SparseStream(juce::int64 total, std::vector<Part> parts) : total_(total), parts_(std::move(parts)) {}
    juce::int64 getTotalLength() override { return total_; }
    bool isExhausted() override { return pos_ >= total_; }
    juce::int64 getPosition() override { return pos_; }
    // Seeks are clamped into [0, total] and always report success. A seek past the end lands at
    // the end, and later reads return 0.
    bool setPosition(juce::int64 p) override
    {
        pos_ = juce::jlimit<juce::int64>(0, total_, p);
        return true;
    }
    int read(void* dest, int count) override
    {
        // Clamps count to zero or more and to the bytes left. Example: total 100, pos_ 90, count
        // 32 gives n = 10.
        const int n = int(std::min<juce::int64>(std::max(count, 0), total_ - pos_));
        auto* out = static_cast<char*>(dest);
        // Zero first, so gaps between parts, and the tails of bodies that placeTrailer stores only
        // in part, read as zeros.
        std::memset(out, 0, size_t(n));
        // The parts are in the order of their places: the first that ends after pos_ on.
        auto first = std::partition_point(parts_.begin(), parts_.end(), [this](const Part& part) {
            // True exactly for the parts that end at or before pos_, which form a prefix only
            // while the parts are sorted and disjoint.
            return part.at + juce::int64(part.bytes.getSize()) <= pos_;
        });
        // Stops at the first part that starts at or after the end of the requested range.
        for (auto it = first; it != parts_.end() && it->at < pos_ + n; ++it)
        {
            const Part& part = *it;
            // The overlap of this part with [pos_, pos_ + n). Example: a part at 50 of 20 bytes,
            // with pos_ 60 and n 30, gives from 60 and to 70. Its bytes 10 to 19 are copied to
            // out[0..9].
            const juce::int64 from = std::max(pos_, part.at);
            const juce::int64 to = std::min(pos_ + n, part.at + juce::int64(part.bytes.getSize()));
            if (from < to)
                std::memcpy(out + (from - pos_), static_cast<const char*>(part.bytes.getData()) + (from - part.at),
                            size_t(to - from));
        }
        // The position moves by the full n, whether the bytes came from parts or from the zero
        // fill.
        pos_ += n;
        return n;
    }

private:
    juce::int64 total_, pos_ = 0;
    std::vector<Part> parts_;
};

// AIFF writes big-endian with FORM/COMM/SSND. RF64 adds a ds64 chunk after the WAVE id.
enum class Container
{
    wav,
    rf64,
    aiff
};
// How the header's size fields are written: `stated` writes the real values; `zero` and `ff` write
// the mark chosen in run (0 or 0xffffffff) wherever a size is unknown.
enum class Size
{
    stated,
    zero,
    ff
};
enum class Audio
{
    loudMusic,
    loudNoise,
    quiet
};
// Bits per sample, with `floating` selecting IEEE float samples. `name` appears only in the
// printed line.
struct Coding
{
    int bits;
    bool floating;
    const char* name;
};

// Writes the low `bytes` bytes of v. Example: v = 0x1234 with 2 bytes gives 12 34 when be is set
// and 34 12 when it is not.
void put(juce::MemoryOutputStream& out, juce::uint64 v, int bytes, bool be)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte(char((v >> (8 * (be ? bytes - 1 - i : i))) & 0xff));
}

// Shared generator state. audioBytes reseeds it and placeTrailer keeps drawing from it, so a
// file's trailer bytes continue the sequence left by its audio. Each file is therefore the same in
// every run.
juce::uint64 rngState = 1;
// Xorshift step with shifts 13, 7 and 17. It returns bits 11 to 42 of the state as a 32-bit value.
juce::uint32 nextRandom()
{
    rngState ^= rngState << 13;
    rngState ^= rngState >> 7;
    rngState ^= rngState << 17;
    return juce::uint32(rngState >> 11);
}

// The audio bytes: `frames` of `channels`, coded as the container holds them.
juce::MemoryBlock audioBytes(Container c, const Coding& coding, int channels, juce::int64 frames, Audio audio,
                             juce::uint64 seed)
{
    // AIFF holds samples big-endian; WAV and RF64 hold them little-endian.
    const bool be = c == Container::aiff;
    juce::MemoryOutputStream out;
    // Reseeded per file from the caller's seed, so file N's samples do not depend on which files
    // were generated before it.
    rngState = seed * 2654435761u + 7;
    for (juce::int64 n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
        {
            double v = 0.0;
            const double t = double(n) / 44100.0;
            switch (audio)
            {
                case Audio::loudMusic:
                    v = 0.5 * std::sin(2 * 3.14159265358979 * (110.0 + 30 * ch) * t)
                        + 0.3 * std::sin(2 * 3.14159265358979 * (440.0 + 7 * ch) * t)
                        + 0.15 * std::sin(2 * 3.14159265358979 * 1870.0 * t)
                        + 0.02 * (nextRandom() / 4294967296.0 - 0.5);
                    break;
                // Noise spans about ±0.95 before the clamp below.
                case Audio::loudNoise: v = 1.9 * (nextRandom() / 4294967296.0 - 0.5); break;
                case Audio::quiet: v = 0.002 * (nextRandom() / 4294967296.0 - 0.5); break;
            }
            // The upper bound stays under 1 so the integer scaling cannot reach +scale. Example:
            // at 16 bits, 0.9999 × 32768 = 32764.7, which floors to 32764.
            v = std::max(-1.0, std::min(0.9999, v));
            if (coding.floating)
            {
                if (coding.bits == 32)
                {
                    // Floats are written as their bit patterns, in the container's byte order.
                    float f = float(v);
                    juce::uint32 w = 0;
                    std::memcpy(&w, &f, 4);
                    put(out, w, 4, be);
                }
                else
                {
                    juce::uint64 w = 0;
                    std::memcpy(&w, &v, 8);
                    put(out, w, 8, be);
                }
            }
            else
            {
                const int bytes = coding.bits / 8;
                // scale is 2^(bits-1), for example 8388608 at 24 bits. q is clamped to [-scale,
                // scale - 1].
                const double scale = double(juce::int64(1) << (coding.bits - 1));
                juce::int64 q = juce::int64(std::floor(v * scale));
                q = std::max<juce::int64>(-juce::int64(scale), std::min<juce::int64>(juce::int64(scale) - 1, q));
                // 8-bit AIFF stays signed. In WAV, -1.0 becomes -128 + 128 = 0.
                if (bytes == 1 && ! be)
                    q += 128; // WAV's 8-bit samples are unsigned
                put(out, juce::uint64(q), bytes, be);
            }
        }
    return out.getMemoryBlock();
}

// One element of what follows the audio.
struct Element
{
    const char* id;           // a chunk's id, or "ID3v2", "ID3v1"
    juce::int64 body = 0;     // the body's bytes as claimed
    juce::int64 present = -1; // the bytes the file holds of the body (-1: all)
    bool pad = true;          // after an odd body, the pad byte
};

struct Trailer
{
    const char* name;
    std::vector<Element> elements;
    bool large = false;
};

// Appends the elements from `at` on as parts; returns the end.
juce::int64 placeTrailer(const Trailer& trailer, juce::int64 at, bool be, std::vector<SparseStream::Part>& parts)
{
    // Each element becomes one part holding its head and at most 64 KiB of body. The position
    // still advances by the whole present length, and the rest reads as zeros.
    for (const Element& e : trailer.elements)
    {
        juce::MemoryOutputStream head;
        const juce::int64 present = e.present >= 0 ? e.present : e.body;
        if (std::strcmp(e.id, "ID3v2") == 0)
        {
            // The four bytes after "ID3" are version and flags. The size then follows as four
            // 7-bit groups with the high bits clear. Example: body 1000 gives 0, 0, 7, 104 (7 ×
            // 128 + 104).
            head.write("ID3\x03\x00\x00", 6);
            const juce::int64 s = e.body;
            const unsigned char size[4] = { (unsigned char) ((s >> 21) & 0x7f), (unsigned char) ((s >> 14) & 0x7f),
                                            (unsigned char) ((s >> 7) & 0x7f), (unsigned char) (s & 0x7f) };
            head.write(size, 4);
            for (juce::int64 i = 0; i < std::min<juce::int64>(present, 1 << 16); ++i)
                head.writeByte(char(nextRandom() & 0xff));
            parts.push_back({ at, head.getMemoryBlock() });
            // A cut body (present < body) makes the next element start inside the claimed body.
            at += 10 + present;
            continue;
        }
        if (std::strcmp(e.id, "ID3v1") == 0)
        {
            // Always 128 bytes: "TAG", letters at offsets 3 to 29, then zeros. body and present
            // are not used.
            head.write("TAG", 3);
            for (int i = 3; i < 128; ++i)
                head.writeByte(i < 30 ? char('a' + i % 26) : 0);
            parts.push_back({ at, head.getMemoryBlock() });
            at += 128;
            continue;
        }
        // A chunk head is the first four characters of id followed by the claimed body size. put
        // keeps only its low 32 bits, in the container's byte order.
        head.write(e.id, 4);
        put(head, juce::uint64(e.body), 4, be);
        for (juce::int64 i = 0; i < std::min<juce::int64>(present, 1 << 16); ++i)
            head.writeByte(char(nextRandom() & 0xff));
        parts.push_back({ at, head.getMemoryBlock() });
        at += 8 + present;
        // The pad byte follows only a complete odd body with pad set. Example: LIST 27 takes 8 +
        // 27 + 1 = 36 bytes.
        if ((e.body & 1) != 0 && e.pad && present == e.body)
            at += 1;
    }
    return at;
}

// One xor-then-multiply step per byte. Passing the previous result as h chains the hash across
// calls.
juce::uint64 fnv(juce::uint64 h, const void* data, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

void report(const juce::String& name, juce::InputStream* stream, bool aiff)
{
    orv::PcmFileReader reader(stream, aiff, {});
    // Starting value of the chained hash. A file whose samples are not read prints this value
    // unchanged.
    juce::uint64 hash = 1469598103934665603ull;
    bool readOk = true;
    // Samples are read only after a successful walk and with 1 to 64 channels. This also bounds
    // the buffers allocated below.
    if (reader.decodes() && reader.walk() == orv::PcmFileReader::Walk::found && reader.numChannels > 0
        && reader.numChannels <= 64)
    {
        const int channels = int(reader.numChannels);
        constexpr int kBlock = 1 << 15;
        // One buffer of 32768 ints per channel, reused for every block.
        std::vector<std::vector<int>> buffers(static_cast<size_t>(channels), std::vector<int>(size_t{ kBlock }));
        std::vector<int*> dest;
        for (auto& b : buffers)
            dest.push_back(b.data());
        for (juce::int64 start = 0; start < reader.lengthInSamples; start += kBlock)
        {
            // The last block is short. Example: 132301 frames give four full blocks (131072) and
            // then 1229.
            const int count = int(std::min<juce::int64>(kBlock, reader.lengthInSamples - start));
            // readSamples runs before `&& readOk`, so every block is still read and hashed after
            // one fails.
            readOk = reader.readSamples(dest.data(), channels, 0, start, count) && readOk;
            for (auto& b : buffers)
                hash = fnv(hash, b.data(), size_t(count) * sizeof(int));
        }
    }
    // One line per file, with its fields in a fixed order, so the outputs of two builds can be
    // compared line by line.
    std::printf("%s | walk %d decodes %d front %d claimed %lld length %lld end %d overflowed %d trailing %lld "
                "before %lld doubt %d ids [%s] read %d hash %016llx\n",
                name.toRawUTF8(), int(reader.walk()), int(reader.decodes()), int(reader.firstTwoAreFrontPair()),
                (long long) reader.claimedFrames(), (long long) reader.lengthInSamples, int(reader.audioEnd()),
                int(reader.sizeOverflowed()), (long long) reader.trailingBytes(),
                (long long) reader.framesBeforeTrailer(), int(reader.trailerDoubt()),
                reader.trailingIds().joinIntoString(",").toRawUTF8(), int(readOk), (unsigned long long) hash);
}

// A whole file: header, audio, what follows.
void run(Container c, const Coding& coding, int channels, Size size, Audio audio, juce::int64 frames,
         const Trailer& trailer, int index)
{
    const bool aiff = c == Container::aiff;
    const bool be = aiff;
    // Example: 6 channels at 24 bits give 18 bytes per frame.
    const juce::int64 frameBytes = juce::int64(channels) * coding.bits / 8;
    const juce::int64 audioLength = frames * frameBytes;
    // The value written into size fields whose true size is not stated.
    const juce::uint32 mark = size == Size::zero ? 0u : 0xffffffffu;
    juce::MemoryOutputStream h;
    if (aiff)
    {
        // Float codings go into AIFC. Its COMM body is 24 bytes, the 18 of AIFF plus the
        // four-character type and two zero bytes.
        const bool aifc = coding.floating;
        h.write("FORM", 4);
        // Stated files give a fixed large FORM size rather than the true total.
        put(h, size == Size::stated ? juce::uint64(0x7ffffff0) : mark, 4, true);
        h.write(aifc ? "AIFCCOMM" : "AIFFCOMM", 8);
        put(h, aifc ? 24 : 18, 4, true);
        put(h, juce::uint64(channels), 2, true);
        put(h, size == Size::stated ? juce::uint64(frames) : mark, 4, true);
        put(h, juce::uint64(coding.bits), 2, true);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        h.write(rate44100, 10);
        if (aifc)
        {
            h.write(coding.bits == 32 ? "fl32" : "fl64", 4);
            h.writeByte(0);
            h.writeByte(0);
        }
        h.write("SSND", 4);
        // The 8 covers the offset and block-size fields written next, both zero.
        put(h, size == Size::stated ? juce::uint64(audioLength + 8) : mark, 4, true);
        put(h, 0, 4, true);
        put(h, 0, 4, true);
    }
    else
    {
        h.write(c == Container::rf64 ? "RF64" : "RIFF", 4);
        // RF64 always gets 0xffffffff here. So does any WAV whose size is not stated, so a `zero`
        // WAV carries its zero only in the data chunk.
        put(h, c == Container::rf64 || size != Size::stated ? 0xffffffffu : 0x7ffffff0u, 4, false);
        h.write("WAVE", 4);
        if (c == Container::rf64)
        {
            // Body of 28 bytes: three 64-bit sizes and a 32-bit table count. Only the data size is
            // filled, and only when stated.
            h.write("ds64", 4);
            put(h, 28, 4, false);
            put(h, 0, 8, false);
            put(h, size == Size::stated ? juce::uint64(audioLength) : 0, 8, false);
            put(h, 0, 8, false);
            put(h, 0, 4, false);
        }
        // More than two channels use the 40-byte extensible format.
        const bool extensible = channels > 2;
        h.write("fmt ", 4);
        put(h, extensible ? 40 : 16, 4, false);
        // Format tag 0xfffe for extensible, otherwise 3 for float and 1 for integer.
        put(h, extensible ? 0xfffe : coding.floating ? 3 : 1, 2, false);
        put(h, juce::uint64(channels), 2, false);
        put(h, 44100, 4, false);
        // Byte rate and block align follow from frameBytes. Example: 2 channels at 16 bits give
        // 176400 and 4.
        put(h, juce::uint64(44100 * frameBytes), 4, false);
        put(h, juce::uint64(frameBytes), 2, false);
        put(h, juce::uint64(coding.bits), 2, false);
        if (extensible)
        {
            // Extension size 22, valid bits, channel mask 0x3f for six channels, then the
            // sub-format. Its first four bytes repeat 1 or 3, and the next 12 are fixed.
            put(h, 22, 2, false);
            put(h, juce::uint64(coding.bits), 2, false);
            put(h, 0x3f, 4, false);
            put(h, coding.floating ? 3 : 1, 4, false);
            const unsigned char rest[12] = { 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            h.write(rest, 12);
        }
        h.write("data", 4);
        // RF64's data size is always 0xffffffff, since only ds64 can hold the real one.
        put(h, c == Container::rf64 ? 0xffffffffu : size == Size::stated ? juce::uint64(audioLength) : mark, 4, false);
    }
    std::vector<SparseStream::Part> parts;
    const juce::int64 audioAt = h.getPosition();
    parts.push_back({ 0, h.getMemoryBlock() });
    // Each file's samples are seeded by its index plus one.
    parts.push_back({ audioAt, audioBytes(c, coding, channels, frames, audio, juce::uint64(index) + 1) });
    juce::int64 at = audioAt + audioLength;
    // This one trailer, matched by name, is placed without the pad byte after odd audio.
    const bool noPad = ! trailer.elements.empty() && std::strcmp(trailer.name, "LIST after an odd audio, no pad") == 0;
    // Otherwise odd audio is padded before a non-empty trailer. Example: a 44-byte WAV header with
    // 22051 one-byte frames ends at 22095, so the trailer starts at 22096.
    if ((at & 1) != 0 && ! trailer.elements.empty() && ! noPad)
        at += 1;
    // With no trailer, the file ends exactly where the audio ends, unpadded.
    const juce::int64 total = placeTrailer(trailer, at, be, parts);
    const char* containers[] = { "wav", "rf64", "aiff" };
    const char* sizes[] = { "stated", "zero", "ff" };
    const char* audios[] = { "music", "noise", "quiet" };
    // The index leads, so every line is unique and names its file.
    const juce::String name = juce::String(index) + " " + containers[int(c)] + " " + coding.name + " "
                              + juce::String(channels) + "ch " + sizes[int(size)] + " " + audios[int(audio)] + " "
                              + juce::String(frames) + "f " + trailer.name;
    report(name, new SparseStream(total, std::move(parts)), aiff);
}

// n MiB in bytes, for example mib(16) = 16777216.
juce::int64 mib(juce::int64 n) { return n << 20; }
} // namespace

int main(int argc, char** argv)
{
    const juce::String which = argc > 1 ? juce::String(argv[1]) : juce::String("all");
    const Coding codings[] = { { 8, false, "i8" },   { 16, false, "i16" }, { 24, false, "i24" },
                               { 32, false, "i32" }, { 32, true, "f32" },  { 64, true, "f64" } };
    // 20 trailers. With 8 container and size pairs, 6 codings, 3 channel counts and 3 audios, they
    // make 8,640 files.
    const std::vector<Trailer> small = {
        { "nothing", {} },
        { "LIST", { { "LIST", 26 } } },
        { "LIST odd", { { "LIST", 27 } } },
        { "LIST odd no pad then JUNK", { { "LIST", 27, -1, false }, { "JUNK", 10 } } },
        { "LIST after an odd audio, no pad", { { "LIST", 26 } } },
        { "vendor then LIST", { { "x-y!", 100 }, { "LIST", 26 } } },
        { "vendor alone", { { "abcd", 20 } } },
        { "word vendor 100K then LIST", { { "abcd", 100000 }, { "LIST", 26 } } },
        { "large vendor then LIST", { { "x-y!", 2000000 }, { "LIST", 34 } } },
        { "large vendor alone", { { "x-y!", 2000000 } } },
        { "large vendor then LIST cut", { { "x-y!", 2000000 }, { "LIST", 1 << 20, 100 } } },
        { "id3 chunk", { { "id3 ", 200 } } },
        { "id3 chunk 1M", { { "id3 ", 1 << 20 } } },
        { "ID3v2 tag", { { "ID3v2", 1000 } } },
        { "ID3v1 tag", { { "ID3v1", 0 } } },
        { "LIST then ID3v2 then ID3v1", { { "LIST", 40 }, { "ID3v2", 300 }, { "ID3v1", 0 } } },
        { "LIST cut short", { { "LIST", 1 << 20, 100 } } },
        { "LIST, iXML cut short", { { "LIST", 26 }, { "iXML", 1000, 500 } } },
        { "empty vendor then LIST", { { "zzzz", 0 }, { "LIST", 26 } } },
        { "many JUNK", std::vector<Element>(300, Element{ "JUNK", 2 }) },
    };
    // 20 trailers over 13 container, channel and size combinations and 6 codings, making 1,560
    // files.
    const std::vector<Trailer> large = {
        { "16M-8 vendor then LIST", { { "x-y!", mib(16) - 8 }, { "LIST", 34 } } },
        { "16M+1 vendor then LIST", { { "x-y!", mib(16) + 1 }, { "LIST", 34 } } },
        { "63M vendor then LIST", { { "x-y!", mib(63) }, { "LIST", 34 } } },
        { "64M-1 vendor then LIST", { { "x-y!", mib(64) - 1 }, { "LIST", 34 } } },
        { "64M vendor then LIST", { { "x-y!", mib(64) }, { "LIST", 34 } } },
        { "65M vendor then LIST", { { "x-y!", mib(65) }, { "LIST", 34 } } },
        { "65M vendor then id3 34", { { "x-y!", mib(65) }, { "id3 ", 34 } } },
        { "65M vendor alone", { { "x-y!", mib(65) } } },
        { "65M vendor then LIST cut", { { "x-y!", mib(65) }, { "LIST", 1 << 20, 100 } } },
        { "65M vendor then LIST 16M-8", { { "x-y!", mib(65) }, { "LIST", mib(16) - 8 } } },
        { "65M vendor then LIST 17M", { { "x-y!", mib(65) }, { "LIST", mib(17) } } },
        { "65M+1 vendor then LIST 17M", { { "x-y!", mib(65) + 1 }, { "LIST", mib(17) } } },
        { "65M+2 vendor then LIST 17M", { { "x-y!", mib(65) + 2 }, { "LIST", mib(17) } } },
        { "65M+3 vendor then LIST 17M", { { "x-y!", mib(65) + 3 }, { "LIST", mib(17) } } },
        { "65M vendor then id3 17M", { { "x-y!", mib(65) }, { "id3 ", mib(17) } } },
        { "65M+3 vendor then id3 17M", { { "x-y!", mib(65) + 3 }, { "id3 ", mib(17) } } },
        { "65M+1 vendor no pad then LIST 17M", { { "x-y!", mib(65) + 1, -1, false }, { "LIST", mib(17) } } },
        { "LIST 65M", { { "LIST", mib(65) } } },
        { "LIST 17M", { { "LIST", mib(17) } } },
        { "JUNK 65M then LIST", { { "JUNK", mib(65) }, { "LIST", 34 } } },
    };
    int index = 0;
    const Container containers[] = { Container::wav, Container::rf64, Container::aiff };
    if (which == "small" || which == "all")
        for (const Container c : containers)
            for (const Coding& coding : codings)
                for (const int channels : { 1, 2, 6 })
                    for (const Size size : { Size::stated, Size::zero, Size::ff })
                    {
                        // For RF64, `zero` and `ff` write identical bytes, because every unknown
                        // size there is 0 in ds64 and 0xffffffff elsewhere.
                        if (c == Container::rf64 && size == Size::ff)
                            continue;
                        for (const Audio audio : { Audio::loudMusic, Audio::loudNoise, Audio::quiet })
                            for (const Trailer& t : small)
                            {
                                // An odd number of frames, so that one-byte and three-byte frames end oddly.
                                const juce::int64 frames = std::strcmp(t.name, "LIST after an odd audio, no pad") == 0
                                                               ? 22051
                                                               : 22050 + (index % 3);
                                // The frame count cycles through 22050, 22051 and 22052 as the
                                // index advances from file to file.
                                run(c, coding, channels, size, audio, frames, t, index++);
                            }
                    }
    if (which == "large" || which == "all")
        for (const Container c : containers)
            for (const Coding& coding : codings)
                for (const int channels : { 2, 6 })
                    for (const Size size : { Size::stated, Size::ff, Size::zero })
                    {
                        if (c == Container::rf64 && size == Size::ff)
                            continue;
                        if (size == Size::zero && channels == 6)
                            continue;
                        for (const Trailer& t : large)
                            run(c, coding, channels, size, Audio::loudMusic, 44100 * 3 + 1, t, index++);
                    }
    if (which == "crafted" || which == "all")
    {
        // What the search's bounds pass over: 65,537 chunks, chunks over the bound waiting at
        // once, a chain that each of its chunks' chains joins.
        std::vector<Element> many(65537, Element{ "JUNK", 2 });
        // The id "c%d!" is written as those four characters. The chain takes 4000 × 2048 =
        // 8,192,000 bytes.
        std::vector<Element> chain(4000, Element{ "c%d!", 2040 });
        for (const Container c : containers)
            for (const Coding& coding : { codings[1], codings[2], codings[4] })
                for (const Size size : { Size::ff, Size::zero })
                {
                    if (c == Container::rf64 && size == Size::ff)
                        continue;
                    // There are 15 container, coding and size passes with three files each, making
                    // 45 crafted files.
                    run(c, coding, 2, size, Audio::loudMusic, 44100, { "65537 JUNK", many }, index++);
                    run(c, coding, 2, size, Audio::loudNoise, 44100, { "chain of 4000", chain }, index++);
                    // Heads of chunks of 2 MiB + 4 every 16 bytes over 6 MiB.
                    std::vector<Element> waiting;
                    // 393216 heads, each claiming 2 MiB + 4 but holding 8 body bytes. Each next
                    // head therefore starts 16 bytes on, inside the bodies claimed before it.
                    for (int i = 0; i < (6 << 20) / 16; ++i)
                        waiting.push_back({ "a!b#", (2 << 20) + 4, 8 });
                    run(c, coding, 2, size, Audio::loudMusic, 44100, { "65537 waiting", waiting }, index++);
                }
    }
    if (which == "loud" || which == "all")
    {
        using orvtest::LoudMusicStream;
        for (const auto coding :
             { LoudMusicStream::Coding::int16, LoudMusicStream::Coding::int24, LoudMusicStream::Coding::float32 })
            for (juce::uint64 seed = 1; seed <= 3; ++seed)
                for (const int listBytes : { 0, 34 })
                {
                    juce::MemoryBlock after;
                    // `after` holds the bytes that follow the loud audio: either nothing or a
                    // 42-byte LIST chunk of 34 'a's. That gives 18 loud files.
                    if (listBytes > 0)
                    {
                        juce::MemoryOutputStream out;
                        out.write("LIST", 4);
                        put(out, juce::uint64(listBytes), 4, false);
                        for (int i = 0; i < listBytes; ++i)
                            out.writeByte('a');
                        after = out.getMemoryBlock();
                    }
                    // About 24 MiB of audio plus seed × 4099 bytes, divided by the frame size, so
                    // each seed gives a different length. Example: seed 2 starts from 25174022
                    // bytes.
                    const juce::int64 frames =
                        (mib(24) + juce::int64(seed) * 4099) / LoudMusicStream::frameBytesOf(coding);
                    const juce::String name = juce::String(index++) + " loud " + juce::String(int(coding)) + " seed "
                                              + juce::String(juce::int64(seed)) + " list " + juce::String(listBytes);
                    // The stream is read as WAV, never AIFF.
                    report(name, new LoudMusicStream(coding, frames, after, seed), false);
                }
    }
    return 0;
}
