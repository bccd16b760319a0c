// Writes a few tiny, valid audio files of every kind file analysis reads into a folder, as seeds
// for orv_fuzz_audio_file: a fuzzer that starts from real files of each kind reaches the deep
// parts of each reader (metadata chunks, channel layouts, codec frames) within minutes, where
// one that starts from a few crash files rarely gets past the headers.
//
//   orv_fuzz_audio_seeds <folder>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <lame/lame.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Just longer than the least the analysis takes (one analysis frame, about 120 ms), so every seed
// is analysed rather than refused as too short.
constexpr double kSeconds = 0.15;

// A tone with a little deterministic noise, so the codecs have something to code.
juce::AudioBuffer<float> signal(int channels, int frames, double rate)
{
    juce::AudioBuffer<float> buffer(channels, frames);
    juce::Random noise(1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i,
                             float(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / rate)
                                   + 0.05 * (noise.nextFloat() - 0.5f)));
    return buffer;
}

bool write(juce::AudioFormat& format, const juce::File& file, double rate, const juce::AudioChannelSet& layout,
           int bits, const juce::StringPairArray& metadata = {})
{
    const int frames = int(rate * kSeconds);
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), rate, layout, bits, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const auto buffer = signal(layout.size(), frames, rate);
    return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

// Each page of an Ogg stream handed to `change`, its checksum made good again after.
template <typename Change> void changePages(juce::MemoryBlock& bytes, Change change)
{
    auto* b = static_cast<unsigned char*>(bytes.getData());
    for (size_t at = 0; at + 27 <= bytes.getSize();)
    {
        const long header = 27 + b[at + 26];
        long body = 0;
        for (long i = 27; i < header && at + size_t(i) < bytes.getSize(); ++i)
            body += b[at + size_t(i)];
        if (at + size_t(header + body) > bytes.getSize())
            return;
        change(b + at);
        ogg_page page{ b + at, header, b + at + size_t(header), body };
        ogg_page_checksum_set(&page);
        at += size_t(header + body);
    }
}

// One Ogg Vorbis stream whose pages all carry the given serial number (with their checksums made
// good again), as an encoder that writes the same serial every time leaves it.
bool oggStream(juce::MemoryBlock& bytes, double rate, const juce::AudioChannelSet& layout, juce::uint32 serial)
{
    const int frames = int(rate * kSeconds);
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            ogg.createWriterFor(new juce::MemoryOutputStream(bytes, false), rate, layout, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer(signal(layout.size(), frames, rate), 0, frames))
            return false;
    }
    changePages(bytes, [serial](unsigned char* page) {
        for (int i = 0; i < 4; ++i)
            page[14 + i] = (unsigned char) (serial >> (8 * i));
    });
    return true;
}

// Streams joined one after the other, all of serial 0: two alike, then one of another format.
bool writeOggChain(const juce::File& file)
{
    juce::MemoryBlock chain;
    for (const auto& layout :
         { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        juce::MemoryBlock link;
        if (! oggStream(link, 8000, layout, 0))
            return false;
        chain.append(link.getData(), link.getSize());
    }
    return file.replaceWithData(chain.getData(), chain.getSize());
}

// A page that begins a stream of the given serial holding one byte, no codec's header.
void appendBeginningPage(juce::MemoryBlock& bytes, juce::uint32 serial)
{
    unsigned char b[29] = { 'O', 'g', 'g', 'S', 0, 0x02 };
    for (int i = 0; i < 4; ++i)
        b[14 + i] = (unsigned char) (serial >> (8 * i));
    b[26] = 1;
    b[27] = 1;
    b[28] = 'x';
    ogg_page page{ b, 28, b + 28, 1 };
    ogg_page_checksum_set(&page);
    bytes.append(b, sizeof(b));
}

// The Ogg shapes at the bounds of its reader: granule positions that count past 2^63 - 1 in the
// stream's middle, one stream beginning more than a link may (after a Vorbis stream or alone), a
// Vorbis stream and then an Opus one, a tag before the stream longer than libvorbisfile looks
// for a first page.
bool writeOggBounds(const juce::File& folder)
{
    juce::MemoryBlock stereo;
    if (! oggStream(stereo, 8000, juce::AudioChannelSet::stereo(), 1))
        return false;

    juce::MemoryBlock wrapping = stereo;
    const auto granuleOf = [](const unsigned char* page) {
        juce::uint64 granule = 0;
        for (int i = 0; i < 8; ++i)
            granule |= juce::uint64(page[6 + i]) << (8 * i);
        return granule;
    };
    juce::int64 last = 0;
    changePages(wrapping, [&last, granuleOf](unsigned char* page) {
        if (const juce::uint64 granule = granuleOf(page); granule != 0 && granule != ~juce::uint64(0))
            last = juce::int64(granule);
    });
    // The middle of the stream at 2^63 - 1.
    const juce::uint64 shift = juce::uint64(std::numeric_limits<juce::int64>::max()) - juce::uint64(last / 2);
    changePages(wrapping, [shift, granuleOf](unsigned char* page) {
        juce::uint64 granule = granuleOf(page);
        if (granule == 0 || granule == ~juce::uint64(0))
            return;
        granule += shift;
        for (int i = 0; i < 8; ++i)
            page[6 + i] = (unsigned char) (granule >> (8 * i));
    });
    bool written =
        folder.getChildFile("ogg-granules-past-2-63.ogg").replaceWithData(wrapping.getData(), wrapping.getSize());

    juce::MemoryBlock beginnings, afterVorbis = stereo;
    for (juce::uint32 serial = 100; serial < 100 + 257; ++serial)
    {
        appendBeginningPage(beginnings, serial);
        appendBeginningPage(afterVorbis, serial);
    }
    written = written
              && folder.getChildFile("ogg-257-stream-beginnings.ogg")
                     .replaceWithData(beginnings.getData(), beginnings.getSize())
              && folder.getChildFile("ogg-vorbis-then-257-stream-beginnings.ogg")
                     .replaceWithData(afterVorbis.getData(), afterVorbis.getSize());

    // An Opus beginning (2 channels, 48 kHz) and a page of its stream after the Vorbis stream.
    juce::MemoryBlock thenOpus = stereo;
    {
        ogg_stream_state os;
        ogg_stream_init(&os, 0x0905);
        unsigned char head[] = { 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01, 0x80, 0xbb, 0, 0, 0, 0, 0 };
        unsigned char tags[] = { 'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0 };
        ogg_packet packets[] = { { head, long(sizeof(head)), 1, 0, 0, 0 }, { tags, long(sizeof(tags)), 0, 1, 0, 1 } };
        for (ogg_packet& packet : packets)
        {
            ogg_stream_packetin(&os, &packet);
            ogg_page page;
            while (ogg_stream_flush(&os, &page) != 0)
            {
                thenOpus.append(page.header, size_t(page.header_len));
                thenOpus.append(page.body, size_t(page.body_len));
            }
        }
        ogg_stream_clear(&os);
    }
    written =
        written
        && folder.getChildFile("ogg-vorbis-then-opus.ogg").replaceWithData(thenOpus.getData(), thenOpus.getSize());

    // An ID3v2.4 tag of 70,000 bytes of frames, then the stream. The fuzz target takes a file
    // that starts with a tag for an MP3: a first byte of 3 names it an Ogg file, and is left off.
    juce::MemoryBlock tagged(1 + 10 + 70000, true);
    auto* t = static_cast<unsigned char*>(tagged.getData());
    std::memcpy(t, "\x03ID3\x04\x00\x00", 7);
    for (int i = 0; i < 4; ++i)
        t[7 + i] = (unsigned char) ((70000 >> (7 * (3 - i))) & 0x7f);
    tagged.append(stereo.getData(), stereo.getSize());
    return written
           && folder.getChildFile("ogg-after-id3v2-tag.ogg").replaceWithData(tagged.getData(), tagged.getSize());
}

// LAME's stream, with its encoder tag frame (the gapless length) or after a small ID3v2 tag.
bool writeMp3(const juce::File& file, int channels, int rate, int kbps, bool lameTag)
{
    // Twice as long: a stream without the encoder's tag is counted without the delay and padding
    // it may hold.
    const int frames = int(rate * kSeconds * 2);
    const auto buffer = signal(channels, frames, rate);
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_bWriteVbrTag(lame, lameTag ? 1 : 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return false;
    }
    std::vector<unsigned char> mp3(size_t(frames) * 2 + 16384);
    int size = lame_encode_buffer_ieee_float(lame, buffer.getReadPointer(0), buffer.getReadPointer(channels - 1),
                                             frames, mp3.data(), int(mp3.size()));
    if (size >= 0)
        size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    if (size > 0 && lameTag)
    {
        // Written last, once the encoder knows the whole stream, over the frame kept for it.
        std::vector<unsigned char> tag(8192);
        const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
        std::copy(tag.begin(), tag.begin() + long(tagSize), mp3.begin());
    }
    lame_close(lame);
    if (size <= 0)
        return false;

    juce::MemoryBlock bytes;
    if (! lameTag)
    {
        // ID3v2.3 with one title frame; sizes are 7 bits a byte.
        const unsigned char title[] = { 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 's', 'e', 'e', 'd' };
        const unsigned char header[] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, sizeof(title) };
        bytes.append(header, sizeof(header));
        bytes.append(title, sizeof(title));
    }
    bytes.append(mp3.data(), size_t(size));
    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

void put(juce::MemoryOutputStream& out, juce::uint64 value, int bytes, bool bigEndian = false)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte(char((value >> (8 * (bigEndian ? bytes - 1 - i : i))) & 0xff));
}

// What the framework's writers do not make: an RF64 file of 16-bit stereo (its sizes in the ds64
// chunk, a text chunk after the audio), and an AIFF-C file of 32-bit float stereo.
bool writeRf64(const juce::File& file, double rate)
{
    const int frames = int(rate * kSeconds);
    const auto buffer = signal(2, frames, rate);
    juce::MemoryOutputStream audio;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            put(audio, juce::uint64(juce::uint16(juce::int16(buffer.getSample(c, i) * 32767.0f))), 2);
    const char list[] = "LIST\x0c\0\0\0INFOINAM\0\0\0\0";
    juce::MemoryOutputStream out;
    out.write("RF64", 4);
    put(out, 0xffffffffu, 4);
    out.write("WAVEds64", 8);
    put(out, 28, 4);
    put(out, 4 + 36 + 24 + 8 + audio.getDataSize() + sizeof(list) - 1, 8);
    put(out, audio.getDataSize(), 8);
    put(out, juce::uint64(frames), 8);
    put(out, 0, 4);
    out.write("fmt ", 4);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, juce::uint64(rate), 4);
    put(out, juce::uint64(rate) * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, 0xffffffffu, 4);
    out.write(audio.getData(), audio.getDataSize());
    out.write(list, sizeof(list) - 1);
    return file.replaceWithData(out.getData(), out.getDataSize());
}

// A file whose header leaves the length of its audio unknown, as a writer streaming to a pipe
// leaves it (WAV data size `mark`, or AIFF sizes of 0), of stereo 16-bit, 24-bit or float
// (`bits` 32) samples, then the bytes `after`: the search for where the audio ends and what
// follows it.
bool writeStreamed(const juce::File& file, bool aiff, juce::uint32 mark, int bits, double rate,
                   const juce::MemoryBlock& after)
{
    const int frames = int(rate * kSeconds);
    const auto buffer = signal(2, frames, rate);
    const int bytes = bits / 8;
    juce::MemoryOutputStream out;
    if (aiff)
    {
        out.write("FORM", 4);
        put(out, 0, 4, true);
        out.write("AIFFCOMM", 8);
        put(out, 18, 4, true);
        put(out, 2, 2, true);
        put(out, 0, 4, true);
        put(out, juce::uint64(bits), 2, true);
        int exponent = 0;
        const double mantissa = std::frexp(rate, &exponent);
        put(out, juce::uint64(16382 + exponent), 2, true);
        put(out, juce::uint64(std::ldexp(mantissa, 64)), 8, true);
        out.write("SSND", 4);
        for (int i = 0; i < 3; ++i) // size, offset, block size
            put(out, 0, 4, true);
    }
    else
    {
        out.write("RIFF", 4);
        put(out, mark, 4);
        out.write("WAVEfmt ", 8);
        put(out, 16, 4);
        put(out, bits == 32 ? 3 : 1, 2);
        put(out, 2, 2);
        put(out, juce::uint64(rate), 4);
        put(out, juce::uint64(rate) * 2 * juce::uint64(bytes), 4);
        put(out, juce::uint64(2 * bytes), 2);
        put(out, juce::uint64(bits), 2);
        out.write("data", 4);
        put(out, mark, 4);
    }
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float v = buffer.getSample(c, i);
            juce::uint32 word = 0;
            if (bits == 32)
                std::memcpy(&word, &v, 4);
            else
                word = juce::uint32(juce::int32(std::lround(double(v) * double(1 << (bits - 1)) * 0.99)));
            put(out, word, bytes, aiff);
        }
    out.write(after.getData(), after.getSize());
    return file.replaceWithData(out.getData(), out.getDataSize());
}

// A chunk of `size` bytes with its pad byte.
void chunk(juce::MemoryOutputStream& out, const char* id, juce::uint32 size, bool bigEndian = false)
{
    out.write(id, 4);
    put(out, size, 4, bigEndian);
    for (juce::uint32 i = 0; i < size + (size & 1); ++i)
        out.writeByte(char('a' + i % 26));
}

// What writers leave after such audio: chunks of sizes that fill no whole frames (an odd one with
// its pad byte, a 26-byte LIST), a long chain of small ones, and chunks with stray bytes and an
// ID3 tag after them.
juce::MemoryBlock oddTrailer()
{
    juce::MemoryOutputStream out;
    chunk(out, "odd ", 5);
    chunk(out, "LIST", 26);
    chunk(out, "bext", 14);
    chunk(out, "iXML", 300);
    return out.getMemoryBlock();
}

juce::MemoryBlock longChain()
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < 40; ++i)
        chunk(out, i % 3 == 0 ? "JUNK" : i % 3 == 1 ? "PAD " : "cue ", juce::uint32(i % 5));
    return out.getMemoryBlock();
}

juce::MemoryBlock strayBytes()
{
    juce::MemoryOutputStream out;
    chunk(out, "LIST", 34);
    out.write("ID3\x03\0\0\0\0\0\x0aTIT2\0\0\0\x02\0\0\0s", 21);
    out.write("\x01\x02\x03", 3);
    return out.getMemoryBlock();
}

// A chunk of another id larger than those taken before metadata whose chain breaks, then a LIST
// that begins on no frame.
juce::MemoryBlock largeLeadingChunk()
{
    juce::MemoryOutputStream out;
    chunk(out, "x-y!", 1025);
    chunk(out, "LIST", 26);
    return out.getMemoryBlock();
}

// A chunk of another id larger than metadata takes (over three quarters of the file, with 16-bit
// stereo audio of `audioBytes`), then a LIST to the file's end.
juce::MemoryBlock chunkOverTheBound(juce::uint32 audioBytes)
{
    juce::MemoryOutputStream out;
    chunk(out, "x-y!", 3 * audioBytes + 1000);
    chunk(out, "LIST", 34);
    return out.getMemoryBlock();
}

// A 2,048-byte chunk of another id, then a LIST that claims 1 MB of which 100 bytes are there (a
// copy that stopped inside its metadata), or an ID3 tag to the file's end.
juce::MemoryBlock chunkThenListCut()
{
    juce::MemoryOutputStream out;
    chunk(out, "x-y!", 2048);
    out.write("LIST", 4);
    put(out, 1 << 20, 4);
    out.writeRepeatedByte('i', 100);
    return out.getMemoryBlock();
}

juce::MemoryBlock chunkThenTag()
{
    juce::MemoryOutputStream out;
    chunk(out, "x-y!", 2048);
    out.write("ID3\x03\0\0\0\0\0\x0aTIT2\0\0\0\x02\0\0\0s", 21);
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffTrailer()
{
    juce::MemoryOutputStream out;
    chunk(out, "COMT", 14, true);
    chunk(out, "ANNO", 5, true);
    return out.getMemoryBlock();
}

bool writeAifcFloat(const juce::File& file, double rate)
{
    const int frames = int(rate * kSeconds);
    const auto buffer = signal(2, frames, rate);
    juce::MemoryOutputStream out;
    out.write("FORM", 4);
    put(out, 4 + 32 + 16 + juce::uint64(frames) * 8, 4, true);
    out.write("AIFCCOMM", 8);
    put(out, 24, 4, true);
    put(out, 2, 2, true);
    put(out, juce::uint64(frames), 4, true);
    put(out, 32, 2, true);
    // The rate as an 80-bit extended float.
    int exponent = 0;
    const double mantissa = std::frexp(rate, &exponent);
    put(out, juce::uint64(16382 + exponent), 2, true);
    put(out, juce::uint64(std::ldexp(mantissa, 64)), 8, true);
    out.write("fl32", 4);
    put(out, 0, 2, true);
    out.write("SSND", 4);
    put(out, 8 + juce::uint64(frames) * 8, 4, true);
    put(out, 0, 8, true);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float v = buffer.getSample(c, i);
            juce::uint32 word = 0;
            std::memcpy(&word, &v, 4);
            put(out, word, 4, true);
        }
    return file.replaceWithData(out.getData(), out.getDataSize());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    // The chunks the framework's WAV reader parses beyond the audio: broadcast, sampler,
    // instrument, cue points with labels and the text list.
    juce::StringPairArray wavMetadata;
    wavMetadata.set(juce::WavAudioFormat::bwavDescription, "seed");
    wavMetadata.set(juce::WavAudioFormat::bwavOriginator, "orv");
    wavMetadata.set(juce::WavAudioFormat::bwavTimeReference, "0");
    wavMetadata.set(juce::WavAudioFormat::riffInfoTitle, "seed");
    wavMetadata.set("NumSampleLoops", "1");
    wavMetadata.set("Loop0Start", "10");
    wavMetadata.set("Loop0End", "100");
    wavMetadata.set("LowNote", "0");
    wavMetadata.set("HighNote", "127");
    wavMetadata.set("NumCuePoints", "1");
    wavMetadata.set("Cue0Identifier", "1");
    wavMetadata.set("Cue0Offset", "20");
    wavMetadata.set("NumCueLabels", "1");
    wavMetadata.set("CueLabel0Identifier", "1");
    wavMetadata.set("CueLabel0Text", "seed");
    juce::StringPairArray aiffMetadata;
    aiffMetadata.set("NumCuePoints", "1");
    aiffMetadata.set("Cue0Identifier", "1");
    aiffMetadata.set("Cue0Offset", "20");
    aiffMetadata.set("NumCueLabels", "1");
    aiffMetadata.set("CueLabel0Identifier", "1");
    aiffMetadata.set("CueLabel0Text", "seed");
    aiffMetadata.set("MidiUnityNote", "60");
    aiffMetadata.set("LowNote", "0");
    aiffMetadata.set("HighNote", "127");

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Seed
    {
        const char* name;
        bool written;
    };
    // Low rates keep the files small; the readers parse any rate alike.
    const Seed seeds[] = {
        { "wav-pcm16-mono.wav", write(wav, folder.getChildFile("wav-pcm16-mono.wav"), 8000, mono, 16) },
        { "wav-pcm8-stereo.wav", write(wav, folder.getChildFile("wav-pcm8-stereo.wav"), 8000, stereo, 8) },
        { "wav-pcm24-stereo-metadata.wav",
          write(wav, folder.getChildFile("wav-pcm24-stereo-metadata.wav"), 8000, stereo, 24, wavMetadata) },
        // Three channels with a layout: the extensible header and its channel mask.
        { "wav-float-lcr.wav",
          write(wav, folder.getChildFile("wav-float-lcr.wav"), 8000, juce::AudioChannelSet::createLCR(), 32) },
        { "aiff-pcm16-stereo-metadata.aiff",
          write(aiff, folder.getChildFile("aiff-pcm16-stereo-metadata.aiff"), 8000, stereo, 16, aiffMetadata) },
        { "aiff-pcm24-mono.aiff", write(aiff, folder.getChildFile("aiff-pcm24-mono.aiff"), 11025, mono, 24) },
        { "rf64-pcm16-stereo.wav", writeRf64(folder.getChildFile("rf64-pcm16-stereo.wav"), 8000) },
        { "aifc-float-stereo.aiff", writeAifcFloat(folder.getChildFile("aifc-float-stereo.aiff"), 8000) },
        { "wav-pcm24-stereo-unknown-length-odd-chunks.wav",
          writeStreamed(folder.getChildFile("wav-pcm24-stereo-unknown-length-odd-chunks.wav"), false, 0xffffffffu, 24,
                        8000, oddTrailer()) },
        { "wav-float-stereo-unknown-length-long-chain.wav",
          writeStreamed(folder.getChildFile("wav-float-stereo-unknown-length-long-chain.wav"), false, 0, 32, 8000,
                        longChain()) },
        { "wav-pcm16-stereo-unknown-length-stray-bytes.wav",
          writeStreamed(folder.getChildFile("wav-pcm16-stereo-unknown-length-stray-bytes.wav"), false, 0xffffffffu, 16,
                        8000, strayBytes()) },
        { "wav-pcm16-stereo-unknown-length-large-leading-chunk.wav",
          writeStreamed(folder.getChildFile("wav-pcm16-stereo-unknown-length-large-leading-chunk.wav"), false,
                        0xffffffffu, 16, 8000, largeLeadingChunk()) },
        { "wav-pcm16-stereo-unknown-length-chunk-over-the-bound.wav",
          writeStreamed(folder.getChildFile("wav-pcm16-stereo-unknown-length-chunk-over-the-bound.wav"), false,
                        0xffffffffu, 16, 8000, chunkOverTheBound(juce::uint32(8000 * kSeconds) * 4)) },
        { "wav-float-stereo-unknown-length-copy-stopped-in-list.wav",
          writeStreamed(folder.getChildFile("wav-float-stereo-unknown-length-copy-stopped-in-list.wav"), false,
                        0xffffffffu, 32, 8000, chunkThenListCut()) },
        { "wav-pcm24-stereo-unknown-length-chunk-then-tag.wav",
          writeStreamed(folder.getChildFile("wav-pcm24-stereo-unknown-length-chunk-then-tag.wav"), false, 0, 24, 8000,
                        chunkThenTag()) },
        { "aiff-pcm16-stereo-unknown-length-chunks.aiff",
          writeStreamed(folder.getChildFile("aiff-pcm16-stereo-unknown-length-chunks.aiff"), true, 0, 16, 8000,
                        aiffTrailer()) },
        { "flac-16-stereo.flac", write(flac, folder.getChildFile("flac-16-stereo.flac"), 8000, stereo, 16) },
        { "flac-24-mono.flac", write(flac, folder.getChildFile("flac-24-mono.flac"), 16000, mono, 24) },
        { "ogg-stereo.ogg", write(ogg, folder.getChildFile("ogg-stereo.ogg"), 16000, stereo, 16) },
        { "ogg-mono.ogg", write(ogg, folder.getChildFile("ogg-mono.ogg"), 8000, mono, 16) },
        { "ogg-chained-one-serial.ogg", writeOggChain(folder.getChildFile("ogg-chained-one-serial.ogg")) },
        { "ogg-*.ogg at the reader's bounds", writeOggBounds(folder) },
        { "mp3-stereo-lametag.mp3", writeMp3(folder.getChildFile("mp3-stereo-lametag.mp3"), 2, 44100, 64, true) },
        { "mp3-mono-id3.mp3", writeMp3(folder.getChildFile("mp3-mono-id3.mp3"), 1, 8000, 16, false) },
    };
    int failed = 0;
    for (const auto& seed : seeds)
        if (! seed.written)
        {
            std::fprintf(stderr, "could not write %s\n", seed.name);
            ++failed;
        }
    return failed == 0 ? 0 : 1;
}
