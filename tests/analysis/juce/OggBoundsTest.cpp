// What an Ogg Vorbis file of many channels, many streams or many frames costs and gives: the
// front pair of its channels as Vorbis orders them, memory that does not grow with what a crafted
// file holds, and each frame decoded once.

#include <gtest/gtest.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/OggChain.h"
#include "AnalysisRefusal.h"
#include "OggPages.h"
#include "common/PeakMemory.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
namespace oggbounds
{
using namespace orvtest::oggpages;

constexpr double kBoundsRate = 44100.0;

juce::File fileNamed(const juce::String& name)
{
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("ogg-bounds");
    folder.createDirectory();
    return folder.getChildFile(name);
}

juce::File fileOf(const juce::String& name, const juce::MemoryBlock& bytes)
{
    const juce::File file = fileNamed(name);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

// `channels` of noise, each coloured its own way (a one-pole low-pass of its own corner and a
// level of its own), so that any two give references far apart.
juce::AudioBuffer<float> colouredNoise(int channels, int frames, unsigned seed)
{
    juce::AudioBuffer<float> audio(channels, frames);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
    {
        const float pole = 0.97f * float(c) / float(channels), gain = 0.2f / float(1 + c % 3);
        float state = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            state = pole * state + (1.0f - pole) * noise(rng);
            audio.setSample(c, i, gain * state / (1.0f - pole * 0.9f));
        }
    }
    return audio;
}

// The oracle: libvorbisfile's own decode of the file, every channel, straight through.
juce::AudioBuffer<float> libraryDecode(const juce::File& file)
{
    OggVorbis_File vf;
    if (ov_fopen(file.getFullPathName().toRawUTF8(), &vf) != 0)
    {
        ADD_FAILURE() << "libvorbisfile cannot open " << file.getFileName();
        return {};
    }
    const int channels = ov_info(&vf, -1)->channels;
    std::vector<std::vector<float>> decoded(static_cast<size_t>(channels));
    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &link);
        if (got <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            decoded[size_t(c)].insert(decoded[size_t(c)].end(), pcm[c], pcm[c] + got);
    }
    ov_clear(&vf);
    juce::AudioBuffer<float> out(channels, int(decoded[0].size()));
    for (int c = 0; c < channels; ++c)
        out.copyFrom(c, 0, decoded[size_t(c)].data(), out.getNumSamples());
    return out;
}

// Channels `left` and `right` of the audio as a stereo WAV file of floats.
juce::File stereoWavOf(const juce::String& name, const juce::AudioBuffer<float>& audio, int left, int right)
{
    juce::AudioBuffer<float> pair(2, audio.getNumSamples());
    pair.copyFrom(0, 0, audio, left, 0, audio.getNumSamples());
    pair.copyFrom(1, 0, audio, right, 0, audio.getNumSamples());
    return oracleWavOf(fileNamed(name), pair, kBoundsRate);
}

// The WAV's samples as a 24-bit FLAC, written by libFLAC's encoder with a channel-mask comment
// of `mask` ("0x" and hex digits) when it is not empty.
juce::File flacOf(const juce::String& name, const juce::File& wav, const juce::String& mask)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(wav.createInputStream().release(), true));
    if (reader == nullptr || reader->bitsPerSample != 24)
    {
        ADD_FAILURE() << "no 24-bit WAV";
        return {};
    }
    const int channels = int(reader->numChannels), frames = int(reader->lengthInSamples);
    std::vector<std::vector<int>> samples(size_t(channels), std::vector<int>(size_t(frames), 0));
    std::vector<int*> pointers;
    for (auto& channel : samples)
        pointers.push_back(channel.data());
    reader->read(pointers.data(), channels, 0, frames, false);
    std::vector<FLAC__int32> interleaved(size_t(channels) * size_t(frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[size_t(i * channels + c)] = samples[size_t(c)][size_t(i)] >> 8; // left-justified 24 bits
    const juce::File file = fileNamed(name);
    file.deleteFile();
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__stream_encoder_set_channels(encoder, unsigned(channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, 24);
    FLAC__stream_encoder_set_sample_rate(encoder, unsigned(reader->sampleRate));
    FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(frames));
    if (mask.isNotEmpty())
    {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK",
                                                                       mask.toRawUTF8());
        FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false);
    }
    FLAC__stream_encoder_set_metadata(encoder, &comments, 1);
    const bool written = FLAC__stream_encoder_init_file(encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
                             == FLAC__STREAM_ENCODER_INIT_STATUS_OK
                         && FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), unsigned(frames));
    EXPECT_TRUE(FLAC__stream_encoder_finish(encoder) && written);
    FLAC__stream_encoder_delete(encoder);
    FLAC__metadata_object_delete(comments);
    return file;
}

juce::String analyse(const juce::File& file, LearnCurve& reference, bool& made)
{
    // The time-out bounds a hang only: each file takes well under a second.
    return orvtest::toldOf(file, reference, made, 60000);
}

// A page that begins a stream of the given serial holding one byte, which is no codec's header.
juce::MemoryBlock beginningPage(juce::uint32 serial)
{
    unsigned char b[29] = { 'O', 'g', 'g', 'S', 0, 0x02 };
    for (int i = 0; i < 4; ++i)
        b[14 + i] = (unsigned char) (serial >> (8 * i));
    b[26] = 1; // one segment
    b[27] = 1; // of one byte
    b[28] = 'x';
    ogg_page page{ b, 28, b + 28, 1 };
    ogg_page_checksum_set(&page);
    return { b, sizeof(b) };
}
} // namespace oggbounds
} // namespace

// The same mix gives the same reference whatever holds it: WAV and FLAC put the front left and
// right first, Ogg Vorbis puts the centre between them from three channels on (the Vorbis I
// channel order), so "the first two channels" of a 5.1 Ogg were its left and centre. Each layout
// is checked against libvorbisfile's own decode of the file, its front pair taken by that order;
// a layout Vorbis leaves to the application is analysed from its first two, and the user told.
TEST(OggBounds, TheFrontPairOfEachLayoutIsAnalysedAsInAnyOtherContainer)
{
    using namespace oggbounds;
    struct Case
    {
        int channels;
        int left, right; // by the Vorbis I order
        bool told;
    };
    const std::vector<Case> cases = {
        { 1, 0, 0, false }, { 2, 0, 1, false }, { 3, 0, 2, false }, { 4, 0, 1, false }, { 5, 0, 2, false },
        { 6, 0, 2, false }, { 7, 0, 2, false }, { 8, 0, 2, false }, { 10, 0, 1, true },
    };
    const juce::String toldText = "The file's 10 channels come in no order Ogg Vorbis defines: its first two were "
                                  "analysed as the left and right.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        const juce::File ogg =
            fileOf("layout.ogg", vorbisStream(colouredNoise(c.channels, int(3 * kBoundsRate), 61), kBoundsRate, 7));
        const juce::AudioBuffer<float> straight = libraryDecode(ogg);
        ASSERT_EQ(straight.getNumChannels(), c.channels);
        LearnCurve reference, oracle;
        bool made = false, oracleMade = false;
        const juce::String text = analyse(ogg, reference, made);
        ASSERT_TRUE(made) << text;
        EXPECT_EQ(text, c.told ? toldText : "");
        // A mono file's reference is that of its one channel, as a stereo pair of it is not.
        if (c.channels == 1)
            continue;
        analyse(stereoWavOf("pair.wav", straight, c.left, c.right), oracle, oracleMade);
        ASSERT_TRUE(oracleMade);
        EXPECT_LE(orvtest::largestDifferenceDb(reference, oracle), 0.01);
    }

    // A 5.1 mix as an extensible WAV (L R C LFE Ls Rs) and as Ogg Vorbis (L C R Ls Rs LFE):
    // references equal within what the codec loses.
    const juce::AudioBuffer<float> mix = colouredNoise(6, int(6 * kBoundsRate), 62);
    const juce::File wav = fileNamed("surround.wav");
    wav.deleteFile();
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            wav.createOutputStream().release(), kBoundsRate, juce::AudioChannelSet::create5point1(), 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(mix, 0, mix.getNumSamples());
    }
    juce::AudioBuffer<float> vorbisOrder(6, mix.getNumSamples());
    for (const auto& [to, from] : { std::pair{ 0, 0 }, { 1, 2 }, { 2, 1 }, { 3, 4 }, { 4, 5 }, { 5, 3 } })
        vorbisOrder.copyFrom(to, 0, mix, from, 0, mix.getNumSamples());
    const juce::File ogg = fileOf("surround.ogg", vorbisStream(vorbisOrder, kBoundsRate, 8, 4000, 0.9f));
    LearnCurve fromWav, fromOgg;
    bool wavMade = false, oggMade = false;
    EXPECT_EQ(analyse(wav, fromWav, wavMade), "");
    EXPECT_EQ(analyse(ogg, fromOgg, oggMade), "");
    ASSERT_TRUE(wavMade && oggMade);
    std::cout << "5.1 WAV against Ogg Vorbis, largest difference: " << orvtest::largestDifferenceDb(fromWav, fromOgg)
              << " dB" << std::endl;
    EXPECT_LE(orvtest::largestDifferenceDb(fromWav, fromOgg), 0.5);
}

// A WAV's speaker mask says which speaker each channel feeds, front left and right first where it
// names them. One that names no such pair (speakers without either, a mask of none for four
// channels) is analysed from its first two channels and the user told which were taken; one
// that names the pair needs no word. A FLAC's channel-mask comment is the same mask: the same
// samples as a FLAC with the WAV's mask in it get the same word and the same reference, and
// without one FLAC's own order (front pair first) needs none.
TEST(OggBounds, AWavWhoseSpeakersNameNoFrontPairIsAnalysedFromItsFirstTwoAndSaysSo)
{
    using namespace oggbounds;
    using Ch = juce::AudioChannelSet;
    const juce::AudioBuffer<float> mix = colouredNoise(4, int(2 * kBoundsRate), 63);
    struct Case
    {
        const char* name;
        std::vector<Ch::ChannelType> speakers;
        bool maskOfNone; // the mask written over with 0
        bool told;
    };
    const std::vector<Case> cases = {
        { "front pair and surrounds", { Ch::left, Ch::right, Ch::leftSurround, Ch::rightSurround }, false, false },
        { "centre, LFE and surrounds", { Ch::centre, Ch::LFE, Ch::leftSurround, Ch::rightSurround }, false, true },
        { "a mask of none", { Ch::left, Ch::right, Ch::leftSurround, Ch::rightSurround }, true, true },
        { "front left without front right",
          { Ch::left, Ch::centre, Ch::leftSurround, Ch::rightSurround },
          false,
          true },
    };
    const juce::String toldText =
        "The file's 4 channels name no front left and right: its first two were analysed as the left and right.";
    LearnCurve oracle;
    bool oracleMade = false;
    analyse(stereoWavOf("first-two.wav", mix, 0, 1), oracle, oracleMade);
    ASSERT_TRUE(oracleMade);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ch layout;
        for (const auto speaker : c.speakers)
            layout.addChannel(speaker);
        const juce::File wav = fileNamed("speakers.wav");
        wav.deleteFile();
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format.createWriterFor(wav.createOutputStream().release(), kBoundsRate, layout, 24, {}, 0));
            ASSERT_NE(writer, nullptr);
            writer->writeFromAudioSampleBuffer(mix, 0, mix.getNumSamples());
        }
        juce::MemoryBlock bytes;
        ASSERT_TRUE(wav.loadFileAsData(bytes));
        // The extensible format chunk: its mask 20 bytes into the chunk's data.
        const char* const data = static_cast<const char*>(bytes.getData());
        const char fmtId[] = "fmt ";
        const auto fmt = std::search(data, data + std::min<size_t>(bytes.getSize(), 256), fmtId, fmtId + 4) - data;
        ASSERT_LT(fmt, 256);
        ASSERT_EQ(juce::ByteOrder::littleEndianShort(data + fmt + 8), 0xfffe);
        if (c.maskOfNone)
        {
            std::memset(static_cast<char*>(bytes.getData()) + fmt + 8 + 20, 0, 4);
            wav.replaceWithData(bytes.getData(), bytes.getSize());
        }
        LearnCurve reference;
        bool made = false;
        EXPECT_EQ(analyse(wav, reference, made), c.told ? toldText : "");
        ASSERT_TRUE(made);
        EXPECT_LE(orvtest::largestDifferenceDb(reference, oracle), 0.01);

        const auto mask =
            juce::uint32(juce::ByteOrder::littleEndianInt(static_cast<const char*>(bytes.getData()) + fmt + 8 + 20));
        for (const juce::String& comment :
             { "0x" + juce::String::toHexString(int(mask)).paddedLeft('0', 4), juce::String() })
        {
            SCOPED_TRACE("FLAC, channel-mask comment \"" + comment + "\"");
            LearnCurve flacReference;
            bool flacMade = false;
            EXPECT_EQ(analyse(flacOf("speakers.flac", wav, comment), flacReference, flacMade),
                      c.told && comment.isNotEmpty() ? toldText : "");
            ASSERT_TRUE(flacMade);
            EXPECT_LE(orvtest::largestDifferenceDb(flacReference, reference), 0.01);
        }
    }

    // Two channels whose mask names no speakers are stereo, as every reader takes them.
    const juce::File stereo = fileNamed("stereo.wav");
    stereo.deleteFile();
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stereo.createOutputStream().release(), kBoundsRate, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(mix, 0, mix.getNumSamples());
    }
    LearnCurve reference;
    bool made = false;
    EXPECT_EQ(analyse(flacOf("stereo.flac", stereo, "0x0"), reference, made), "");
    ASSERT_TRUE(made);
    EXPECT_LE(orvtest::largestDifferenceDb(reference, oracle), 0.01);
}

// The samples of both channels analysed are checked for damage wherever they stand: of a file of
// three or more channels, the front right is the third channel, not the second. A burst at +51 dBFS
// there (libvorbisfile's own decode holds it, the channels before it stay below full scale) is
// refused as in a stereo file (the codec spreads some of it into the channels before, which stay
// within the bound).
TEST(OggBounds, SamplesFarBeyondFullScaleInTheFrontRightAreRefusedWhereverItStands)
{
    using namespace oggbounds;
    const float level = std::pow(10.0f, 51.0f / 20.0f);
    for (const int channels : { 3, 6 })
    {
        SCOPED_TRACE(channels);
        int left = 0, right = 0;
        ASSERT_TRUE(OggChain::frontPair(channels, left, right));
        ASSERT_EQ(right, 2);
        juce::AudioBuffer<float> audio = colouredNoise(channels, int(3 * kBoundsRate), 66);
        const int burst = int(1.5 * kBoundsRate);
        for (int i = 0; i < 4096; ++i)
            audio.setSample(right, burst + i, level * std::sin(0.05f * float(i)));
        const juce::File ogg = fileOf("hot-front-right.ogg", vorbisStream(audio, kBoundsRate, 12));
        const juce::AudioBuffer<float> straight = libraryDecode(ogg);
        ASSERT_EQ(straight.getNumChannels(), channels);
        EXPECT_GT(straight.getMagnitude(right, 0, straight.getNumSamples()), 8.0f * AudioFileAnalyser::kMaxSampleLevel);
        for (int c = 0; c < right; ++c)
            EXPECT_LT(straight.getMagnitude(c, 0, straight.getNumSamples()), AudioFileAnalyser::kMaxSampleLevel);
        LearnCurve reference;
        bool made = false;
        const juce::String text = analyse(ogg, reference, made);
        EXPECT_FALSE(made);
        EXPECT_TRUE(text.startsWith("The file holds samples far beyond full scale (above +24 dBFS), the first at 1."))
            << text;
    }
}

// A file that only begins streams (crafted: none of them ever holds a page of audio) once took
// memory for each beginning, 2.8 bytes a byte of the file, and was refused only at its end. It is
// refused at the link's bound on streams, in memory that does not grow with the file; after a
// whole link, the audio before such a link is analysed and the damage told.
TEST(OggBounds, AFileOfStreamBeginningsIsRefusedInBoundedMemory)
{
    using namespace oggbounds;
    constexpr int kPages = 400000; // 11.6 MB
    juce::File crafted = fileNamed("beginnings.ogg");
    {
        juce::MemoryOutputStream bytes;
        for (int i = 0; i < kPages; ++i)
            bytes << beginningPage(juce::uint32(i));
        crafted = fileOf("beginnings.ogg", bytes.getMemoryBlock());
    }
    if (! orvtest::restartPeakMemory() || orvtest::peakMemoryBytes() < 0)
        GTEST_SKIP() << "the system tells no peak memory";
    const long long before = orvtest::peakMemoryBytes();
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, crafted, 60000),
              "The file could not be read as audio: it begins more than 256 streams at once.");
    const long long grown = orvtest::peakMemoryBytes() - before;
    std::cout << "peak memory grown by " << grown / 1024 << " KB for a file of " << crafted.getSize() / 1024 << " KB"
              << std::endl;
    EXPECT_LT(grown, 8 * 1024 * 1024);

    const Pages vorbis = pagesOf(vorbisStream(colouredNoise(2, int(3 * kBoundsRate), 63), kBoundsRate, 9));
    Pages after = vorbis;
    for (juce::uint32 serial = 100; serial < 400; ++serial)
        after.push_back(beginningPage(serial));
    LearnCurve reference, alone;
    bool made = false, aloneMade = false;
    EXPECT_TRUE(analyse(fileOf("after.ogg", bytesOf(after)), reference, made)
                    .startsWith("The file is damaged after 3.0 "
                                "seconds of audio"));
    analyse(fileOf("alone.ogg", bytesOf(vorbis)), alone, aloneMade);
    ASSERT_TRUE(made && aloneMade);
    EXPECT_TRUE(reference == alone);
}

// The analysis reads on from where it stopped: a forward read of a chain decodes each frame once,
// however many reads it takes (a reader that started its link again at each read decoded the
// file's length squared over the block size, minutes for an hour).
TEST(OggBounds, AForwardReadDecodesEachFrameOnce)
{
    using namespace oggbounds;
    const Pages chain = pagesOf(vorbisStream(colouredNoise(2, int(10 * kBoundsRate), 64), kBoundsRate, 10))
                        + pagesOf(vorbisStream(colouredNoise(2, int(5 * kBoundsRate), 65), kBoundsRate, 11));
    const juce::File file = fileOf("chain.ogg", bytesOf(chain));
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    OggChain scanned;
    ASSERT_EQ(scanned.scan(*stream, [] { return false; }), OggChain::Scan::vorbis);
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader =
        scanned.createReader(std::move(stream), format, [] { return false; });
    ASSERT_NE(reader, nullptr);
    ASSERT_GT(reader->lengthInSamples, juce::int64(14 * kBoundsRate));
    juce::AudioBuffer<float> block(2, 2048);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += 2048)
        ASSERT_TRUE(
            reader->read(&block, 0, int(std::min<juce::int64>(2048, reader->lengthInSamples - at)), at, true, true));
    EXPECT_EQ(OggChain::framesDecodedBy(*reader), reader->lengthInSamples);
}
