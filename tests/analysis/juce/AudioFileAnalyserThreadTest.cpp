#include <gtest/gtest.h>

#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "AnalysisRefusal.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/PcmFileReader.h"
#include "common/CraftedChunksStream.h"
#include "common/GeneratedStream.h"
#include "common/LoudMusicStream.h"
#include "common/PeakMemory.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
const double kPi = 3.14159265358979323846;

juce::File audioFile(const juce::String& name)
{
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("audio");
    folder.createDirectory();
    return folder.getChildFile(name);
}

// Writes a 24-bit WAV file whose sample n of channel c is signal(c, n).
juce::File writeWav(const juce::String& name, double rate, int channels, int frames,
                    const std::function<float(int, int)>& signal)
{
    const juce::File file = audioFile(name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), rate, unsigned(channels), 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(channels, 4096);
    for (int start = 0; start < frames; start += 4096)
    {
        const int n = std::min(4096, frames - start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, signal(c, start + i));
        writer->writeFromAudioSampleBuffer(buffer, 0, n);
    }
    return file;
}

float sine(double amplitude, double frequency, double rate, int n)
{
    return float(amplitude * std::sin(2.0 * kPi * frequency * n / rate));
}

// Total power of a curve's levels.
double totalPowerDb(const LearnCurve& curve, double LearnCurvePoint::*field)
{
    double sum = 0.0;
    for (const LearnCurvePoint& p : curve.points)
        if (p.*field > -150.0)
            sum += std::pow(10.0, p.*field / 10.0);
    return 10.0 * std::log10(sum);
}

// A sine's display power: amplitude² × Σw²/Σw of the analyser's window times its calibration.
double sineLevelDb(double amplitude, double rate)
{
    // The analyser's frame sizes at these rates.
    const int n = rate == 48000.0 ? 5760 : 5120;
    double sw = 0.0, sw2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = double(i) / (n - 1);
        const double w = 0.358750287312166 - 0.4882901074726 * std::cos(2 * kPi * x)
                         + 0.141279712970519 * std::cos(4 * kPi * x) - 0.011679892244715 * std::cos(6 * kPi * x);
        sw += w;
        sw2 += w * w;
    }
    return 10.0 * std::log10(amplitude * amplitude * sw2 / sw) + 37.184;
}

struct Analysis
{
    LearnControllerData data;
    int cacheEmptied = 0;
    AudioFileAnalyser analyser{ data };
    Analysis()
    {
        data.setCacheInvalidator([this] { ++cacheEmptied; });
    }
};
} // namespace

TEST(AudioFileAnalysis, StereoSineBecomesTheReference)
{
    const double rate = 44100.0, amplitude = 0.3;
    const juce::File file =
        writeWav("sine.wav", rate, 2, int(rate * 2), [&](int, int n) { return sine(amplitude, 1000.0, rate, n); });
    Analysis a;
    ASSERT_TRUE(a.analyser.analyseAudioFile(file));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
    EXPECT_TRUE(a.analyser.isFileAnalysisFinished());
    EXPECT_EQ(a.analyser.getFileAnalysisProgress(), 100);
    EXPECT_FALSE(a.data.referenceChanged(false)); // the panel sees the end through the finished state
    EXPECT_EQ(a.cacheEmptied, 1);

    LearnCurve reference;
    ASSERT_TRUE(a.data.getReference(reference));
    // The tone's band holds the level; the stereo bank is calibrated 10.063 dB down.
    int loudest = 0;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        if (reference[k].value > reference[loudest].value)
            loudest = k;
    EXPECT_EQ(loudest, 27); // 1000 Hz
    EXPECT_NEAR(totalPowerDb(reference, &LearnCurvePoint::value), sineLevelDb(amplitude, rate) - 10.063, 0.3);
    EXPECT_NEAR(totalPowerDb(reference, &LearnCurvePoint::value1), sineLevelDb(amplitude, rate) - 10.063, 0.3);
    for (const LearnCurvePoint& p : reference.points)
    {
        EXPECT_EQ(p.mono, 0);
        EXPECT_DOUBLE_EQ(p.value1, p.value2); // identical channels
        EXPECT_EQ(p.value3, -200.0);          // and no side
    }

    EXPECT_TRUE(a.analyser.finishFileAnalysis(true));
    EXPECT_EQ(a.analyser.getFileAnalysisProgress(), -1);
    EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
}

TEST(AudioFileAnalysis, MonoFileAt48kGivesMonoPoints)
{
    const double rate = 48000.0, amplitude = 0.1;
    const juce::File file =
        writeWav("mono.wav", rate, 1, int(rate * 1.5), [&](int, int n) { return sine(amplitude, 3000.0, rate, n); });
    Analysis a;
    ASSERT_TRUE(a.analyser.analyseAudioFile(file));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
    ASSERT_TRUE(a.analyser.isFileAnalysisFinished());
    LearnCurve reference;
    ASSERT_TRUE(a.data.getReference(reference));
    for (const LearnCurvePoint& p : reference.points)
        EXPECT_EQ(p, LearnCurvePoint::monoPoint(p.value));
    // Unity gain for one channel, and the 48 kHz frame size.
    EXPECT_NEAR(totalPowerDb(reference, &LearnCurvePoint::value), sineLevelDb(amplitude, rate), 0.3);
}

TEST(AudioFileAnalysis, FilesThatGiveNoCurveLeaveTheReferenceAlone)
{
    Analysis a;
    a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    a.cacheEmptied = 0;
    const juce::File text = audioFile("notes.txt");
    text.replaceWithText("not audio");
    const juce::File fake = audioFile("fake.wav");
    fake.replaceWithText("RIFF but not really");
    // A name no format takes and a missing file are refused at once; a file that only looks
    // like one by its name, once the analysis thread has opened it.
    EXPECT_FALSE(a.analyser.analyseAudioFile(text));
    EXPECT_FALSE(a.analyser.analyseAudioFile(audioFile("missing.wav")));
    EXPECT_EQ(a.analyser.getLastRefusal(), "The file could not be read as audio.");
    EXPECT_EQ(a.analyser.getFileAnalysisProgress(), -1);
    EXPECT_EQ(orvtest::refusalOf(a.analyser, fake), "The file could not be read as audio.");
    EXPECT_FALSE(a.analyser.finishFileAnalysis(true));

    // An empty file opens but holds nothing: the analysis ends without finishing.
    const juce::File empty = writeWav("empty.wav", 44100.0, 2, 0, [](int, int) { return 0.0f; });
    ASSERT_TRUE(a.analyser.analyseAudioFile(empty));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
    EXPECT_TRUE(a.analyser.hasFileAnalysisEnded());
    EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
    AudioFileAnalyser::Outcome outcome;
    ASSERT_TRUE(a.analyser.getFileAnalysisOutcome(outcome));
    EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
    EXPECT_TRUE(a.data.isPinkNoiseReference());
    EXPECT_EQ(a.cacheEmptied, 0);
    // An ended analysis is released whatever its outcome.
    EXPECT_FALSE(a.analyser.finishFileAnalysis(true));
    EXPECT_EQ(a.analyser.getFileAnalysisProgress(), -1);
}

TEST(AudioFileAnalysis, CancelledOrReplacedAnalysisNeverBecomesTheReference)
{
    const double rate = 44100.0;
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const juce::File longFile = writeWav("long.wav", rate, 1, int(rate * 60), [&](int, int) { return noise(rng); });
    const juce::File shortFile = writeWav("short.wav", rate, 2, int(rate * 1),
                                          [&](int c, int n) { return c == 0 ? sine(0.2, 500.0, rate, n) : 0.0f; });

    Analysis a;
    a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    a.cacheEmptied = 0;
    ASSERT_TRUE(a.analyser.analyseAudioFile(longFile));
    a.analyser.cancelFileAnalysis();
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
    EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
    EXPECT_LT(a.analyser.getFileAnalysisProgress(), 100);
    AudioFileAnalyser::Outcome outcome;
    ASSERT_TRUE(a.analyser.getFileAnalysisOutcome(outcome));
    EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::cancelled);
    EXPECT_TRUE(a.data.isPinkNoiseReference());
    EXPECT_EQ(a.cacheEmptied, 0);

    // A second file replaces a running analysis: only the second one reaches the reference.
    ASSERT_TRUE(a.analyser.analyseAudioFile(longFile));
    ASSERT_TRUE(a.analyser.analyseAudioFile(shortFile));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
    ASSERT_TRUE(a.analyser.isFileAnalysisFinished());
    EXPECT_EQ(a.cacheEmptied, 1);
    LearnCurve reference;
    ASSERT_TRUE(a.data.getReference(reference));
    // 500 Hz on the left only; the silent right channel reads as silence, not as 0 dB.
    EXPECT_GT(reference[23].value1, 0.0);
    EXPECT_EQ(reference[23].value2, -100.0);
}

TEST(AudioFileAnalysis, DestroyingTheOwnerStopsARunningAnalysisPromptly)
{
    const double rate = 44100.0;
    const juce::File file = writeWav("long2.wav", rate, 2, int(rate * 60),
                                     [&](int c, int n) { return sine(0.1, 200.0 + 100 * c, rate, n); });
    auto a = std::make_unique<Analysis>();
    ASSERT_TRUE(a->analyser.analyseAudioFile(file));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    a.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST(AudioFileAnalysis, ProgressOfLongFilesDoesNotOverflow)
{
    struct Case
    {
        juce::int64 position, length;
        int percent;
    };
    const juce::int64 hours = juce::int64(192000) * 3600 * 30; // 30 hours at 192 kHz
    const Case cases[] = { { 0, 2048, 0 },
                           { 2047, 2048, 99 },
                           { hours / 2, hours, 50 },
                           { juce::int64(3) << 40, juce::int64(4) << 40, 75 },
                           { std::numeric_limits<juce::int64>::max() / 2, std::numeric_limits<juce::int64>::max(),
                             50 } };
    for (const Case& c : cases)
        EXPECT_EQ(AudioFileAnalyser::progressPercent(c.position, c.length), c.percent) << c.position;
}

namespace
{
void putLe(juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte(char((v >> (8 * i)) & 0xff));
}

void putBe(juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte(char((v >> (8 * i)) & 0xff));
}

// Stereo 16-bit noise at 44.1 kHz, little-endian frames.
juce::MemoryBlock noiseFrames(int frames, unsigned seed)
{
    juce::MemoryOutputStream out;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6000, 6000);
    for (int i = 0; i < frames * 2; ++i)
        putLe(out, juce::uint32(noise(rng)) & 0xffff, 2);
    return out.getMemoryBlock();
}

// A chunk of another kind and of 200 KB after the audio, as tagging programs write: noise, so
// that it would show were it taken for audio.
juce::MemoryBlock trailingChunk(bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.write("LIST", 4);
    (bigEndian ? putBe : putLe)(out, 200000, 4);
    const juce::MemoryBlock noise = noiseFrames(50000, 99);
    out.write(noise.getData(), noise.getSize());
    return out.getMemoryBlock();
}

// The format chunk of stereo 16-bit audio at 44.1 kHz, then the head of a data chunk giving
// `dataBytes`.
void putFormatAndDataHead(juce::MemoryOutputStream& out, juce::uint32 dataBytes)
{
    out.write("fmt ", 4);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 44100 * 4, 4);
    putLe(out, 4, 2);
    putLe(out, 16, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
}

// Writes the header in `out`, then the frames and the bytes `after`, as the file `name`.
juce::File writeAudioFile(const juce::String& name, juce::MemoryOutputStream& out, const juce::MemoryBlock& frames,
                          const juce::MemoryBlock& after)
{
    out.write(frames.getData(), frames.getSize());
    out.write(after.getData(), after.getSize());
    const juce::File file = audioFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// A stereo 16-bit WAV file at 44.1 kHz whose RIFF and data chunks give the sizes given and which
// holds the frames given, then the bytes `after`.
juce::File writeWavWithSizes(const juce::String& name, juce::uint32 riffSize, juce::uint32 dataBytes,
                             const juce::MemoryBlock& frames, const juce::MemoryBlock& after = {})
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    putLe(out, riffSize, 4);
    out.write("WAVE", 4);
    putFormatAndDataHead(out, dataBytes);
    return writeAudioFile(name, out, frames, after);
}

// The same as an RF64 file, whose data chunk gives the size given and whose ds64 chunk gives
// `ds64Bytes` as the data's.
juce::File writeRf64WithSizes(const juce::String& name, juce::uint32 dataBytes, juce::uint64 ds64Bytes,
                              const juce::MemoryBlock& frames, const juce::MemoryBlock& after = {})
{
    juce::MemoryOutputStream out;
    out.write("RF64", 4);
    putLe(out, 0xffffffffu, 4);
    out.write("WAVEds64", 8);
    putLe(out, 28, 4);
    for (const juce::uint64 v : { juce::uint64(72 + frames.getSize()), ds64Bytes, ds64Bytes / 4 })
    {
        putLe(out, juce::uint32(v), 4);
        putLe(out, juce::uint32(v >> 32), 4);
    }
    putLe(out, 0, 4);
    putFormatAndDataHead(out, dataBytes);
    return writeAudioFile(name, out, frames, after);
}

// A WAV file whose data chunk claims claimedFrames frames and which holds the frames given: the
// shape of a file whose recorder wrote the header first, or of a copy that stopped part way.
juce::File writeClaimingWav(const juce::String& name, juce::uint32 claimedFrames, const juce::MemoryBlock& frames)
{
    return writeWavWithSizes(name, 36 + claimedFrames * 4, claimedFrames * 4, frames);
}

// A stereo 16-bit AIFF file at 44.1 kHz (big-endian frames) whose FORM, COMM and SSND chunks
// give the sizes given (FORM, COMM and the sound chunk's header make 54 bytes), which holds the
// frames given, then the bytes `after`.
juce::File writeAiffWithSizes(const juce::String& name, juce::uint32 formSize, juce::uint32 commFrames,
                              juce::uint32 ssndSize, const juce::MemoryBlock& frames,
                              const juce::MemoryBlock& after = {})
{
    juce::MemoryOutputStream out;
    out.write("FORM", 4);
    putBe(out, formSize, 4);
    out.write("AIFFCOMM", 8);
    putBe(out, 18, 4);
    putBe(out, 2, 2);
    putBe(out, commFrames, 4);
    putBe(out, 16, 2);
    const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write(rate44100, 10);
    out.write("SSND", 4);
    putBe(out, ssndSize, 4);
    putBe(out, 0, 4);
    putBe(out, 0, 4);
    const auto* bytes = static_cast<const unsigned char*>(frames.getData());
    for (size_t i = 0; i + 1 < frames.getSize(); i += 2)
    {
        out.writeByte(char(bytes[i + 1]));
        out.writeByte(char(bytes[i]));
    }
    out.write(after.getData(), after.getSize());
    const juce::File file = audioFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// The same as writeClaimingWav for AIFF.
juce::File writeClaimingAiff(const juce::String& name, juce::uint32 claimedFrames, const juce::MemoryBlock& frames,
                             juce::uint32 dataBytes = 0)
{
    if (dataBytes == 0)
        dataBytes = claimedFrames * 4;
    return writeAiffWithSizes(name, 4 + 26 + 16 + dataBytes, claimedFrames, 8 + dataBytes, frames);
}

// A file the framework wrote in another format from the same noise, cut to the share `keep` of its
// bytes.
juce::File writeCutCopy(juce::AudioFormat& format, const juce::String& name, const juce::MemoryBlock& frames,
                        double keep)
{
    const juce::File whole = audioFile("whole-" + name);
    whole.deleteFile();
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(whole.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        EXPECT_NE(writer, nullptr);
        const int count = int(frames.getSize() / 4);
        juce::AudioBuffer<float> buffer(2, count);
        const auto* samples = static_cast<const juce::int16*>(frames.getData());
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, float(samples[2 * i + c]) / 32768.0f);
        writer->writeFromAudioSampleBuffer(buffer, 0, count);
    }
    juce::MemoryBlock bytes;
    whole.loadFileAsData(bytes);
    const juce::File file = audioFile(name);
    file.replaceWithData(bytes.getData(), size_t(double(bytes.getSize()) * keep));
    return file;
}

// A FLAC file's copy cut right after its metadata blocks, where the first frame begins.
juce::File keepFlacMetadata(const juce::File& flac, const juce::String& name)
{
    juce::MemoryBlock bytes;
    flac.loadFileAsData(bytes);
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    size_t end = 4;
    for (bool last = false; ! last && end + 4 <= bytes.getSize();)
    {
        last = (b[end] & 0x80) != 0;
        end += 4 + ((size_t(b[end + 1]) << 16) | (size_t(b[end + 2]) << 8) | size_t(b[end + 3]));
    }
    const juce::File file = audioFile(name);
    file.replaceWithData(b, std::min(end, bytes.getSize()));
    return file;
}

// A FLAC file's copy whose stream header gives neither its total of samples nor its frame sizes
// nor its checksum, as an encoder writing to a pipe leaves them (it cannot go back to them).
juce::File streamedFlacCopy(const juce::File& flac, const juce::String& name)
{
    juce::MemoryBlock bytes;
    flac.loadFileAsData(bytes);
    auto* b = static_cast<unsigned char*>(bytes.getData());
    // STREAMINFO follows "fLaC" and its block header: frame sizes at 12..17, the 36-bit total
    // in the low nibble of 21 and in 22..25, the checksum at 26..41.
    std::fill(b + 12, b + 18, 0);
    b[21] &= 0xf0;
    std::fill(b + 22, b + 42, 0);
    const juce::File file = audioFile(name);
    file.replaceWithData(b, bytes.getSize());
    return file;
}

// An Ogg file's copy cut where its first page of audio begins: the stream's headers alone.
juce::File keepOggHeaders(const juce::File& ogg, const juce::String& name)
{
    juce::MemoryBlock bytes;
    ogg.loadFileAsData(bytes);
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    size_t page = 0;
    while (page + 27 <= bytes.getSize())
    {
        juce::int64 granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = (granule << 8) | b[page + 6 + size_t(i)];
        if (granule > 0)
            break;
        const size_t segments = b[page + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += b[page + 27 + i];
        page += 27 + segments + body;
    }
    const juce::File file = audioFile(name);
    file.replaceWithData(b, std::min(page, bytes.getSize()));
    return file;
}

// The noise as MP3, with the encoder's tag that gives the stream's length up front (unless told
// otherwise, as an encoder writing to a pipe leaves it out), cut to the share `keep` of its bytes.
juce::File writeMp3Copy(const juce::String& name, const juce::MemoryBlock& frames, double keep, int dropBytes = 0,
                        bool tagged = true)
{
    const int count = int(frames.getSize() / 4);
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_brate(lame, 192);
    lame_set_bWriteVbrTag(lame, tagged ? 1 : 0);
    EXPECT_GE(lame_init_params(lame), 0);
    std::vector<unsigned char> mp3(size_t(count) * 2 + 16384);
    std::vector<short> samples(static_cast<const short*>(frames.getData()),
                               static_cast<const short*>(frames.getData()) + count * 2);
    int size = lame_encode_buffer_interleaved(lame, samples.data(), count, mp3.data(), int(mp3.size()));
    EXPECT_GE(size, 0);
    size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    if (tagged)
    {
        std::vector<unsigned char> tag(8192);
        const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
        EXPECT_GT(tagSize, 0u);
        std::copy(tag.begin(), tag.begin() + long(tagSize), mp3.begin());
    }
    lame_close(lame);
    const juce::File file = audioFile(name);
    file.replaceWithData(mp3.data(), size_t(double(size) * keep) - size_t(dropBytes));
    return file;
}
} // namespace

// A file that holds less than its header claims (the readers fill what is missing with silence
// and report success) is analysed as far as it goes, and the user is told it was cut short; one
// that holds no frame at all is refused with that reason.
TEST(AudioFileAnalysis, AFileCutShortIsAnalysedAsFarAsItGoesOrRefused)
{
    const juce::MemoryBlock twoSeconds = noiseFrames(88200, 5);
    const juce::String noAudio = "The file holds no audio to analyze: it was cut short before its first sample.";
    const juce::String cutTo2s = "The file was cut short: its header gives 1 min 0 s of audio, but it holds only 2.0 "
                                 "seconds. The reference was made from what it holds.";
    // The oracle for what a cut file holds: the reference the same frames give as a whole file.
    const juce::File whole = writeClaimingWav("whole.wav", 88200, twoSeconds);
    LearnCurve wholeReference;
    {
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(whole));
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished());
        EXPECT_EQ(a.analyser.getNotice(), "");
        ASSERT_TRUE(a.data.getReference(wholeReference));
    }

    juce::FlacAudioFormat flac;
    juce::MemoryBlock twoSecondsAndHalfAFrame(twoSeconds);
    twoSecondsAndHalfAFrame.append("\x01\x02", 2);
    enum Ends
    {
        refused,   // before the analysis, with the text
        failed,    // by the analysis, with the text
        completed, // with the notice (its start, for a decoder's cut)
    };
    struct Case
    {
        const char* what;
        juce::File file;
        Ends ends;
        juce::String text;
        bool sameAsWhole; // a reference identical to the whole file's
    };
    const juce::String decoderCut = "The file was cut short: its header gives 2.0 seconds of audio, but it holds only ";
    // The two lengths differ in their digits, however little is missing: 132,168 of 132,300
    // frames, and an MP3 missing part of its last frame (the 78th of 1152 samples, 88,200 tagged).
    const juce::String lastThousandth = "The file was cut short: its header gives 3.000 seconds of audio, but it holds "
                                        "only 2.997 seconds. The reference was made from what it holds.";
    const juce::String mp3LastFrame = "The file was cut short: its header gives 2.00 seconds of audio, but it holds "
                                      "only 1.97 seconds. The reference was made from what it holds.";
    const juce::String oggCut = "The file was cut short: its audio stops without its end mark, after ";
    juce::OggVorbisAudioFormat ogg;
    const juce::File wholeOgg = writeCutCopy(ogg, "whole.ogg", twoSeconds, 1.0);
    const Case cases[] = {
        { "44-byte WAV header claiming 20 s", writeClaimingWav("header20s.wav", 20 * 44100, {}), refused, noAudio,
          false },
        { "54-byte AIFF header claiming 20 s", writeClaimingAiff("header20s.aiff", 20 * 44100, {}), refused, noAudio,
          false },
        { "44-byte WAV header claiming 5.6 hours",
          writeClaimingWav("header5h.wav", juce::uint32(5.6 * 3600 * 44100), {}), refused, noAudio, false },
        { "WAV of 2 s claiming 60 s", writeClaimingWav("cut60s.wav", 60 * 44100, twoSeconds), completed, cutTo2s,
          true },
        { "AIFF of 2 s claiming 60 s", writeClaimingAiff("cut60s.aiff", 60 * 44100, twoSeconds), completed, cutTo2s,
          true },
        // One length given, the other marked unknown: the given one is the header's.
        { "AIFF of 2 s whose COMM claims 60 s, SSND size 0",
          writeAiffWithSizes("cut60s-ssnd0.aiff", 0, 60 * 44100, 0, twoSeconds), completed, cutTo2s, true },
        { "AIFF of 2 s whose SSND claims 60 s, COMM frames 0xFFFFFFFF",
          writeAiffWithSizes("cut60s-commff.aiff", 0, 0xffffffffu, 8 + 60 * 44100 * 4, twoSeconds), completed, cutTo2s,
          true },
        { "RF64 of 2 s whose ds64 claims 60 s",
          writeRf64WithSizes("cut60s.rf64.wav", 0xffffffffu, 60 * 44100 * 4, twoSeconds), completed, cutTo2s, true },
        // Longer than the longest analysed, but a length a recording may have: still a claim.
        { "RF64 of 2 s whose ds64 claims 13 hours",
          writeRf64WithSizes("cut13h.rf64.wav", 0xffffffffu, juce::uint64(13) * 3600 * 44100 * 4, twoSeconds),
          completed,
          "The file was cut short: its header gives 13 h 0 min of audio, but it holds only 2.0 seconds. The "
          "reference was made from what it holds.",
          true },
        { "WAV of 2 s and half a frame claiming 60 s",
          writeClaimingWav("cutmidframe.wav", 60 * 44100, twoSecondsAndHalfAFrame), completed, cutTo2s, true },
        { "whole WAV", whole, completed, {}, true },
        { "FLAC cut in half", writeCutCopy(flac, "half.flac", twoSeconds, 0.6), completed, decoderCut, false },
        { "FLAC cut after its header",
          keepFlacMetadata(writeCutCopy(flac, "header.flac", twoSeconds, 1.0), "metadata.flac"), failed, noAudio,
          false },
        { "MP3 cut in half", writeMp3Copy("half.mp3", twoSeconds, 0.5), completed, decoderCut, false },
        { "WAV of 3 s missing its last 0.1 %", writeClaimingWav("thousandth.wav", 132300, noiseFrames(132168, 6)),
          completed, lastThousandth, false },
        { "MP3 missing 40 bytes of its last frame", writeMp3Copy("lastframe.mp3", twoSeconds, 1.0, 40), completed,
          mp3LastFrame, false },
        { "whole MP3", writeMp3Copy("whole.mp3", twoSeconds, 1.0), completed, {}, false },
        // An Ogg stream gives no length up front: its missing end mark tells it was cut.
        { "Ogg cut in half", writeCutCopy(ogg, "half.ogg", twoSeconds, 0.5), completed, oggCut, false },
        { "whole Ogg", wholeOgg, completed, {}, false },
        { "Ogg cut after its headers", keepOggHeaders(wholeOgg, "headers.ogg"), refused, noAudio, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Analysis a;
        a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (c.ends == refused)
        {
            EXPECT_EQ(orvtest::refusalOf(a.analyser, c.file), c.text);
            EXPECT_TRUE(a.data.isPinkNoiseReference());
            continue;
        }
        ASSERT_TRUE(a.analyser.analyseAudioFile(c.file)) << a.analyser.getLastRefusal();
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        // The analysis of 2 s at most, not of the minute the header claims.
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
        if (c.ends == failed)
        {
            EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
            EXPECT_EQ(a.analyser.getFailureReason(), c.text);
            EXPECT_TRUE(a.data.isPinkNoiseReference());
            continue;
        }
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        if (c.text.isEmpty())
            EXPECT_EQ(a.analyser.getNotice(), "");
        else
            EXPECT_TRUE(a.analyser.getNotice().startsWith(c.text)) << a.analyser.getNotice();
        LearnCurve reference;
        ASSERT_TRUE(a.data.getReference(reference));
        EXPECT_FALSE(a.data.isPinkNoiseReference());
        if (c.sameAsWhole)
            EXPECT_TRUE(reference == wholeReference);
        else
            EXPECT_GT(reference[30].value, -150.0); // noise, not the silence past the cut
    }
}

// A header written before its writer knew the length (streaming to a pipe) marks the length
// unknown: the file is read to the end of its audio, as a whole file, with no notice of a cut.
// Metadata a writer put after such audio (whole chunks that run exactly to the file's end) is
// not audio: the audio ends where they begin, and the user is told, since that is a guess. A
// mark in one size field does not override another that is honest: the audio ends where that
// one says, so a chunk after it is not taken for audio and a copy cut short is told.
TEST(AudioFileAnalysis, AHeaderMarkingItsLengthUnknownIsReadToTheEndOfItsAudio)
{
    // Two seconds, as much as a steady reference takes: no notice at all.
    const juce::MemoryBlock second = noiseFrames(88200, 8);
    const juce::uint32 bytes = juce::uint32(second.getSize());
    LearnCurve wholeReference;
    {
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(writeClaimingWav("sized.wav", 88200, second)));
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished());
        ASSERT_TRUE(a.data.getReference(wholeReference));
    }
    const juce::MemoryBlock wavChunk = trailingChunk(false), aiffChunk = trailingChunk(true);
    juce::FlacAudioFormat flac;
    const juce::File streamedFlac = streamedFlacCopy(writeCutCopy(flac, "sized.flac", second, 1.0), "streamed.flac");
    const juce::String noAudio = "The file holds no audio to analyze.";
    enum Ends
    {
        whole,        // the reference of the whole file, no notice
        cutShort,     // the same, told it was cut short
        beforeChunk,  // the same, told the audio was taken to end where the chunk after it begins
        beforeChunks, // the same with the four chunks below
        pastChunks,   // a reference of the audio and the chunks, told they look like metadata
        tooMany,      // the same, for more chunks than are followed
        nothing,      // no reference: no audio
    };
    // Four chunks after the audio: one of 26 bytes (that fill no whole frames), one of an odd size
    // with its pad byte, one empty, one of 200 KB.
    juce::MemoryBlock fourChunks;
    fourChunks.append("LIST\x1a\0\0\0INFOISFT\x0e\0\0\0Lavf60.16.100\0", 34);
    fourChunks.append("bext\x03\0\0\0abc\0cue \0\0\0\0", 20);
    fourChunks.append(wavChunk.getData(), wavChunk.getSize());
    // Chunks whose last claims a byte more than the file holds: what looks like metadata, read as audio.
    juce::MemoryBlock offByOne = fourChunks;
    offByOne.removeSection(offByOne.getSize() - 1, 1);
    juce::MemoryBlock manyChunks;
    for (int i = 0; i <= PcmFileReader::kMostTrailingChunks; ++i)
        manyChunks.append("JUNK\0\0\0\0", 8);
    struct Case
    {
        const char* what;
        juce::File file;
        Ends ends;
    };
    const Case cases[] = {
        { "RIFF and data sizes 0xFFFFFFFF", writeWavWithSizes("ff.wav", 0xffffffffu, 0xffffffffu, second), whole },
        { "data size 0xFFFFFFFF", writeWavWithSizes("ffdata.wav", 36 + bytes, 0xffffffffu, second), whole },
        { "RIFF size 0xFFFFFFFF, data size 0", writeWavWithSizes("ffzero.wav", 0xffffffffu, 0, second), whole },
        { "RIFF and data sizes 0", writeWavWithSizes("zero.wav", 0, 0, second), whole },
        { "sizes just under 2 GiB", writeWavWithSizes("near2g.wav", 0x7ffff024u, 0x7ffff000u, second), whole },
        { "AIFF frame count of just under 2 GiB",
          writeClaimingAiff("near2g.aiff", 0x7f000000u / 4, second, 0x7f000008u), whole },
        { "AIFF with FORM, COMM frames and SSND sizes 0", writeAiffWithSizes("pipe.aiff", 0, 0, 0, second), whole },
        // An RF64 data size in the ds64 chunk that no file has: 0, or from 2^62 on.
        { "RF64 with ds64 data size 0", writeRf64WithSizes("ds64-0.wav", 0xffffffffu, 0, second), whole },
        { "RF64 with ds64 data size 2^63 - 1",
          writeRf64WithSizes("ds64-big.wav", 0xffffffffu, (juce::uint64(1) << 63) - 1, second), whole },
        { "RF64 with ds64 data size 2^64 - 1", writeRf64WithSizes("ds64-ff.wav", 0xffffffffu, ~juce::uint64(0), second),
          whole },
        // Nor one longer than any recording runs (it was shown as a claim of 7,262,040,215 hours).
        { "RF64 with ds64 data size 2^62 - 1",
          writeRf64WithSizes("ds64-62.wav", 0xffffffffu, (juce::uint64(1) << 62) - 1, second), whole },
        { "RF64 with ds64 data size of 1,001 hours",
          writeRf64WithSizes("ds64-1001h.wav", 0xffffffffu, juce::uint64(1001) * 3600 * 44100 * 4, second), whole },
        { "AIFF with FORM, COMM frames and SSND sizes 0xFFFFFFFF",
          writeAiffWithSizes("ff.aiff", 0xffffffffu, 0xffffffffu, 0xffffffffu, second), whole },
        { "FLAC whose header gives no total", streamedFlac, whole },
        // An honest size next to a mark, then a chunk of 200 KB.
        { "RIFF size 0, data size honest", writeWavWithSizes("riff0.wav", 0, bytes, second, wavChunk), whole },
        { "RIFF size 0xFFFFFFFF, data size honest",
          writeWavWithSizes("riffff.wav", 0xffffffffu, bytes, second, wavChunk), whole },
        { "FORM size 0, COMM and SSND honest", writeAiffWithSizes("form0.aiff", 0, 88200, 8 + bytes, second, aiffChunk),
          whole },
        { "COMM frames 0xFFFFFFFF, SSND honest",
          writeAiffWithSizes("commff.aiff", 0xffffffffu, 0xffffffffu, 8 + bytes, second, aiffChunk), whole },
        { "COMM frames honest, SSND size 0", writeAiffWithSizes("ssnd0.aiff", 0, 88200, 0, second, aiffChunk), whole },
        { "RF64 data size honest, ds64 data size 2^64 - 1",
          writeRf64WithSizes("rf64-data.wav", bytes, ~juce::uint64(0), second, wavChunk), whole },
        { "RF64 data size honest, ds64 data size 0", writeRf64WithSizes("rf64-data0.wav", bytes, 0, second, wavChunk),
          whole },
        { "RF64 data size honest, ds64 data size 400,000 bytes more",
          writeRf64WithSizes("rf64-data-ds64more.wav", bytes, bytes + 400000, second, wavChunk), whole },
        // A mark, then metadata after the audio.
        { "data size 0xFFFFFFFF, then a chunk",
          writeWavWithSizes("ffdata-chunk.wav", 0xffffffffu, 0xffffffffu, second, wavChunk), beforeChunk },
        { "data size 0, then a chunk", writeWavWithSizes("zero-chunk.wav", 0, 0, second, wavChunk), beforeChunk },
        { "data size just under 2 GiB, then a chunk",
          writeWavWithSizes("near2g-chunk.wav", 0x7ffff024u, 0x7ffff000u, second, wavChunk), beforeChunk },
        { "RF64 with ds64 data size 0, then a chunk",
          writeRf64WithSizes("ds64-0-chunk.wav", 0xffffffffu, 0, second, wavChunk), beforeChunk },
        { "RF64 with ds64 data size 2^62 - 1, then a chunk",
          writeRf64WithSizes("ds64-62-chunk.wav", 0xffffffffu, (juce::uint64(1) << 62) - 1, second, wavChunk),
          beforeChunk },
        { "AIFF with sizes 0, then a chunk", writeAiffWithSizes("pipe-chunk.aiff", 0, 0, 0, second, aiffChunk),
          beforeChunk },
        { "AIFF with sizes 0xFFFFFFFF, then a chunk",
          writeAiffWithSizes("ff-chunk.aiff", 0xffffffffu, 0xffffffffu, 0xffffffffu, second, aiffChunk), beforeChunk },
        { "data size 0xFFFFFFFF, then four chunks",
          writeWavWithSizes("ffdata-chunks.wav", 0xffffffffu, 0xffffffffu, second, fourChunks), beforeChunks },
        { "data size 0xFFFFFFFF, then chunks that claim a byte more than the file holds",
          writeWavWithSizes("ffdata-offbyone.wav", 0xffffffffu, 0xffffffffu, second, offByOne), pastChunks },
        { "data size 0xFFFFFFFF, then 65,537 chunks",
          writeWavWithSizes("ffdata-many.wav", 0xffffffffu, 0xffffffffu, second, manyChunks), tooMany },
        { "RIFF size 0xFFFFFFFF, data size of 60 s",
          writeWavWithSizes("riffff-cut.wav", 0xffffffffu, 60 * 44100 * 4, second), cutShort },
        { "RIFF size 0, data size 0, then a chunk", writeWavWithSizes("empty-chunk.wav", 0, 0, {}, wavChunk), nothing },
        { "RIFF size 0xFFFFFFFF, data size 0, nothing after", writeWavWithSizes("empty-ff.wav", 0xffffffffu, 0, {}),
          nothing },
        { "AIFF with sizes 0 and no audio", writeAiffWithSizes("pipe-empty.aiff", 0, 0, 0, {}), nothing },
        { "FLAC without a total, cut after its header", keepFlacMetadata(streamedFlac, "streamed-metadata.flac"),
          nothing },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Analysis a;
        a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        const bool started = a.analyser.analyseAudioFile(c.file);
        if (c.ends == nothing)
        {
            // Refused at once or by the analysis, as long as the reason is told.
            if (started)
            {
                ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
                EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
            }
            EXPECT_EQ(started ? a.analyser.getFailureReason() : a.analyser.getLastRefusal(), noAudio);
            EXPECT_TRUE(a.data.isPinkNoiseReference());
            continue;
        }
        ASSERT_TRUE(started) << a.analyser.getLastRefusal();
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        EXPECT_EQ(a.analyser.getFileAnalysisProgress(), 100);
        if (c.ends == whole)
            EXPECT_EQ(a.analyser.getNotice(), "");
        else if (c.ends == cutShort)
            EXPECT_EQ(a.analyser.getNotice(), "The file was cut short: its header gives 1 min 0 s of audio, but it "
                                              "holds only 2.0 seconds. The reference was made from what it holds.");
        else if (c.ends == beforeChunks)
            EXPECT_EQ(a.analyser.getNotice(), "The file's header does not give the length of its audio: its audio was "
                                              "taken to end after 2.0 seconds, where chunks of other data (LIST, "
                                              "bext, cue, LIST; 195.4 KB, 36.2 % of the file) run to the file's end. "
                                              "The reference was made from the audio before them.");
        else if (c.ends == tooMany)
            EXPECT_EQ(a.analyser.getNotice(), "The file's header does not give the length of its audio: its audio was "
                                              "read to the file's end, 5.0 seconds, though after 2.0 seconds it holds "
                                              "what looks like other data (JUNK, JUNK, JUNK, JUNK, ...; 512.0 KB, 59.8 "
                                              "% of the file), more than 65,536 chunks. It was analysed as audio: if "
                                              "it is none, the reference is off.");
        else if (c.ends == pastChunks)
            EXPECT_EQ(a.analyser.getNotice(), "The file's header does not give the length of its audio: its audio was "
                                              "read to the file's end, 3.1 seconds, though after 2.0 seconds it holds "
                                              "what looks like other data (LIST, bext, cue, LIST; 195.4 KB, 36.2 % of "
                                              "the file), not whole chunks that run to the file's end. It was analysed "
                                              "as audio: if it is none, the reference is off.");
        else
            EXPECT_EQ(a.analyser.getNotice(), "The file's header does not give the length of its audio: its audio was "
                                              "taken to end after 2.0 seconds, where a chunk of other data (LIST; "
                                              "195.3 KB, 36.2 % of the file) runs to the file's end. The reference "
                                              "was made from the audio before it.");
        LearnCurve reference;
        ASSERT_TRUE(a.data.getReference(reference));
        EXPECT_EQ(reference == wholeReference, c.ends != pastChunks && c.ends != tooMany);
    }
}

namespace
{
// What follows the audio: bytes, each followed by as many bytes that the file holds as a hole.
using SparseTail = std::vector<std::pair<juce::MemoryBlock, juce::uint32>>;

// A stereo 16-bit WAV file at 44.1 kHz whose data chunk gives `dataBytes` and which holds `held`
// bytes of audio, then `after`: a sparse file, so sizes past 4 GiB take neither disk nor time.
// Its audio is silence but for its last frame, (0x1234, 0x5678).
juce::File writeSparseWav(const juce::String& name, juce::uint32 dataBytes, juce::int64 held, const SparseTail& after)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    putLe(out, 0xffffffffu, 4);
    out.write("WAVE", 4);
    putFormatAndDataHead(out, dataBytes);
    const juce::File file = audioFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    juce::int64 end = 44 + held;
    {
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(stream.openedOk());
        EXPECT_TRUE(stream.setPosition(end - 4));
        stream.write("\x34\x12\x78\x56", 4);
        for (const auto& [bytes, hole] : after)
        {
            EXPECT_TRUE(stream.setPosition(end));
            stream.write(bytes.getData(), bytes.getSize());
            end += juce::int64(bytes.getSize()) + hole;
        }
    }
    EXPECT_EQ(::truncate(file.getFullPathName().toRawUTF8(), end), 0);
    return file;
}
} // namespace

// A RIFF file's sizes have 32 bits: a writer that puts more than 4 GiB of audio in one leaves its
// data size less whole multiples of 4 GiB, and only the first part was read, without a word (10.4
// of 51.8 minutes). Where what follows the size given is not whole chunks, the audio runs that
// size plus the multiple of 4 GiB that ends it at the file's end, at whole chunks or where a chunk
// of metadata begins; failing that, the size given holds (gigabytes of silence after it were read
// as 8 h of audio). A file whose size is honest stays exactly as it says.
TEST(AudioFileAnalysis, AWavFileOfMoreThan4GiBOfAudioIsReadWholeThoughItsDataSizeWrapped)
{
    const juce::int64 fourGiB = juce::int64(1) << 32, second = 44100 * 4;
    const SparseTail list = { { juce::MemoryBlock("LIST\x04\0\0\0INFO", 12), 0 } };
    const juce::MemoryBlock junk("JUNK\0\0\0\x80", 8);
    const SparseTail twoHalves = { { junk, 0x80000000u }, { junk, 0x80000000u } }; // 2 GiB each
    using End = PcmFileReader::End;
    struct Case
    {
        const char* what;
        juce::uint32 dataBytes;
        juce::int64 held;
        SparseTail after;
        juce::int64 frames;
        End end;
        bool overflowed;
    };
    const Case cases[] = {
        { "4 GiB and 1 s of audio, nothing after",
          juce::uint32(second),
          fourGiB + second,
          {},
          (fourGiB + second) / 4,
          End::header,
          true },
        { "4 GiB and 1 s of audio, then a chunk", juce::uint32(second), fourGiB + second, list, (fourGiB + second) / 4,
          End::header, true },
        { "1 s of audio with its size, then chunks of 4 GiB", juce::uint32(second), second, twoHalves, second / 4,
          End::header, false },
        // What follows an honest size is no audio unless a wrapped size ends where metadata begins:
        // it is left out, and told unless it is whole chunks.
        { "1 s of audio with its size, then 5 GiB of silence",
          juce::uint32(second),
          second,
          { { juce::MemoryBlock(8, true), juce::uint32(0xffffffffu) }, { juce::MemoryBlock(8, true), 0x40000000u } },
          second / 4,
          End::beforeStrayBytes,
          false },
        { "1 s of audio with its size, then chunks of other ids of 5 GiB",
          juce::uint32(second),
          second,
          { { juce::MemoryBlock("abcd\0\0\0\xa0", 8), 0xa0000000u },
            { juce::MemoryBlock("efgh\0\0\0\xa0", 8), 0xa0000000u } },
          second / 4,
          End::header,
          false },
        { "4 GiB and 1 s of audio, then 100 KiB that are no chunk",
          juce::uint32(second),
          fourGiB + second,
          { { juce::MemoryBlock(100 << 10, true), 0 } },
          second / 4,
          End::beforeStrayBytes,
          false },
        // Bytes after the audio that are no chunk: the wrapped size holds, and they are left out.
        { "4 GiB and 1 s of audio, then 3,001 bytes that are no chunk",
          juce::uint32(second),
          fourGiB + second,
          { { juce::MemoryBlock(3001, true), 0 } },
          (fourGiB + second) / 4,
          End::beforeStrayBytes,
          true },
        { "4 GiB and 1 s of audio, then a chunk and an ID3 tag",
          juce::uint32(second),
          fourGiB + second,
          { { juce::MemoryBlock("LIST\x04\0\0\0INFOID3\x03\0\0\0\0\0\0", 22), 0 } },
          (fourGiB + second) / 4,
          End::header,
          true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = writeSparseWav("over4g.wav", c.dataBytes, c.held, c.after);
        PcmFileReader reader(new juce::FileInputStream(file), false, {});
        EXPECT_EQ(reader.walk(), PcmFileReader::Walk::found);
        EXPECT_EQ(reader.lengthInSamples, c.frames);
        EXPECT_EQ(reader.claimedFrames(), c.frames);
        EXPECT_EQ(reader.audioEnd(), c.end);
        EXPECT_EQ(reader.sizeOverflowed(), c.overflowed);
        // The audio's last frame is the one read last, where all of it is read.
        int left = 0, right = 0;
        int* channels[] = { &left, &right };
        ASSERT_TRUE(reader.readSamples(channels, 2, 0, reader.lengthInSamples - 1, 1));
        EXPECT_EQ(left, c.frames * 4 == c.held ? 0x1234 << 16 : 0);
        EXPECT_EQ(right, c.frames * 4 == c.held ? 0x5678 << 16 : 0);
        file.deleteFile();
    }
}

// More than 4 GiB after the size a RIFF file's header gives that are no chunks (gigabytes of
// zeros after 1 s, a wrapped size followed by more than 64 KiB of stray bytes, which kept its
// first 10.4 of 51.8 minutes) are left out, and the user is told what was.
TEST(AudioFileAnalysis, WhatIsLeftOutAfterTheSizeGivenIsTold)
{
    const juce::int64 fourGiB = juce::int64(1) << 32, second = 44100 * 4;
    struct Case
    {
        const char* what;
        juce::int64 held;
        SparseTail after;
        juce::String notice;
    };
    const Case cases[] = {
        { "1 s of audio with its size, then 5 GiB of zeros",
          second,
          { { juce::MemoryBlock(8, true), juce::uint32(0xffffffffu) }, { juce::MemoryBlock(8, true), 0x40000000u } },
          "The file holds 5.0 GB after the 1.0 seconds of audio its header gives, which are no chunks of other data: "
          "they were left out. If they are audio beyond 4 GB, whose size a header cannot give, the reference is off." },
        { "4 GiB and 1 s of audio, then 100 KiB that are no chunk",
          fourGiB + second,
          { { juce::MemoryBlock(100 << 10, true), 0 } },
          "The file holds 4.0 GB after the 1.0 seconds of audio its header gives, which are no chunks of other data: "
          "they were left out. If they are audio beyond 4 GB, whose size a header cannot give, the reference is off." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = writeSparseWav("leftout.wav", juce::uint32(second), c.held, c.after);
        {
            // Noise in the second the header gives, so that it is analysed.
            juce::FileOutputStream stream(file);
            ASSERT_TRUE(stream.openedOk() && stream.setPosition(44));
            const juce::MemoryBlock noise = noiseFrames(44100, 12);
            stream.write(noise.getData(), noise.getSize());
        }
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(file));
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(30000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        EXPECT_TRUE(a.analyser.getNotice().startsWith(c.notice)) << a.analyser.getNotice();
        file.deleteFile();
    }
}

namespace
{
enum class Coding
{
    int16,
    int24,
    float32,
};

// How a writer streaming to a pipe leaves the length unknown.
enum class Mark
{
    wavData0,
    wavDataFF,
    rf64Ds64Zero,
    aiff0,
    aiffFF,
};

// The bytes of a file at 44.1 kHz of `coding` (stereo unless `channels` says) whose header leaves
// the length unknown as `mark` says, holding `frames` of `samples` (interleaved, in [-1, 1)), then
// `after`.
juce::MemoryBlock streamedFile(Mark mark, Coding coding, const std::vector<float>& samples, int frames,
                               const juce::MemoryBlock& after, int channels = 2)
{
    const bool aiff = mark == Mark::aiff0 || mark == Mark::aiffFF;
    const int bytes = coding == Coding::int16 ? 2 : coding == Coding::int24 ? 3 : 4;
    const auto put = aiff ? putBe : putLe;
    juce::MemoryOutputStream out;
    const juce::uint32 size = mark == Mark::wavData0 || mark == Mark::aiff0 ? 0u : 0xffffffffu;
    if (aiff)
    {
        out.write("FORM", 4);
        put(out, size, 4);
        out.write(coding == Coding::float32 ? "AIFCCOMM" : "AIFFCOMM", 8);
        put(out, coding == Coding::float32 ? 24 : 18, 4);
        put(out, juce::uint32(channels), 2);
        put(out, size, 4);
        put(out, juce::uint32(8 * bytes), 2);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write(rate44100, 10);
        if (coding == Coding::float32)
            out.write("fl32\0\0", 6);
        out.write("SSND", 4);
        put(out, size, 4);
        put(out, 0, 4);
        put(out, 0, 4);
    }
    else
    {
        out.write(mark == Mark::rf64Ds64Zero ? "RF64" : "RIFF", 4);
        put(out, size, 4);
        out.write("WAVE", 4);
        if (mark == Mark::rf64Ds64Zero)
        {
            out.write("ds64", 4);
            put(out, 28, 4);
            for (int i = 0; i < 7; ++i)
                put(out, 0, 4);
        }
        out.write("fmt ", 4);
        put(out, 16, 4);
        put(out, coding == Coding::float32 ? 3 : 1, 2);
        put(out, juce::uint32(channels), 2);
        put(out, 44100, 4);
        put(out, juce::uint32(44100 * channels * bytes), 4);
        put(out, juce::uint32(channels * bytes), 2);
        put(out, juce::uint32(8 * bytes), 2);
        out.write("data", 4);
        put(out, mark == Mark::rf64Ds64Zero ? 0xffffffffu : size, 4);
    }
    for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
    {
        const float s = samples[i];
        juce::uint32 word = 0;
        if (coding == Coding::float32)
            std::memcpy(&word, &s, 4);
        else
            word = juce::uint32(std::lround(double(s) * (coding == Coding::int16 ? 32768.0 : 8388608.0)));
        put(out, word & (bytes == 4 ? 0xffffffffu : (1u << (8 * bytes)) - 1), bytes);
    }
    out.write(after.getData(), after.getSize());
    return out.getMemoryBlock();
}

// A chunk of `size` bytes of noise with its pad byte, its size as `id` and `claimed` say.
juce::MemoryBlock noiseChunk(const char* id, juce::uint32 size, bool bigEndian, juce::int64 claimed = -1)
{
    juce::MemoryOutputStream out;
    out.write(id, 4);
    (bigEndian ? putBe : putLe)(out, claimed < 0 ? size : juce::uint32(claimed), 4);
    juce::MemoryBlock body(size + (size & 1), true);
    std::mt19937 rng(size);
    auto* bytes = static_cast<unsigned char*>(body.getData());
    for (juce::uint32 i = 0; i < size; ++i)
        bytes[i] = (unsigned char) rng();
    out.write(body.getData(), body.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock joined(std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const juce::MemoryBlock& part : parts)
        all.append(part.getData(), part.getSize());
    return all;
}

std::vector<float> noiseSamples(int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> samples(size_t(frames) * 2);
    for (float& s : samples)
        s = std::clamp(noise(rng), -0.9f, 0.9f);
    return samples;
}
} // namespace

// After an audio of unknown length, what a writer put there is found whatever the sizes of its
// chunks: only the first begins where a frame ends, and each next one after the last one's size
// and pad byte (a 26- or 34-byte LIST, a 14-byte bext or an odd chunk before a large one were read
// as audio, 10.5-62 dB off, and floats refused as damaged). Only metadata beyond reasonable doubt
// is left out: bytes that look like it but do not run as whole chunks to the file's end, more
// chunks than are followed, or more than metadata takes are read as audio, and the user is told.
TEST(AudioFileAnalysis, MetadataAfterAnAudioOfUnknownLengthIsFoundWhateverTheSizesOfItsChunks)
{
    constexpr int kFrames = 2 * 44100;
    const std::vector<float> samples = noiseSamples(kFrames, 3);
    using End = PcmFileReader::End;
    using Doubt = PcmFileReader::Doubt;
    struct Case
    {
        juce::String what;
        std::function<juce::MemoryBlock(bool)> after; // for big-endian sizes or not
        Doubt doubt;
        juce::String ids;
        juce::int64 bytes = -1; // of the metadata; -1 for all that follows the audio
    };
    std::vector<Case> cases;
    struct Leading
    {
        const char* id;
        juce::uint32 size;
    };
    for (const Leading first :
         { Leading{ "bext", 14 }, Leading{ "LIST", 26 }, Leading{ "LIST", 34 }, Leading{ "odd ", 5 } })
        for (const Leading large : { Leading{ "iXML", 65536 }, Leading{ "LIST", 200000 } })
            cases.push_back(
                { juce::String(first.size) + "-byte " + first.id + ", then a " + large.id + " of "
                      + juce::String(large.size),
                  [=](bool be) {
                      return joined({ noiseChunk(first.id, first.size, be), noiseChunk(large.id, large.size, be) });
                  },
                  Doubt::none, juce::String(first.id).trimEnd() + ", " + large.id });
    const auto many = [](int count) {
        return [count](bool) {
            juce::MemoryOutputStream out;
            for (int i = 0; i < count; ++i)
                out.write("JUNK\0\0\0\0", 8);
            return out.getMemoryBlock();
        };
    };
    cases.push_back({ "five small chunks",
                      [](bool be) {
                          return joined({ noiseChunk("JUNK", 0, be), noiseChunk("PAD ", 3, be),
                                          noiseChunk("cue ", 4, be), noiseChunk("bext", 7, be),
                                          noiseChunk("LIST", 2, be) });
                      },
                      Doubt::none, "JUNK, PAD, cue, bext, ..." });
    cases.push_back({ "65,536 chunks", many(65536), Doubt::none, "JUNK, JUNK, JUNK, JUNK, ..." });
    cases.push_back({ "65,537 chunks", many(65537), Doubt::tooManyChunks, "JUNK, JUNK, JUNK, JUNK, ..." });
    cases.push_back({ "a chunk more than three quarters of the file",
                      [](bool be) { return noiseChunk("LIST", 4000000, be); }, Doubt::tooLarge, "LIST" });
    cases.push_back({ "a chain that claims a byte more than the file holds",
                      [](bool be) {
                          return joined({ noiseChunk("LIST", 26, be), noiseChunk("iXML", 100, be, 101) });
                      },
                      Doubt::notWholeChunks, "LIST, iXML" });
    cases.push_back(
        { "a stray byte after the chunks",
          [](bool be) {
              return joined({ noiseChunk("LIST", 26, be), noiseChunk("iXML", 100, be), juce::MemoryBlock("\x01", 1) });
          },
          Doubt::notWholeChunks, "LIST, iXML" });
    cases.push_back({ "a chunk that claims 100 bytes less than it holds",
                      [](bool be) {
                          juce::MemoryBlock chunk = noiseChunk("LIST", 2000, be);
                          juce::MemoryOutputStream size;
                          (be ? putBe : putLe)(size, 1900, 4);
                          chunk.copyFrom(size.getData(), 4, 4);
                          return chunk;
                      },
                      Doubt::notWholeChunks, "LIST" });
    cases.push_back({ "an ID3 tag after the chunks",
                      [](bool be) {
                          return joined({ noiseChunk("LIST", 34, be), juce::MemoryBlock("ID3\x03\0\0\0\0\0\x06", 10),
                                          juce::MemoryBlock("TIT2\0\0", 6) });
                      },
                      Doubt::none, "LIST, ID3v2 tag" });
    // Chunks of ids not of the list before metadata, whatever their sizes; alone they are told.
    cases.push_back({ "a 1,500-byte chunk of another id, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("XYZW", 1500, be), noiseChunk("LIST", 26, be) });
                      },
                      Doubt::none, "XYZW, LIST" });
    cases.push_back({ "a 100,001-byte chunk of another id, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("odd ", 100001, be), noiseChunk("LIST", 26, be) });
                      },
                      Doubt::none, "odd, LIST" });
    cases.push_back(
        { "two 40-byte chunks of other ids, then a LIST",
          [](bool be) {
              return joined({ noiseChunk("abcd", 40, be), noiseChunk("efgh", 40, be), noiseChunk("LIST", 26, be) });
          },
          Doubt::none, "abcd, efgh, LIST" });
    cases.push_back({ "a 64 KB chunk of another id alone", [](bool be) { return noiseChunk("XYZW", 65536, be); },
                      Doubt::otherIds, "XYZW" });
    // Tags written raw after the audio (a picture in an ID3 tag of version 2, one of version 1 last).
    const auto id3v2 = [](juce::uint32 size) {
        juce::MemoryOutputStream out;
        out.write("ID3\x03\0\0", 6);
        for (const int shift : { 21, 14, 7, 0 })
            out.writeByte(char((size >> shift) & 0x7f));
        const juce::MemoryBlock body = noiseChunk("APIC", size - 8, false);
        out.write(body.getData(), size);
        return out.getMemoryBlock();
    };
    juce::MemoryBlock id3v1("TAGTitle", 8);
    id3v1.append(juce::MemoryBlock(127 - 8, true).getData(), 127 - 8);
    id3v1.append("\x0c", 1);
    cases.push_back({ "a 200 KB ID3v2 tag", [=](bool) { return id3v2(200000); }, Doubt::none, "ID3v2 tag" });
    cases.push_back({ "a 200 KB ID3v2 tag, then a LIST",
                      [=](bool be) {
                          return joined({ id3v2(200000), noiseChunk("LIST", 26, be) });
                      },
                      Doubt::none, "ID3v2 tag, LIST" });
    cases.push_back({ "a LIST, then a 200 KB ID3v2 tag",
                      [=](bool be) {
                          return joined({ noiseChunk("LIST", 26, be), id3v2(200000) });
                      },
                      Doubt::none, "LIST, ID3v2 tag" });
    cases.push_back({ "an ID3v1 tag", [=](bool) { return id3v1; }, Doubt::none, "ID3v1 tag" });
    cases.push_back({ "a LIST, then an ID3v1 tag",
                      [=](bool be) {
                          return joined({ noiseChunk("LIST", 26, be), id3v1 });
                      },
                      Doubt::none, "LIST, ID3v1 tag" });
    // A writer that left out the pad byte of an odd chunk.
    cases.push_back({ "an odd LIST without its pad byte, then an iXML",
                      [](bool be) {
                          juce::MemoryBlock list = noiseChunk("LIST", 27, be);
                          list.setSize(list.getSize() - 1);
                          return joined({ list, noiseChunk("iXML", 300, be) });
                      },
                      Doubt::none, "LIST, iXML" });
    const std::pair<Mark, const char*> marks[] = {
        { Mark::wavData0, "WAV data size 0" },           { Mark::wavDataFF, "WAV data size 0xFFFFFFFF" },
        { Mark::rf64Ds64Zero, "RF64 ds64 data size 0" }, { Mark::aiff0, "AIFF sizes 0" },
        { Mark::aiffFF, "AIFF sizes 0xFFFFFFFF" },
    };
    for (const Coding coding : { Coding::int16, Coding::int24, Coding::float32 })
        for (const auto& [mark, markName] : marks)
            for (const Case& c : cases)
            {
                const bool aiff = mark == Mark::aiff0 || mark == Mark::aiffFF;
                SCOPED_TRACE(juce::String(markName) + ", "
                             + (coding == Coding::int16   ? "16-bit"
                                : coding == Coding::int24 ? "24-bit"
                                                          : "float")
                             + ": " + c.what);
                const juce::MemoryBlock after = c.after(aiff);
                const juce::MemoryBlock file = streamedFile(mark, coding, samples, kFrames, after);
                PcmFileReader reader(new juce::MemoryInputStream(file, false), aiff, {});
                ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
                const bool cut = c.doubt == Doubt::none;
                const juce::int64 frameBytes = coding == Coding::int16 ? 4 : coding == Coding::int24 ? 6 : 8;
                EXPECT_EQ(reader.lengthInSamples, cut ? kFrames : kFrames + juce::int64(after.getSize()) / frameBytes);
                EXPECT_EQ(reader.audioEnd(), cut ? End::beforeChunks : End::fileEndPastChunks);
                EXPECT_EQ(reader.trailerDoubt(), c.doubt);
                EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
                EXPECT_EQ(reader.trailingBytes(), juce::int64(after.getSize()));
                EXPECT_EQ(reader.trailingIds().joinIntoString(", "), c.ids);
            }
    // Within 64 MiB, and past it (a sparse file: 32 MiB of audio, then the chunk).
    for (const juce::uint32 mib : { 60u, 65u })
    {
        SCOPED_TRACE(juce::String(mib) + " MiB");
        const juce::int64 held = juce::int64(32) << 20;
        juce::MemoryOutputStream head;
        head.write("LIST", 4);
        putLe(head, mib << 20, 4);
        const juce::File file =
            writeSparseWav("large-trailer.wav", 0xffffffffu, held, { { head.getMemoryBlock(), mib << 20 } });
        PcmFileReader reader(new juce::FileInputStream(file), false, {});
        EXPECT_EQ(reader.lengthInSamples, held / 4 + (mib < 64 ? 0 : (juce::int64(mib) << 20) / 4 + 2));
        EXPECT_EQ(reader.trailerDoubt(), mib < 64 ? Doubt::none : Doubt::tooLarge);
        file.deleteFile();
    }
}

// Mono 24-bit audio of an odd number of frames ends on an odd byte: its pad byte comes before
// the first chunk, which is found there.
TEST(AudioFileAnalysis, MetadataAfterAnOddLengthOfAudioIsFoundBehindItsPadByte)
{
    constexpr int kFrames = 44101;
    const std::vector<float> samples = noiseSamples(kFrames, 6);
    for (const Mark mark : { Mark::wavData0, Mark::wavDataFF, Mark::rf64Ds64Zero, Mark::aiff0, Mark::aiffFF })
    {
        const bool aiff = mark == Mark::aiff0 || mark == Mark::aiffFF;
        SCOPED_TRACE(int(mark));
        juce::MemoryBlock after(1, true); // the pad byte
        after.append(joined({ noiseChunk("LIST", 26, aiff), noiseChunk("iXML", 300, aiff) }).getData(),
                     size_t(8 + 26 + 8 + 300));
        const juce::MemoryBlock file = streamedFile(mark, Coding::int24, samples, kFrames, after, 1);
        PcmFileReader reader(new juce::MemoryInputStream(file, false), aiff, {});
        ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
        EXPECT_EQ(reader.lengthInSamples, kFrames);
        EXPECT_EQ(reader.audioEnd(), PcmFileReader::End::beforeChunks);
        EXPECT_EQ(reader.trailerDoubt(), PcmFileReader::Doubt::none);
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "LIST, iXML");
    }
}

// Float stereo whose right channel is silent reads, frame after frame, as a chunk of its left
// sample's bytes and of size 0: the last frame of such a file was taken for metadata on 3 of 200
// lengths. Audio's own bytes are never taken for metadata, whatever the length.
TEST(AudioFileAnalysis, AudioThatReadsAsChunksIsNeverTakenForMetadata)
{
    constexpr int kFrames = 44100, kLengths = 200;
    std::vector<float> samples = noiseSamples(kFrames + kLengths, 4);
    for (size_t i = 1; i < samples.size(); i += 2)
        samples[i] = 0.0f;
    for (const Mark mark : { Mark::wavDataFF, Mark::aiffFF })
    {
        const bool aiff = mark == Mark::aiffFF;
        const juce::MemoryBlock file = streamedFile(mark, Coding::float32, samples, kFrames + kLengths, {});
        const size_t header = file.getSize() - size_t(kFrames + kLengths) * 8;
        int cut = 0;
        for (int frames = kFrames; frames < kFrames + kLengths; ++frames)
        {
            PcmFileReader reader(new juce::MemoryInputStream(file.getData(), header + size_t(frames) * 8, false), aiff,
                                 {});
            cut += reader.lengthInSamples != frames || reader.audioEnd() != PcmFileReader::End::fileEnd;
        }
        EXPECT_EQ(cut, 0) << (aiff ? "AIFF" : "WAV");
    }
    // Loud 16-bit stereo holds ids of the list now and then ("plst" is a frame of 0.85 and 0.91 of
    // full scale), with sizes of its next frame: the search passes over them, to the file's end or
    // to the metadata after the audio.
    std::vector<float> loud = noiseSamples(kFrames, 5);
    for (const int at : { 1000, 10000, 20000, 40000 })
    {
        loud[size_t(at) * 2] = float(0x6c70) / 32768.0f;     // "pl"
        loud[size_t(at) * 2 + 1] = float(0x7473) / 32768.0f; // "st"
    }
    for (const bool metadata : { false, true })
    {
        SCOPED_TRACE(metadata ? "then metadata" : "nothing after");
        const juce::MemoryBlock after = metadata ? noiseChunk("LIST", 26, false) : juce::MemoryBlock();
        const juce::MemoryBlock file = streamedFile(Mark::wavDataFF, Coding::int16, loud, kFrames, after);
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.lengthInSamples, kFrames);
        EXPECT_EQ(reader.audioEnd(), metadata ? PcmFileReader::End::beforeChunks : PcmFileReader::End::fileEnd);
        EXPECT_EQ(reader.trailerDoubt(), PcmFileReader::Doubt::none);
    }
}

namespace
{
// A stereo 16-bit WAV file of `length` bytes whose data chunk gives `dataBytes`, then what
// `pattern` repeats (8 bytes, then zeros to its period): gigabytes without the disk. Counts the
// bytes read.
class PatternWavStream : public orvtest::GeneratedStream
{
public:
    PatternWavStream(juce::int64 length, juce::uint32 dataBytes, const char* pattern, int period = 8)
        : GeneratedStream(length), period_(period)
    {
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        putLe(out, 0xffffffffu, 4);
        out.write("WAVE", 4);
        putFormatAndDataHead(out, dataBytes);
        std::memcpy(header_, out.getData(), sizeof header_);
        std::memcpy(pattern_, pattern, sizeof pattern_);
    }

private:
    char byteAt(juce::int64 at) const override
    {
        if (at < 44)
            return header_[at];
        const juce::int64 inPeriod = (at - 44) % period_;
        return inPeriod < 8 ? pattern_[inPeriod] : 0;
    }
    char header_[44] = {}, pattern_[8] = {};
    const int period_;
};
} // namespace

// Where the audio of a length not given ends takes reading the file (seconds for gigabytes: a
// handed-over analysis thread ran on 1.6 s over a 2 GB file), and so does telling whether a data
// size of 0 is a mark (a gigabyte of empty chunks, 1.2 s): a stop request ends either within a read.
TEST(AudioFileAnalysis, TheSearchForWhereTheAudioEndsEndsWhenAskedToStop)
{
    struct Case
    {
        const char* what;
        juce::uint32 dataBytes;
        const char* pattern;
        int period; // the pattern's 8 bytes, then zeros up to this
    };
    const Case cases[] = {
        { "data size 0xFFFFFFFF, then 2 GB of silence", 0xffffffffu, "\0\0\0\0\0\0\0\0", 8 },
        { "data size 0, then 2 GB of empty chunks", 0, "JUNK\0\0\0\0", 8 },
        // Each chunk's head is read apart from the last one's (16 KB read a chunk): 65,536 of them
        // are a gigabyte.
        { "data size 0xFFFFFFFF, then 2 GB of 32 KB chunks followed from the audio's start", 0xffffffffu,
          "JUNK\xf8\x7f\0\0", 0x8000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* stream = new PatternWavStream(juce::int64(2) << 30, c.dataBytes, c.pattern, c.period);
        PcmFileReader reader(stream, false, [stream] { return stream->bytesRead > (1 << 20); });
        EXPECT_EQ(reader.walk(), PcmFileReader::Walk::cancelled);
        // Stop requests are asked every 1,024 chunks followed (16 MB of these), else within a read.
        EXPECT_LT(stream->bytesRead, c.period > 8 ? juce::int64(1 << 20) + (juce::int64(1024) << 14) + (256 << 10)
                                                  : (1 << 20) + (256 << 10));
    }
}

namespace
{
// The reference a file gives through an analyser, or none when the analysis fails.
LearnCurve referenceOf(Analysis& a, const juce::File& file)
{
    LearnCurve reference;
    EXPECT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
    EXPECT_TRUE(a.analyser.waitForFileAnalysis(30000));
    EXPECT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
    EXPECT_TRUE(a.data.getReference(reference));
    return reference;
}

LearnCurve referenceOf(const juce::File& file)
{
    Analysis a;
    return referenceOf(a, file);
}

// Every level of a reference (the gated levels, both channels' mean levels and the side's) up
// to a frequency within `db` of another's.
void expectNear(const LearnCurve& reference, const LearnCurve& oracle, double db, double upToHz = 22050.0)
{
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        if (LearnCurve::gridFrequencies()[size_t(k)] > upToHz)
            break;
        for (double LearnCurvePoint::*field :
             { &LearnCurvePoint::value, &LearnCurvePoint::value1, &LearnCurvePoint::value2, &LearnCurvePoint::value3 })
            EXPECT_NEAR(reference[k].*field, oracle[k].*field, db) << "point " << k;
    }
}

// The most a reference of the least length strays from that of a long file of the same noise
// (7.8 dB measured for the lossless kinds, 8.0 dB for MP3, 10.2 dB for Ogg), up to the highest
// frequency each kind keeps the noise: the MP3 encoder's low-pass, and for the Ogg writer's
// lowest quality (64 kbps) 1.5 kHz, above which it strays by 15 to 24 dB in a file this short.
constexpr double kShortestStrayDb = 12.0;
double keptUpToHz(const juce::String& kind) { return kind == "ogg" ? 1500.0 : kind == "mp3" ? 15000.0 : 22050.0; }

// Stereo noise as a file of the given kind, `frames` long, at 44.1 kHz unless told.
juce::File writeShort(const juce::String& kind, int frames, double rate = 44100.0)
{
    const juce::MemoryBlock noise = noiseFrames(frames, 9);
    const juce::String name = "short" + juce::String(frames) + "-" + juce::String(int(rate)) + "." + kind;
    if (kind == "mp3")
        return writeMp3Copy(name, noise, 1.0);
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == "wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (kind == "aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (kind == "flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    const juce::File file = audioFile(name);
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(file.createOutputStream().release(), rate, 2, 16, {}, 0));
    EXPECT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(2, frames);
    const auto* samples = static_cast<const juce::int16*>(noise.getData());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, float(samples[2 * i + c]) / 32768.0f);
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}
} // namespace

// The analysis needs one whole analysis frame (5,120 samples at 44.1 kHz, 5,760 at 48 kHz):
// a shorter file, of any kind, whole or cut, gives no reference but the reason with both lengths;
// so does a file that decodes to less than its header says, or holds only silence. None of them
// may leave the statistics' floor behind as a reference.
TEST(AudioFileAnalysis, AFileTooShortOrSilentGivesNoReferenceButTheReason)
{
    const juce::String tooShort = "The file is too short to analyze: it holds ";
    const juce::String oneSampleShort =
        "The file is too short to analyze: it holds 116.08 ms of audio, and the analysis needs at least 116.10 ms.";
    // The oracle for a file just long enough: ten seconds of the same noise.
    const LearnCurve longReference = referenceOf(writeClaimingWav("long9.wav", 441000, noiseFrames(441000, 9)));
    for (const char* kind : { "wav", "aiff", "flac", "ogg", "mp3" })
    {
        for (const int frames : { 100, 5119, 5120 })
        {
            SCOPED_TRACE(juce::String(kind) + ", " + juce::String(frames) + " frames");
            Analysis a;
            a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
            const juce::File file = writeShort(kind, frames);
            if (frames < 5120)
            {
                const juce::String refusal = orvtest::refusalOf(a.analyser, file);
                EXPECT_TRUE(refusal.startsWith(tooShort)) << refusal;
                if (frames == 5119)
                {
                    EXPECT_EQ(refusal, oneSampleShort);
                }
                EXPECT_TRUE(a.data.isPinkNoiseReference());
                continue;
            }
            ASSERT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
            ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
            ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
            EXPECT_TRUE(a.analyser.getNotice().startsWith("The reference rests on only 116 ms of audio"))
                << a.analyser.getNotice();
            LearnCurve reference;
            ASSERT_TRUE(a.data.getReference(reference));
            expectNear(reference, longReference, kShortestStrayDb, keptUpToHz(kind));
        }
    }

    struct Case
    {
        const char* what;
        juce::File file;
        bool refused; // before the analysis; otherwise the analysis fails
        juce::String text;
    };
    juce::FlacAudioFormat flac;
    const Case cases[] = {
        { "48 kHz WAV one sample short", writeShort("wav", 5759, 48000.0), true,
          "The file is too short to analyze: it holds 119.98 ms of audio, and the analysis needs at least 120.00 ms." },
        { "WAV of 60 ms claiming 10 s", writeClaimingWav("cut-to-60ms.wav", 441000, noiseFrames(2650, 3)), true,
          "The file is too short to analyze: it was cut short and holds only 60 ms of audio, and the analysis needs "
          "at least 116 ms." },
        // The header gives 2 s; the decoder finds its first block of 4,096 frames only.
        { "FLAC cut inside its second block", writeCutCopy(flac, "second-block.flac", noiseFrames(88200, 4), 0.06),
          false,
          "The file is too short to analyze: it was cut short and holds only 93 ms of audio, and the analysis needs "
          "at least 116 ms." },
        { "a second of silence", writeWav("silence.wav", 44100.0, 2, 44100, [](int, int) { return 0.0f; }), false,
          "The file holds only silence, or sound too faint to measure: there is nothing to make a reference from." },
        // A few frames have a length of their own, not "0 ms".
        { "WAV of 1 frame", writeShort("wav", 1), true,
          "The file is too short to analyze: it holds 0.02 ms of audio, and the analysis needs at least 116 ms." },
        { "WAV of 22 frames", writeShort("wav", 22), true,
          "The file is too short to analyze: it holds 0.5 ms of audio, and the analysis needs at least 116 ms." },
        // Without the encoder's tag an MP3 decodes with its encoder's delay and padding: 6,912
        // samples for both, the least length and more.
        { "untagged MP3 of 4,095 frames", writeMp3Copy("untagged4095.mp3", noiseFrames(4095, 9), 1.0, 0, false), true,
          "The file is too short to analyze: it holds 78 ms of audio, and the analysis needs at least 116 ms." },
        { "untagged MP3 of 5,119 frames", writeMp3Copy("untagged5119.mp3", noiseFrames(5119, 9), 1.0, 0, false), true,
          "The file is too short to analyze: it holds 105 ms of audio, and the analysis needs at least 116 ms." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Analysis a;
        a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        a.cacheEmptied = 0;
        if (c.refused)
        {
            EXPECT_EQ(orvtest::refusalOf(a.analyser, c.file), c.text);
        }
        else
        {
            ASSERT_TRUE(a.analyser.analyseAudioFile(c.file)) << a.analyser.getLastRefusal();
            ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
            EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
            EXPECT_EQ(a.analyser.getFailureReason(), c.text);
        }
        EXPECT_TRUE(a.data.isPinkNoiseReference());
        EXPECT_EQ(a.cacheEmptied, 0);
    }
    EXPECT_EQ(AudioFileAnalyser::minimumLength(44100.0), 5120);
    EXPECT_EQ(AudioFileAnalyser::minimumLength(48000.0), 5760);
}

// A file that holds nothing but a constant (a DC offset) holds no sound: like silence, it gives
// no reference, in whichever format, at a large offset and at a realistic one; the same offset
// under a sound, even a quiet one in the lowest points, still gives one. (An Ogg Vorbis file of
// a constant decodes to it with the codec's noise, 22 to 35 dB under it, which is sound.)
TEST(AudioFileAnalysis, AnOffsetAloneGivesNoReference)
{
    const juce::String offsetOnly =
        "The file holds only a constant offset (DC), which is no sound: there is nothing to make a reference from.";
    const auto constant = [](double value) {
        juce::MemoryOutputStream out;
        for (int i = 0; i < 2 * 44100; ++i)
            putLe(out, juce::uint32(juce::int16(std::lround(value * 32767.0))) & 0xffff, 2);
        return out.getMemoryBlock();
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (const double offset : { 0.5, 0.002 })
    {
        const juce::MemoryBlock frames = constant(offset);
        const juce::String tag = juce::String(offset);
        const std::pair<const char*, juce::File> files[] = {
            { "16-bit WAV", writeCutCopy(wav, "dc" + tag + ".wav", frames, 1.0) },
            { "24-bit mono WAV",
              writeWav("dc24-" + tag + ".wav", 48000.0, 1, 48000, [&](int, int) { return float(offset); }) },
            { "AIFF", writeCutCopy(aiff, "dc" + tag + ".aiff", frames, 1.0) },
            { "FLAC", writeCutCopy(flac, "dc" + tag + ".flac", frames, 1.0) },
            { "MP3", writeMp3Copy("dc" + tag + ".mp3", frames, 1.0) },
        };
        for (const auto& [what, file] : files)
        {
            SCOPED_TRACE(juce::String(what) + " of " + tag);
            Analysis a;
            a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
            ASSERT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
            ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
            EXPECT_FALSE(a.analyser.isFileAnalysisFinished());
            EXPECT_EQ(a.analyser.getFailureReason(), offsetOnly);
            EXPECT_TRUE(a.data.isPinkNoiseReference());
        }
    }
    // Under a sound the offset is no reason to refuse: a quiet tone in the middle, and a 30 Hz
    // one 14 dB above a small offset, where the offset's own levels are.
    const double rate = 44100.0;
    const std::pair<const char*, juce::File> sounds[] = {
        { "1 kHz at -60 dBFS over 0.5",
          writeWav("dc-tone.wav", rate, 2, 88200, [&](int, int n) { return 0.5f + sine(0.001, 1000.0, rate, n); }) },
        { "30 Hz at -40 dBFS over 0.002",
          writeWav("dc-low.wav", rate, 2, 88200, [&](int, int n) { return 0.002f + sine(0.01, 30.0, rate, n); }) },
    };
    for (const auto& [what, file] : sounds)
    {
        SCOPED_TRACE(what);
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        EXPECT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
    }
}

// A short file's reference strays from the one a long passage of the same sound gives, the more
// the shorter it is: it is given, with a notice below two seconds, and it stays as near the long
// one as its length allows.
TEST(AudioFileAnalysis, AShortReferenceIsToldAndStaysNearALongerOne)
{
    const juce::MemoryBlock noise = noiseFrames(30 * 44100, 12);
    const LearnCurve longReference = referenceOf(writeClaimingWav("long12.wav", 30 * 44100, noise));
    struct Case
    {
        double seconds;
        double strayDb; // the most a level may stray (measured, with a margin)
        juce::String notice;
    };
    const Case cases[] = {
        { 0.2, 12.0,
          "The reference rests on only 200 ms of audio: from less than 2.0 seconds it is not steady and may "
          "be off by a few dB." },
        { 0.5, 4.0,
          "The reference rests on only 500 ms of audio: from less than 2.0 seconds it is not steady and may "
          "be off by a few dB." },
        { 1.99, 2.5,
          "The reference rests on only 1.99 seconds of audio: from less than 2.00 seconds it is not steady "
          "and may be off by a few dB." },
        { 2.0, 2.5, "" },
        { 5.0, 1.5, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.seconds) + " s");
        const auto frames = juce::uint32(std::lround(c.seconds * 44100.0));
        const juce::MemoryBlock part(noise.getData(), size_t(frames) * 4);
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(writeClaimingWav("part.wav", frames, part)));
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        EXPECT_EQ(a.analyser.getNotice(), c.notice);
        LearnCurve reference;
        ASSERT_TRUE(a.data.getReference(reference));
        expectNear(reference, longReference, c.strayDb);
    }
}

namespace
{
// A stereo WAV file of floats (`bits` 32 or 64) at 44.1 kHz, samples interleaved.
juce::File writeFloatWav(const juce::String& name, const std::vector<double>& samples, int bits)
{
    juce::MemoryOutputStream frames;
    for (const double s : samples)
    {
        if (bits == 32)
        {
            const float f = float(s);
            juce::uint32 word = 0;
            std::memcpy(&word, &f, 4);
            putLe(frames, word, 4);
        }
        else
        {
            juce::uint64 word = 0;
            std::memcpy(&word, &s, 8);
            putLe(frames, juce::uint32(word), 4);
            putLe(frames, juce::uint32(word >> 32), 4);
        }
    }
    const auto dataBytes = juce::uint32(frames.getDataSize());
    const auto frameBytes = juce::uint32(2 * bits / 8);
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    putLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 3, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 44100 * frameBytes, 4);
    putLe(out, frameBytes, 2);
    putLe(out, juce::uint32(bits), 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    return writeAudioFile(name, out, frames.getMemoryBlock(), {});
}
} // namespace

// Floats may pass full scale, and a mix rendered hot does by a few dB: such a file gives the
// reference of its level. A sample that is no number, is infinite or lies beyond +24 dBFS (what a
// render through a plug-in that blew up leaves) is refused, told with where the first one is,
// whatever the sample size that carried it (doubles beyond a float's range included), and the
// reference stays as it was; one such sample used to move the reference by 46-172 dB without a
// word, or had the file refused as an offset.
TEST(AudioFileAnalysis, FloatSamplesThatAreNoNumbersOrFarBeyondFullScaleAreRefusedWithWhereTheyAre)
{
    constexpr int kFrames = 3 * 44100;
    std::mt19937 rng(31);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> clean(size_t(kFrames) * 2);
    for (double& s : clean)
        s = std::clamp(double(float(noise(rng))), -0.5, 0.5);
    // The same noise 12 dB up (an exact number of the gated statistics' 0.1 dB steps), its peaks at
    // +6 dBFS.
    std::vector<double> hot = clean;
    for (double& s : hot)
        s = double(float(s * std::pow(10.0, 12.0 / 20.0)));

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const juce::String damaged =
        ": its audio is damaged (as a render through a plug-in that failed leaves it), and no reference can be made "
        "from it.";
    const juce::String beyond = "The file holds samples far beyond full scale (above +24 dBFS), the first at ";
    const juce::String notNumbers = "The file holds samples that are not numbers (NaN) or are infinite, the first at ";
    const size_t at1_5s = size_t(66150) * 2, at1s = size_t(44100) * 2, at2s = size_t(88200) * 2;
    const size_t at1_44s = size_t(63500) * 2, at1_46s = size_t(64500) * 2;
    struct Case
    {
        const char* what;
        std::vector<std::pair<size_t, double>> samples; // index into the interleaved samples, value
        juce::String reason;
        bool doublesOnly = false;
    };
    std::vector<Case> cases = {
        { "one 3.0e38", { { at1_5s, 3.0e38 } }, beyond + "1.5 seconds" + damaged },
        { "one 1e3", { { at1_5s, 1e3 } }, beyond + "1.5 seconds" + damaged },
        { "one -1e6 on the right", { { at1_5s + 1, -1e6 } }, beyond + "1.5 seconds" + damaged },
        { "one 1e10", { { at1_5s, 1e10 } }, beyond + "1.5 seconds" + damaged },
        { "one 1e20", { { at1_5s, 1e20 } }, beyond + "1.5 seconds" + damaged },
        { "one 1e30", { { at1_5s, 1e30 } }, beyond + "1.5 seconds" + damaged },
        { "the float just above +24 dBFS",
          { { at1_5s, double(std::nextafter(AudioFileAnalyser::kMaxSampleLevel, 100.0f)) } },
          beyond + "1.5 seconds" + damaged },
        { "the largest float",
          { { at1_5s, double(std::numeric_limits<float>::max()) } },
          beyond + "1.5 seconds" + damaged },
        { "one 1e300", { { at1_5s, 1e300 } }, beyond + "1.5 seconds" + damaged, true },
        { "one NaN", { { at1_5s, nan } }, notNumbers + "1.5 seconds" + damaged },
        { "one infinity", { { at1_5s, inf } }, notNumbers + "1.5 seconds" + damaged },
        { "one minus infinity on the right", { { at1_5s + 1, -inf } }, notNumbers + "1.5 seconds" + damaged },
        { "a far sample on the left after a NaN on the right",
          { { at2s, 1e6 }, { at1s + 1, nan } },
          notNumbers + "1.0 seconds" + damaged },
        // The first of either channel, also within one block read (frames 63,488 to 65,535).
        { "a NaN on the left, a far sample on the right after it",
          { { at1_44s, nan }, { at1_46s + 1, 1e6 } },
          notNumbers + "1.4 seconds" + damaged },
        { "a far sample on the left, a NaN on the right before it",
          { { at1_46s, 1e6 }, { at1_44s + 1, nan } },
          notNumbers + "1.4 seconds" + damaged },
        { "a NaN at the start", { { 0, nan } }, notNumbers + "0 ms" + damaged },
        // The last frame of a block read, and the file's last frame.
        { "one 1e10 on the last frame of a block read",
          { { size_t(65535) * 2, 1e10 } },
          beyond + "1.5 seconds" + damaged },
        { "a NaN on the right of the file's last frame",
          { { size_t(kFrames - 1) * 2 + 1, nan } },
          notNumbers + "3.0 seconds" + damaged },
    };
    Case hundredNans{ "100 NaN", {}, notNumbers + "1.5 seconds" + damaged };
    for (size_t i = 0; i < 100; ++i)
        hundredNans.samples.push_back({ at1_5s + i * 882 + i % 2, nan });
    cases.push_back(hundredNans);

    for (const int bits : { 32, 64 })
    {
        SCOPED_TRACE(juce::String(bits) + "-bit floats");
        // Scaling the samples scales the reference's levels.
        const LearnCurve cleanReference = referenceOf(writeFloatWav("float-clean.wav", clean, bits));
        LearnCurve raised = cleanReference;
        for (LearnCurvePoint& p : raised.points)
            for (double* level : { &p.value, &p.value1, &p.value2, &p.value3 })
                *level += 12.0;
        expectNear(referenceOf(writeFloatWav("float-hot.wav", hot, bits)), raised, 0.01);
        // A sample at the bound itself is analysed.
        std::vector<double> atBound = clean;
        atBound[at1_5s] = -double(AudioFileAnalyser::kMaxSampleLevel);
        referenceOf(writeFloatWav("float-at-bound.wav", atBound, bits));

        for (const Case& c : cases)
        {
            if (c.doublesOnly && bits != 64)
                continue;
            SCOPED_TRACE(c.what);
            std::vector<double> samples = clean;
            for (const auto& [index, value] : c.samples)
                samples[index] = value;
            Analysis a;
            a.data.setPinkNoiseReference(LearnCurve::gridFrequencies());
            ASSERT_TRUE(a.analyser.analyseAudioFile(writeFloatWav("float-damaged.wav", samples, bits)));
            ASSERT_TRUE(a.analyser.waitForFileAnalysis(10000));
            AudioFileAnalyser::Outcome outcome = AudioFileAnalyser::Outcome::running;
            ASSERT_TRUE(a.analyser.getFileAnalysisOutcome(outcome));
            EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
            EXPECT_EQ(a.analyser.getFailureReason(), c.reason);
            EXPECT_TRUE(a.data.isPinkNoiseReference());
        }
    }
}

// The one rule over what follows a place after the audio, alone: metadata ends the audio there,
// doubtful leaves it to the file's end and is told, chance lets the search go on.
TEST(AudioFileAnalysis, TheRuleOverWhatFollowsTheAudioTakesOnlyMetadataBeyondDoubt)
{
    using T = PcmFileReader::Trailer;
    using E = T::Ending;
    using V = PcmFileReader::Verdict;
    using D = PcmFileReader::Doubt;
    constexpr juce::int64 kTotal = juce::int64(1) << 30; // 1 GiB: the bound is 64 MiB
    // A chain of one LIST of 200 KB that runs to the file's end, changed by each case.
    const auto base = [] {
        T t;
        t.total = kTotal;
        t.bytes = t.firstBytes = 200000;
        t.chunks = t.listed = 1;
        return t;
    };
    struct Case
    {
        const char* what;
        std::function<void(T&)> change;
        V verdict;
        D doubt;
    };
    const Case cases[] = {
        { "a LIST to the file's end", [](T&) {}, V::metadata, D::none },
        { "an ID3 tag to the file's end", [](T& t) { t.listed = 0, t.tags = 1; }, V::metadata, D::none },
        // More than one that run exactly to the end through the list are metadata however large.
        { "chunks that take more than 64 MiB", [](T& t) { t.chunks = 2, t.bytes = (juce::int64(65) << 20); },
          V::metadata, D::none },
        { "more chunks than are followed", [](T& t) { t.ending = E::tooMany; }, V::doubtful, D::tooManyChunks },
        // A first chunk larger than metadata takes is a chance id, unless it is all that follows.
        { "a first chunk of 1.1 GB ending near the file's end",
          [](T& t) { t.firstBytes = kTotal + 1000, t.ending = E::pastEnd, t.overrun = 1000, t.brokenLeft = t.bytes; },
          V::chance, D::none },
        { "a first chunk of 100 MiB, then a chain that breaks near the end",
          [](T& t) {
              t.firstBytes = juce::int64(100) << 20, t.bytes = t.firstBytes + 10, t.chunks = 2, t.ending = E::notChunk,
              t.brokenLeft = 10;
          },
          V::doubtful, D::notWholeChunks },
        { "a lone LIST of 100 MiB to the file's end", [](T& t) { t.firstBytes = t.bytes = juce::int64(100) << 20; },
          V::doubtful, D::tooLarge },
        { "a LIST of 100 MiB, then a chunk of another id to the file's end",
          [](T& t) { t.chunks = 2, t.firstBytes = juce::int64(100) << 20, t.bytes = t.firstBytes + 8; }, V::metadata,
          D::none },
        { "a JUNK of 2 MB over three quarters of a file of 2.6 MB, then a LIST",
          [](T& t) { t.total = 2600000, t.chunks = t.listed = 2, t.firstBytes = 2000008, t.bytes = t.firstBytes + 42; },
          V::metadata, D::none },
        // A chunk of another id larger than metadata takes may be 8 bytes of audio whose size
        // lands on the metadata's start or the file's end: before the list that runs to the end it
        // is doubted (read as audio, and told), alone it is audio's, and read as audio without a
        // word where the audio runs on through its head.
        { "a chunk of another id of 65 MiB, then a LIST to the file's end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::doubtful, D::sizeMayBeAudio },
        { "a chunk of another id over three quarters of the file, then a LIST",
          [](T& t) {
              t.total = 2600000, t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false,
              t.leadingBytes = t.firstBytes = 2000008, t.bytes = t.firstBytes + 42;
          },
          V::doubtful, D::sizeMayBeAudio },
        { "a chunk of a word id over three quarters of the file, then a LIST",
          [](T& t) {
              t.total = 2600000, t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = t.firstBytes = 2000008,
              t.bytes = t.firstBytes + 42;
          },
          V::doubtful, D::sizeMayBeAudio },
        // After smooth audio that its head breaks, a word id is a writer's chunk; an id that is no
        // word may still be audio's, and alone such a chunk is audio's.
        { "a chunk of a word id of 65 MiB after which smooth audio breaks, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.headBreaks = true, t.bodyIsNoise = true,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::metadata, D::none },
        // A drum's hit after a smooth stretch breaks it as a head does: a body that is not noise
        // throughout is audio's as likely.
        { "a chunk of a word id of 65 MiB after which smooth audio breaks, its body no noise, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.headBreaks = true,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::doubtful, D::sizeMayBeAudio },
        { "a chunk of another id of 65 MiB after which smooth audio breaks, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false, t.headBreaks = true,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::doubtful, D::sizeMayBeAudio },
        { "a chunk of a word id of 65 MiB after which smooth audio breaks, alone to the end",
          [](T& t) {
              t.listed = 0, t.leadingUnlisted = 1, t.headBreaks = true,
              t.leadingBytes = t.firstBytes = t.bytes = (juce::int64(65) << 20) + 8;
          },
          V::chance, D::none },
        { "a chunk of another id of 65 MiB, then a LIST that breaks near the end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 108,
              t.ending = E::pastEnd, t.overrun = (1 << 20) - 100, t.brokenLeft = 108;
          },
          V::doubtful, D::notWholeChunks },
        { "a chunk of another id of 65 MiB alone to the file's end",
          [](T& t) {
              t.listed = 0, t.leadingUnlisted = 1, t.leadingWordIds = false,
              t.leadingBytes = t.firstBytes = t.bytes = (juce::int64(65) << 20) + 8;
          },
          V::chance, D::none },
        { "a chunk of another id of 65 MiB, then another to the file's end",
          [](T& t) {
              t.chunks = 2, t.listed = 0, t.leadingUnlisted = 2, t.leadingWordIds = false,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::chance, D::none },
        { "a chunk of another id of 65 MiB through whose head the audio runs on, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false, t.headIsAudio = true,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 42;
          },
          V::chance, D::none },
        { "a chunk of another id of 65 MiB through whose head the audio runs on, alone to the end",
          [](T& t) {
              t.listed = 0, t.leadingUnlisted = 1, t.leadingWordIds = false, t.headIsAudio = true,
              t.leadingBytes = t.firstBytes = t.bytes = (juce::int64(65) << 20) + 8;
          },
          V::chance, D::none },
        { "a chunk of another id of 65 MiB through whose head the audio runs on, then a LIST that breaks",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingWordIds = false, t.headIsAudio = true,
              t.leadingBytes = t.firstBytes = (juce::int64(65) << 20) + 8, t.bytes = t.firstBytes + 108,
              t.ending = E::pastEnd, t.overrun = (1 << 20) - 100, t.brokenLeft = 108;
          },
          V::chance, D::none },
        // An id of the list is metadata's, whatever the audio says of its head.
        { "a LIST of 100 MiB through whose head the audio runs on, then another chunk",
          [](T& t) {
              t.chunks = 2, t.headIsAudio = true, t.firstBytes = juce::int64(100) << 20, t.bytes = t.firstBytes + 8;
          },
          V::metadata, D::none },
        { "a 2 KiB iXML through whose head the audio runs on, alone to the end",
          [](T& t) { t.headIsAudio = true, t.firstBytes = t.bytes = 2048; }, V::metadata, D::none },
        // A chain that breaks: metadata gone wrong near the end, after two of the list or at a tag.
        { "a LIST claiming a byte more than the file holds",
          [](T& t) { t.ending = E::pastEnd, t.overrun = 1, t.brokenLeft = t.bytes; }, V::doubtful, D::notWholeChunks },
        { "a LIST claiming a megabyte more",
          [](T& t) { t.ending = E::pastEnd, t.overrun = 1 << 20, t.brokenLeft = t.bytes; }, V::chance, D::none },
        { "stray bytes after a LIST", [](T& t) { t.ending = E::notChunk, t.brokenLeft = 3; }, V::doubtful,
          D::notWholeChunks },
        { "a LIST, then bytes far from the end that are no chunk",
          [](T& t) { t.ending = E::notChunk, t.brokenLeft = 100000; }, V::chance, D::none },
        { "two listed chunks, then bytes far from the end",
          [](T& t) { t.listed = t.chunks = 2, t.ending = E::notChunk, t.brokenLeft = 100000; }, V::doubtful,
          D::notWholeChunks },
        { "a LIST, then a tag that breaks far from the end",
          [](T& t) { t.chunks = 2, t.ending = E::notChunk, t.brokenLeft = 100000, t.brokeAtTag = true; }, V::doubtful,
          D::notWholeChunks },
        // A copy that stopped inside its metadata: the chunk after a LIST claims far more than is left.
        { "a LIST, then a chunk claiming 1 MB with 100 bytes left",
          [](T& t) { t.chunks = 2, t.ending = E::pastEnd, t.overrun = (1 << 20) - 100, t.brokenLeft = 108; },
          V::doubtful, D::notWholeChunks },
        { "a 20-byte chunk of another id, then a LIST claiming 1 MB with 100 bytes left",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 28, t.leadingWordIds = false, t.ending = E::pastEnd,
              t.overrun = (1 << 20) - 100, t.brokenLeft = 108;
          },
          V::doubtful, D::notWholeChunks },
        { "a lone LIST claiming 1 MB with 100 bytes left",
          [](T& t) { t.ending = E::pastEnd, t.overrun = (1 << 20) - 100, t.brokenLeft = 108; }, V::chance, D::none },
        { "a LIST, then a chunk claiming 1 MB from 100,000 bytes before the end",
          [](T& t) { t.chunks = 2, t.ending = E::pastEnd, t.overrun = (1 << 20) - 100000, t.brokenLeft = 100000; },
          V::chance, D::none },
        { "a tag alone that runs past the end",
          [](T& t) { t.listed = 0, t.tags = 1, t.ending = E::pastEnd, t.overrun = 10; }, V::chance, D::none },
        // Chunks of other ids before the metadata, or alone.
        { "a 1 KiB chunk of another id, then a LIST",
          [](T& t) { t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 1024, t.leadingWordIds = false; },
          V::metadata, D::none },
        { "a 100 KB chunk of a word id, then a LIST",
          [](T& t) { t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 100008; }, V::metadata, D::none },
        // Larger ones only where the chain runs exactly to the file's end through the list.
        { "a 2 KiB chunk of a printable id not a word, then a LIST",
          [](T& t) { t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 2048, t.leadingWordIds = false; },
          V::metadata, D::none },
        // Up to 256 KiB of ids that are no word whatever the head (a vendor's text runs on from
        // loud 24-bit audio as smoothly as the audio); more may be audio's, as over the bound.
        { "256 KiB of a printable id not a word through whose head the audio runs on, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = t.firstBytes = 256 << 10, t.leadingWordIds = false,
              t.headIsAudio = true;
          },
          V::metadata, D::none },
        { "256 KiB + 1 of a printable id not a word, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = t.firstBytes = (256 << 10) + 1,
              t.leadingWordIds = false;
          },
          V::doubtful, D::sizeMayBeAudio },
        { "256 KiB + 1 of a printable id not a word through whose head the audio runs on, then a LIST",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = t.firstBytes = (256 << 10) + 1,
              t.leadingWordIds = false, t.headIsAudio = true;
          },
          V::chance, D::none },
        { "256 KiB + 1 of a printable id not a word, then a LIST that breaks near the end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = t.firstBytes = (256 << 10) + 1,
              t.leadingWordIds = false, t.ending = E::pastEnd, t.overrun = 1, t.brokenLeft = 100;
          },
          V::doubtful, D::notWholeChunks },
        { "chunks of word ids of more than 256 KiB, then a LIST",
          [](T& t) { t.chunks = 3, t.leadingUnlisted = 2, t.leadingBytes = (256 << 10) + 1; }, V::metadata, D::none },
        { "a 2 KiB chunk of a printable id not a word, then an ID3v2 tag",
          [](T& t) {
              t.chunks = 2, t.listed = 0, t.tags = 1, t.leadingUnlisted = 1, t.leadingBytes = 2048,
              t.leadingWordIds = false;
          },
          V::metadata, D::none },
        // Before a list that breaks as metadata gone wrong, they are doubted (a copy that stopped
        // inside its metadata; floats were refused as a failed render).
        { "a 2 KiB chunk of a printable id not a word, then a LIST that breaks near the end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 2048, t.leadingWordIds = false,
              t.ending = E::pastEnd, t.overrun = 1, t.brokenLeft = 100;
          },
          V::doubtful, D::notWholeChunks },
        { "a 2 KiB chunk of a printable id not a word, then a LIST claiming 1 MB with 100 bytes left",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 2056, t.leadingWordIds = false,
              t.ending = E::pastEnd, t.overrun = (1 << 20) - 100, t.brokenLeft = 108;
          },
          V::doubtful, D::notWholeChunks },
        { "chunks of word ids of more than 256 KiB, then two chunks of the list and stray bytes",
          [](T& t) {
              t.chunks = 4, t.listed = 2, t.leadingUnlisted = 2, t.leadingBytes = (256 << 10) + 1,
              t.ending = E::notChunk, t.brokenLeft = 3;
          },
          V::doubtful, D::notWholeChunks },
        { "a 2 KiB chunk of a printable id not a word, then a LIST and bytes far from the end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 2048, t.leadingWordIds = false,
              t.ending = E::notChunk, t.brokenLeft = 100000;
          },
          V::chance, D::none },
        { "a 2 KiB chunk of a printable id not a word, then another id to the end",
          [](T& t) {
              t.chunks = 2, t.listed = 0, t.leadingUnlisted = 2, t.leadingBytes = 2100, t.leadingWordIds = false;
          },
          V::chance, D::none },
        { "an empty chunk of another id, then a LIST that breaks near the end",
          [](T& t) {
              t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 8, t.leadingEmpty = true, t.ending = E::notChunk,
              t.brokenLeft = 3;
          },
          V::chance, D::none },
        { "an empty chunk of another id, then a LIST",
          [](T& t) { t.chunks = 2, t.leadingUnlisted = 1, t.leadingBytes = 8, t.leadingEmpty = true; }, V::chance,
          D::none },
        { "a 64 KB chunk of a word id alone to the end",
          [](T& t) { t.listed = 0, t.leadingUnlisted = 1, t.leadingBytes = t.bytes = t.firstBytes = 65544; },
          V::doubtful, D::otherIds },
        { "a chunk of another id alone, past the end",
          [](T& t) { t.listed = 0, t.leadingUnlisted = 1, t.leadingBytes = 500, t.ending = E::pastEnd, t.overrun = 1; },
          V::chance, D::none },
        { "a 160 KB chunk of a word id alone to the end of a file of 200 KB",
          [](T& t) {
              t.total = 200000, t.listed = 0, t.leadingUnlisted = 1, t.leadingBytes = t.bytes = t.firstBytes = 160008;
          },
          V::chance, D::none },
        { "nothing followed", [](T& t) { t.chunks = t.listed = 0, t.ending = E::notChunk; }, V::chance, D::none },
        { "nothing followed, at the file's end", [](T& t) { t.chunks = t.listed = 0, t.bytes = t.firstBytes = 0; },
          V::chance, D::none },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        T t = base();
        c.change(t);
        D doubt = D::none;
        EXPECT_EQ(PcmFileReader::judge(t, doubt), c.verdict);
        EXPECT_EQ(doubt, c.doubt);
    }
}

// A chunk of an id not of the list larger than those taken before metadata whose chain breaks (a
// printable id of 1,025-1,033 bytes, a word id of 256 KiB + 1) made the whole chain chance, though
// it ran exactly to the file's end through a LIST: where the LIST began on no frame, the audio and
// all of it were read as audio without a word; where it did, the audio was cut at the LIST, the
// chunk before it analysed and not named; floats were refused as a failed render. Such a chain is
// metadata, every chunk of it named; one that breaks stays chance, and so does a chunk that ends
// where no chunk of the list begins. A chain of the list that breaks within 64 KiB of the end
// after a second chunk is doubted: a copy that stopped inside its metadata.
TEST(AudioFileAnalysis, ChunksOfOtherIdsOfAnySizeBeforeMetadataThatRunsToTheEndAreLeftOutAndNamed)
{
    constexpr int kFrames = 3 * 44100;
    const std::vector<float> samples = noiseSamples(kFrames, 11);
    using End = PcmFileReader::End;
    using Doubt = PcmFileReader::Doubt;
    struct Case
    {
        juce::String what;
        std::function<juce::MemoryBlock(bool)> after; // for big-endian sizes or not
        End end;
        Doubt doubt;
        juce::String ids;        // of what was left out or doubted; empty where nothing was
        juce::int64 listed = 42; // End::beforeListPastChunk: the bytes left out
    };
    std::vector<Case> cases;
    for (juce::uint32 size = 1025; size <= 1033; ++size)
        cases.push_back({ juce::String(size) + "-byte chunk of a printable id, then a LIST",
                          [size](bool be) {
                              return joined({ noiseChunk("x-y!", size, be), noiseChunk("LIST", 26, be) });
                          },
                          End::beforeChunks, Doubt::none, "x-y!, LIST" });
    cases.push_back(
        { "a chunk of a word id of 256 KiB + 1, then a LIST and an ID3v1 tag",
          [](bool be) {
              juce::MemoryBlock id3v1("TAGTitle", 8);
              id3v1.append(juce::MemoryBlock(120, true).getData(), 120);
              return joined({ noiseChunk("XYZW", (256 << 10) + 1 - 8, be), noiseChunk("LIST", 34, be), id3v1 });
          },
          End::beforeChunks, Doubt::none, "XYZW, LIST, ID3v1 tag" });
    cases.push_back({ "two chunks of other ids of 2,000 bytes, then an iXML",
                      [](bool be) {
                          return joined({ noiseChunk("a%b!", 2000, be), noiseChunk("c%d!", 2001, be),
                                          noiseChunk("iXML", 300, be) });
                      },
                      End::beforeChunks, Doubt::none, "a%b!, c%d!, iXML" });
    // An id that is no word is one no writer uses: up to 256 KiB of such chunks are taken, more
    // may be the audio's own bytes whose size lands on the LIST (a drums recording was cut by 3 min
    // 20 s at "J/Q%"): the LIST is left out, the chunk read as audio and told.
    cases.push_back({ "a 256 KiB chunk of a printable id, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("x-y!", (256 << 10) - 8, be), noiseChunk("LIST", 34, be) });
                      },
                      End::beforeChunks, Doubt::none, "x-y!, LIST" });
    cases.push_back({ "a 1 MB chunk of a printable id, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("x-y!", 1 << 20, be), noiseChunk("LIST", 34, be) });
                      },
                      End::beforeListPastChunk, Doubt::sizeMayBeAudio, "x-y!, LIST" });
    cases.push_back({ "a 2,048-byte chunk of a printable id, then an ID3v2 tag",
                      [](bool be) {
                          return joined({ noiseChunk("x-y!", 2048, be), juce::MemoryBlock("ID3\x03\0\0\0\0\0\x06", 10),
                                          juce::MemoryBlock("TIT2\0\0", 6) });
                      },
                      End::beforeChunks, Doubt::none, "x-y!, ID3v2 tag" });
    // Larger than metadata takes (over three quarters of the file), before a LIST: a JUNK is
    // metadata, a chunk of another id may be audio whose size lands on the LIST (after noise, whose
    // head tells nothing): the LIST is left out, the chunk read as audio and told.
    cases.push_back({ "a chunk JUNK over three quarters of the file, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("JUNK", 4 * 3 * 44100 * 8, be), noiseChunk("LIST", 34, be) });
                      },
                      End::beforeChunks, Doubt::none, "JUNK, LIST" });
    cases.push_back({ "a chunk x-y! over three quarters of the file, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("x-y!", 4 * 3 * 44100 * 8, be), noiseChunk("LIST", 34, be) });
                      },
                      End::beforeListPastChunk, Doubt::sizeMayBeAudio, "x-y!, LIST" });
    cases.push_back({ "a 2,000-byte chunk of a printable id, then one over three quarters of the file, then a LIST",
                      [](bool be) {
                          return joined({ noiseChunk("a%b!", 2000, be), noiseChunk("x-y!", 4 * 3 * 44100 * 8, be),
                                          noiseChunk("LIST", 34, be) });
                      },
                      End::beforeListPastChunk, Doubt::sizeMayBeAudio, "a%b!, x-y!, LIST" });
    // What is left out after such a chunk begins with the first chunk of the list or tag, as
    // recorders write them (a bext or a JUNK before a LIST, a LIST before an `id3 `), and with a
    // tag alone.
    {
        static constexpr juce::uint32 large = 4 * 3 * 44100 * 8;
        const juce::MemoryBlock tag =
            joined({ juce::MemoryBlock("ID3\x03\0\0\0\0\0\x06", 10), juce::MemoryBlock("TIT2\0\0", 6) });
        const std::pair<const char*, std::function<juce::MemoryBlock(bool)>> lists[] = {
            { "ID3v2 tag", [tag](bool) { return tag; } },
            { "bext, LIST",
              [](bool be) {
                  return joined({ noiseChunk("bext", 602, be), noiseChunk("LIST", 34, be) });
              } },
            { "JUNK, LIST",
              [](bool be) {
                  return joined({ noiseChunk("JUNK", 92, be), noiseChunk("LIST", 34, be) });
              } },
            { "LIST, id3",
              [](bool be) {
                  return joined({ noiseChunk("LIST", 34, be), noiseChunk("id3 ", 200, be) });
              } },
        };
        for (const auto& [ids, list] : lists)
            cases.push_back({ juce::String("a chunk x-y! over three quarters of the file, then ") + ids,
                              [list = list](bool be) {
                                  return joined({ noiseChunk("x-y!", large, be), list(be) });
                              },
                              End::beforeListPastChunk, Doubt::sizeMayBeAudio, juce::String("x-y!, ") + ids,
                              juce::int64(list(false).getSize()) });
    }
    // A chunk over the bound alone to the file's end is read as audio without a word, as clean
    // recordings end so now and then (floats far beyond full scale there are told, below); before
    // a LIST a copy stopped inside, it was read as audio without a word (45.8 dB off; floats
    // refused as a failed render): doubted.
    cases.push_back({ "a chunk over three quarters of the file alone to the end",
                      [](bool be) { return noiseChunk("x-y!", 4 * 3 * 44100 * 8, be); }, End::fileEnd, Doubt::none,
                      "" });
    cases.push_back(
        { "a chunk over three quarters of the file, then a LIST claiming 1 MB with 100 bytes",
          [](bool be) {
              return joined({ noiseChunk("x-y!", 4 * 3 * 44100 * 8, be), noiseChunk("LIST", 100, be, 1 << 20) });
          },
          End::fileEndPastChunks, Doubt::notWholeChunks, "x-y!, LIST" });
    // A copy that stopped inside the LIST after such a chunk: doubted (floats were refused).
    for (const juce::uint32 size : { 1025u, 2048u })
        cases.push_back(
            { juce::String(size) + "-byte chunk of a printable id, then a LIST claiming 1 MB with 100 bytes",
              [size](bool be) {
                  return joined({ noiseChunk("x-y!", size, be), noiseChunk("LIST", 100, be, 1 << 20) });
              },
              End::fileEndPastChunks, Doubt::notWholeChunks, "x-y!, LIST" });
    // The chain breaks far from the end, or holds no id of the list: audio.
    cases.push_back({ "a 1,025-byte chunk of a printable id, then one of another id",
                      [](bool be) {
                          return joined({ noiseChunk("x-y!", 1025, be), noiseChunk("q-r!", 26, be) });
                      },
                      End::fileEnd, Doubt::none, "" });
    // A copy that stopped inside its metadata: a chunk after a LIST, or a LIST after a small chunk
    // of another id, claims far more than the 100 bytes left.
    cases.push_back({ "a 34-byte LIST, then a chunk claiming 1 MB with 100 bytes",
                      [](bool be) {
                          return joined({ noiseChunk("LIST", 34, be), noiseChunk("abcd", 100, be, 1 << 20) });
                      },
                      End::fileEndPastChunks, Doubt::notWholeChunks, "LIST, abcd" });
    cases.push_back({ "a 20-byte chunk of another id, then a LIST claiming 1 MB with 100 bytes",
                      [](bool be) {
                          return joined({ noiseChunk("abcd", 20, be), noiseChunk("LIST", 100, be, 1 << 20) });
                      },
                      End::fileEndPastChunks, Doubt::notWholeChunks, "abcd, LIST" });
    const Mark marks[] = { Mark::wavData0, Mark::wavDataFF, Mark::rf64Ds64Zero, Mark::aiff0, Mark::aiffFF };
    int wrong = 0, rows = 0;
    for (const Coding coding : { Coding::int16, Coding::int24, Coding::float32 })
        for (const Mark mark : marks)
            for (const Case& c : cases)
            {
                const bool aiff = mark == Mark::aiff0 || mark == Mark::aiffFF;
                SCOPED_TRACE(juce::String(int(mark)) + ", " + juce::String(int(coding)) + ": " + c.what);
                const juce::MemoryBlock after = c.after(aiff);
                const juce::MemoryBlock file = streamedFile(mark, coding, samples, kFrames, after);
                PcmFileReader reader(new juce::MemoryInputStream(file, false), aiff, {});
                ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
                const juce::int64 frameBytes = coding == Coding::int16 ? 4 : coding == Coding::int24 ? 6 : 8;
                const bool cut = c.end == End::beforeChunks;
                const juce::int64 frames = cut ? kFrames
                                           : c.end == End::beforeListPastChunk
                                               ? kFrames + (juce::int64(after.getSize()) - c.listed) / frameBytes
                                               : kFrames + juce::int64(after.getSize()) / frameBytes;
                EXPECT_EQ(reader.lengthInSamples, frames);
                EXPECT_EQ(reader.audioEnd(), c.end);
                EXPECT_EQ(reader.trailerDoubt(), c.doubt);
                if (c.end != End::fileEnd)
                {
                    EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
                    EXPECT_EQ(reader.trailingBytes(), juce::int64(after.getSize()));
                }
                EXPECT_EQ(c.end == End::fileEnd ? "" : reader.trailingIds().joinIntoString(", "), c.ids);
                ++rows;
                wrong +=
                    reader.lengthInSamples != frames || reader.audioEnd() != c.end || reader.trailerDoubt() != c.doubt;
            }
    std::printf("chunks before metadata: %d of %d files read as they should be\n", rows - wrong, rows);
    // What the analysis tells: the audio's own reference, and every chunk left out named. Floats
    // were refused as a failed render.
    const juce::String told = "The file's header does not give the length of its audio: its audio was taken to end "
                              "after 3.0 seconds, where chunks of other data (x-y!, LIST; 1.0 KB, ";
    for (const Coding coding : { Coding::int16, Coding::int24, Coding::float32 })
    {
        SCOPED_TRACE(int(coding));
        const auto write = [&](const juce::MemoryBlock& after) {
            const juce::MemoryBlock bytes = streamedFile(Mark::wavDataFF, coding, samples, kFrames, after);
            const juce::File file = audioFile("leading.wav");
            file.replaceWithData(bytes.getData(), bytes.getSize());
            return file;
        };
        const LearnCurve clean = referenceOf(write({}));
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(
            write(joined({ noiseChunk("x-y!", 1027, false), noiseChunk("LIST", 26, false) }))));
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(30000));
        ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        EXPECT_TRUE(a.analyser.getNotice().startsWith(told)) << a.analyser.getNotice();
        LearnCurve reference;
        ASSERT_TRUE(a.data.getReference(reference));
        EXPECT_TRUE(reference == clean);
        if (coding != Coding::float32)
            continue;
        // A copy that stopped inside the LIST after such a chunk, or one alone (over the bound or within it):
        // floats were refused as a failed render. They stop before the chunk, told.
        const std::pair<juce::MemoryBlock, const char*> doubted[] = {
            { joined({ noiseChunk("x-y!", 2048, false), noiseChunk("LIST", 100, false, 1 << 20) }), "x-y!, LIST" },
            { joined({ noiseChunk("x-y!", 4 * 3 * 44100 * 8, false), noiseChunk("LIST", 100, false, 1 << 20) }),
              "x-y!, LIST" },
            { noiseChunk("x-y!", 4 * 3 * 44100 * 8, false), "x-y!" },
            { noiseChunk("x-y!", 2048, false), "x-y!" },
        };
        // Why, each: a list that breaks, a lone chunk over the bound, a lone one within it.
        const char* const whys[] = { "not whole chunks that run to the file's end",
                                     "not whole chunks that run to the file's end", "more than metadata takes",
                                     "chunks of ids metadata is not written under" };
        int row = 0;
        for (const auto& [after, ids] : doubted)
        {
            const juce::String why = whys[row++];
            SCOPED_TRACE(ids);
            Analysis b;
            ASSERT_TRUE(b.analyser.analyseAudioFile(write(after)));
            ASSERT_TRUE(b.analyser.waitForFileAnalysis(30000));
            ASSERT_TRUE(b.analyser.isFileAnalysisFinished()) << b.analyser.getFailureReason();
            EXPECT_TRUE(b.analyser.getNotice().startsWith(
                "The file's header does not give the length of its audio: its audio was taken to end after 3.0 "
                "seconds, where what looks like other data ("
                + juce::String(ids) + "; "))
                << b.analyser.getNotice();
            EXPECT_TRUE(b.analyser.getNotice().contains(" of the file) begins, " + why)) << b.analyser.getNotice();
            ASSERT_TRUE(b.data.getReference(reference));
            EXPECT_TRUE(reference == clean);
        }
    }
}

// What the analysis tells of what follows an audio of unknown length, in every coding and mark: a
// tag is named as one; a float file whose doubted trailer reads as samples far beyond full scale
// is analysed up to it and told so (it was refused as a failed render, at the trailer's place),
// where integer audio reads the trailer as audio and tells.
TEST(AudioFileAnalysis, WhatFollowsAnAudioOfUnknownLengthIsToldAndFloatsStopBeforeADoubtedTrailer)
{
    constexpr int kFrames = 2 * 44100;
    const std::vector<float> samples = noiseSamples(kFrames, 7);
    const juce::String header = "The file's header does not give the length of its audio: ";
    for (const Coding coding : { Coding::int16, Coding::int24, Coding::float32 })
        for (const Mark mark : { Mark::wavData0, Mark::wavDataFF, Mark::rf64Ds64Zero, Mark::aiff0, Mark::aiffFF })
        {
            const bool aiff = mark == Mark::aiff0 || mark == Mark::aiffFF;
            SCOPED_TRACE(juce::String(int(coding)) + " " + juce::String(int(mark)));
            const auto write = [&](const juce::MemoryBlock& after) {
                const juce::MemoryBlock bytes = streamedFile(mark, coding, samples, kFrames, after);
                const juce::File file = audioFile(aiff ? "told.aiff" : "told.wav");
                file.replaceWithData(bytes.getData(), bytes.getSize());
                return file;
            };
            const LearnCurve clean = referenceOf(write({}));
            juce::MemoryBlock id3v1("TAGTitle", 8);
            id3v1.append(juce::MemoryBlock(120, true).getData(), 120);
            const juce::MemoryBlock strayByte =
                joined({ noiseChunk("LIST", 26, aiff), noiseChunk("iXML", 100, aiff), juce::MemoryBlock("\x01", 1) });
            struct Case
            {
                const char* what;
                juce::MemoryBlock after;
                juce::String notice; // its beginning
                bool sameAsClean;    // else a few frames of the trailer, read as audio, may not show
            };
            const bool floats = coding == Coding::float32;
            const Case cases[] = {
                { "an ID3v1 tag", id3v1,
                  header
                      + "its audio was taken to end after 2.0 seconds, where a tag of other data (ID3v1 tag; 128 "
                        "bytes, ",
                  true },
                { "chunks and a stray byte", strayByte,
                  floats ? header
                               + "its audio was taken to end after 2.0 seconds, where what looks like other data "
                                 "(LIST, iXML; 143 bytes, "
                         : header + "its audio was read to the file's end, ",
                  floats },
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                Analysis a;
                ASSERT_TRUE(a.analyser.analyseAudioFile(write(c.after)));
                ASSERT_TRUE(a.analyser.waitForFileAnalysis(30000));
                ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
                EXPECT_TRUE(a.analyser.getNotice().startsWith(c.notice)) << a.analyser.getNotice();
                LearnCurve reference;
                ASSERT_TRUE(a.data.getReference(reference));
                if (c.sameAsClean)
                {
                    EXPECT_TRUE(reference == clean);
                }
            }
        }
}

namespace
{
// The samples streamedFile() writes, as its coding holds them, handed to the analysis by a format
// of the test's own: the reference of the audio alone, read by none of the product's readers.
class KnownSamplesFormat : public juce::AudioFormat
{
public:
    KnownSamplesFormat(const std::vector<float>& samples, int frames, Coding coding)
        : juce::AudioFormat("Known samples", ".known"), samples_(samples), frames_(frames), coding_(coding)
    {
    }
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16, 24, 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return false; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool) override { return new Reader(in, *this); }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned, int, const juce::StringPairArray&,
                                             int) override
    {
        return nullptr;
    }

private:
    class Reader : public juce::AudioFormatReader
    {
    public:
        Reader(juce::InputStream* in, const KnownSamplesFormat& format)
            : juce::AudioFormatReader(in, "Known samples"), format_(format)
        {
            sampleRate = 44100.0;
            numChannels = 2;
            lengthInSamples = format.frames_;
            bitsPerSample = format.coding_ == Coding::int16 ? 16 : format.coding_ == Coding::int24 ? 24 : 32;
            usesFloatingPointData = format.coding_ == Coding::float32;
        }
        bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            const bool int16 = format_.coding_ == Coding::int16;
            for (int c = 0; c < numDest; ++c)
                for (int i = 0; dest[c] != nullptr && i < count; ++i)
                {
                    const juce::int64 n = start + i;
                    const float s = n < lengthInSamples && c < 2 ? format_.samples_[size_t(n) * 2 + size_t(c)] : 0.0f;
                    if (usesFloatingPointData)
                        std::memcpy(dest[c] + offset + i, &s, 4);
                    else // as the integer the file holds, at the top of 32 bits
                        dest[c][offset + i] = int(juce::uint32(std::lround(double(s) * (int16 ? 32768.0 : 8388608.0)))
                                                  << (int16 ? 16 : 8));
                }
            return true;
        }

    private:
        const KnownSamplesFormat& format_;
    };
    const std::vector<float>& samples_;
    const int frames_;
    const Coding coding_;
};

// The most any level of a reference is off another's, in dB.
double mostDbOff(const LearnCurve& reference, const LearnCurve& oracle)
{
    double most = 0.0;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        for (double LearnCurvePoint::*field :
             { &LearnCurvePoint::value, &LearnCurvePoint::value1, &LearnCurvePoint::value2, &LearnCurvePoint::value3 })
            most = std::max(most, std::abs(reference[k].*field - oracle[k].*field));
    return most;
}

// Writes `head`, then a hole of `hole` zeros, then `tail`: a sparse file, so chunks of many
// megabytes take neither disk nor time to write.
juce::File writeWithHole(const juce::String& name, const juce::MemoryBlock& head, juce::int64 hole,
                         const juce::MemoryBlock& tail)
{
    const juce::File file = audioFile(name);
    file.replaceWithData(head.getData(), head.getSize());
    const juce::int64 tailAt = juce::int64(head.getSize()) + hole;
    {
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(stream.openedOk());
        EXPECT_TRUE(stream.setPosition(tailAt));
        stream.write(tail.getData(), tail.getSize());
    }
    EXPECT_EQ(::truncate(file.getFullPathName().toRawUTF8(), tailAt + juce::int64(tail.getSize())), 0);
    return file;
}
} // namespace

// A chunk larger than metadata takes (over three quarters of the file, 63 or 65 MiB) before a
// 34-byte LIST that ends the file: the chunk was read as seconds to minutes of audio (45.8 dB off,
// told the audio before the LIST was all), floats refused as a failed render. The chain runs
// exactly to the file's end through the list: it is left out and named, whatever its size, and
// the reference is that of the audio alone, as a format of the test's own hands it over.
TEST(AudioFileAnalysis, AChunkLargerThanMetadataTakesBeforeMetadataThatEndsTheFileIsLeftOutAndNamed)
{
    constexpr int kFrames = 3 * 44100;
    const std::vector<float> samples = noiseSamples(kFrames, 13);
    struct Leading
    {
        const char* id;
        juce::int64 bytes; // of the chunk's body; 0 for four times the audio's
    };
    const Leading leadings[] = {
        { "x-y!", 0 }, { "JUNK", 0 }, { "x-y!", juce::int64(63) << 20 }, { "x-y!", juce::int64(65) << 20 }
    };
    double mostOff = 0.0;
    int rows = 0, right = 0;
    for (const Coding coding : { Coding::int16, Coding::int24, Coding::float32 })
    {
        const char* const codingName = coding == Coding::int16   ? "16-bit"
                                       : coding == Coding::int24 ? "24-bit"
                                                                 : "float";
        LearnCurve oracle;
        {
            Analysis a;
            a.analyser.getFormatManager().registerFormat(new KnownSamplesFormat(samples, kFrames, coding), false);
            const juce::File known = audioFile("alone.known");
            known.replaceWithText("the samples themselves");
            oracle = referenceOf(a, known);
        }
        const juce::int64 frameBytes = coding == Coding::int16 ? 4 : coding == Coding::int24 ? 6 : 8;
        // With the audio's length marked unknown, and with it stated (the data size, the ds64
        // chunk's, the COMM chunk's frames and the SSND size): the header's length holds and what
        // follows it is no audio, without a word.
        for (const auto& [mark, stated] : { std::pair{ Mark::wavDataFF, false }, std::pair{ Mark::aiffFF, false },
                                            std::pair{ Mark::wavDataFF, true }, std::pair{ Mark::rf64Ds64Zero, true },
                                            std::pair{ Mark::aiffFF, true } })
            for (const Leading& leading : leadings)
            {
                if (stated && leading.bytes != juce::int64(65) << 20)
                    continue;
                const bool aiff = mark == Mark::aiffFF;
                const juce::int64 body = leading.bytes > 0 ? leading.bytes : 4 * kFrames * frameBytes;
                SCOPED_TRACE(juce::String(codingName)
                             + (aiff                         ? ", AIFF, "
                                : mark == Mark::rf64Ds64Zero ? ", RF64, "
                                                             : ", WAV, ")
                             + (stated ? "length stated, " : "") + leading.id + " of " + juce::String(body) + " bytes");
                // The chunk's head and its first 64 KiB of noise, then zeros to its end, then the LIST.
                const juce::MemoryBlock chunk = noiseChunk(leading.id, 1 << 16, aiff, body);
                juce::MemoryBlock head = streamedFile(mark, coding, samples, kFrames, chunk);
                if (stated)
                {
                    // The sizes at their places in the header streamedFile() writes: COMM's frames
                    // and SSND's size (after a COMM of 18 bytes, or 24 for AIFF-C), the ds64
                    // chunk's data size, the data chunk's.
                    auto* const b = static_cast<unsigned char*>(head.getData());
                    const juce::uint64 audioBytes = juce::uint64(kFrames * frameBytes);
                    const auto putAt = [b, aiff](size_t at, juce::uint64 v, int bytes) {
                        for (int i = 0; i < bytes; ++i)
                            b[at + size_t(i)] = juce::uint8(v >> (8 * (aiff ? bytes - 1 - i : i)));
                    };
                    if (aiff)
                    {
                        putAt(22, juce::uint64(kFrames), 4);
                        putAt(coding == Coding::float32 ? 48 : 42, audioBytes + 8, 4);
                    }
                    else if (mark == Mark::rf64Ds64Zero)
                        putAt(28, audioBytes, 8);
                    else
                        putAt(40, audioBytes, 4);
                }
                const juce::File file = writeWithHole(aiff ? "leading.aiff" : "leading.wav", head, body - (1 << 16),
                                                      noiseChunk("LIST", 34, aiff));
                Analysis a;
                ASSERT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
                ASSERT_TRUE(a.analyser.waitForFileAnalysis(60000));
                ++rows;
                LearnCurve reference;
                const bool finished = a.analyser.isFileAnalysisFinished() && a.data.getReference(reference);
                EXPECT_TRUE(finished) << a.analyser.getFailureReason();
                // A chunk of an id metadata is not written under may be the audio's own bytes whose
                // size lands on the LIST: after noise, whose head tells nothing, it is read as audio
                // and told, the LIST left out (floats stop before it, as it reads far beyond full
                // scale).
                const bool listed = juce::String(leading.id) == "JUNK";
                if (stated)
                    EXPECT_EQ(a.analyser.getNotice(), "");
                else if (listed)
                    EXPECT_TRUE(a.analyser.getNotice().startsWith(
                        "The file's header does not give the length of its audio: its audio was taken to end after "
                        "3.0 seconds, where chunks of other data ("
                        + juce::String(leading.id) + ", LIST; "))
                        << a.analyser.getNotice();
                else if (coding != Coding::float32)
                {
                    EXPECT_TRUE(a.analyser.getNotice().contains(
                        "where a chunk of other data (LIST; 42 bytes) runs to the file's end, left out. The "
                        + juce::File::descriptionOfSizeInBytes(8 + body) + " before it ("))
                        << a.analyser.getNotice();
                    EXPECT_TRUE(a.analyser.getNotice().contains(
                        " of the file, from 3.0 seconds on) read as a chunk of an id no metadata is written under "
                        "(x-y!), as the audio's own bytes do now and then: they were analysed as audio."))
                        << a.analyser.getNotice();
                }
                else
                    EXPECT_TRUE(a.analyser.getNotice().startsWith(
                        "The file's header does not give the length of its audio: its audio was taken to end after "
                        "3.0 seconds, where what looks like other data (x-y!, LIST; "))
                        << a.analyser.getNotice();
                if (! stated && ! listed && coding != Coding::float32)
                {
                    file.deleteFile();
                    continue;
                }
                EXPECT_TRUE(finished && reference == oracle);
                if (finished)
                {
                    mostOff = std::max(mostOff, mostDbOff(reference, oracle));
                    right += reference == oracle;
                }
                file.deleteFile();
            }
    }
    std::printf("a chunk larger than metadata takes, then a LIST: %d of %d references equal the audio's alone, "
                "at most %.3f dB off\n",
                right, rows, mostOff);
    // Metadata of 16 MiB after such a chunk is waited for; larger metadata, found where it
    // begins, is looked back from (sparse files of 81 and 82 MiB), also past an odd chunk's pad
    // byte (the chunk was read as 6 min 26 s of audio).
    // A chunk of an odd size or of one not a whole number of frames puts the LIST on no frame (it
    // was read as 8 min of audio without a word).
    const std::pair<juce::uint32, juce::uint32> windows[] = {
        { 65u << 20, (16u << 20) - 8 }, { 65u << 20, 17u << 20 },       { (65u << 20) + 3, 17u << 20 },
        { (65u << 20) + 1, 17u << 20 }, { (65u << 20) + 2, 17u << 20 },
    };
    for (const auto& [chunkBytes, listBytes] : windows)
    {
        SCOPED_TRACE(juce::String(chunkBytes) + "-byte chunk, " + juce::String(listBytes) + "-byte LIST");
        const juce::int64 held = juce::int64(kFrames) * 4;
        juce::MemoryOutputStream chunkHead, listHead;
        chunkHead.write("x-y!", 4);
        putLe(chunkHead, chunkBytes, 4);
        listHead.write("LIST", 4);
        putLe(listHead, listBytes, 4);
        const juce::File file = writeSparseWav("window.wav", 0xffffffffu, held,
                                               { { chunkHead.getMemoryBlock(), chunkBytes + (chunkBytes & 1) },
                                                 { listHead.getMemoryBlock(), listBytes } });
        // After silence, the head tells nothing either: the chunk is read as audio and told.
        PcmFileReader reader(new juce::FileInputStream(file), false, {});
        EXPECT_EQ(reader.lengthInSamples, kFrames + (8 + juce::int64(chunkBytes) + (chunkBytes & 1)) / 4);
        EXPECT_EQ(reader.audioEnd(), PcmFileReader::End::beforeListPastChunk);
        EXPECT_EQ(reader.listedBytes(), 8 + juce::int64(listBytes));
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "x-y!, LIST");
        file.deleteFile();
    }
    // The same on no frame in 24-bit and float, and an `id3 ` chunk as a LIST (24-bit: 65 MiB leaves
    // it on no frame; it was read as 328 s of audio without a word, 45.7 dB off): the look back
    // finds the chunk that ends where it begins; the metadata is left out, the chunk (after noise)
    // read as audio, and the user told of both (floats stop before the chunk, which reads far
    // beyond full scale).
    struct OffFrame
    {
        Coding coding;
        juce::uint32 extra; // the chunk's bytes over 65 MiB
        const char* id;     // of the 17 MiB metadata after it
    };
    for (const OffFrame& row : { OffFrame{ Coding::int24, 3u, "LIST" }, OffFrame{ Coding::int24, 4u, "LIST" },
                                 OffFrame{ Coding::float32, 1u, "LIST" }, OffFrame{ Coding::float32, 2u, "LIST" },
                                 OffFrame{ Coding::int24, 0u, "LIST" }, OffFrame{ Coding::int24, 0u, "id3 " },
                                 OffFrame{ Coding::int24, 3u, "id3 " } })
    {
        SCOPED_TRACE(juce::String(int(row.coding)) + ", 65 MiB + " + juce::String(row.extra) + ", " + row.id);
        const juce::uint32 body = (65u << 20) + row.extra;
        juce::MemoryBlock list(8 + (17u << 20), true);
        list.copyFrom(row.id, 0, 4);
        const juce::uint32 listBytes = 17u << 20;
        list.copyFrom(&listBytes, 4, 4);
        const juce::File file = writeWithHole(
            "window.wav",
            streamedFile(Mark::wavDataFF, row.coding, samples, kFrames, noiseChunk("x-y!", 1 << 16, false, body)),
            body + (body & 1) - (1 << 16), list);
        const juce::String ids = "x-y!, " + juce::String(row.id).trimEnd();
        {
            PcmFileReader reader(new juce::FileInputStream(file), false, {});
            const juce::int64 frameBytes = row.coding == Coding::int24 ? 6 : 8;
            EXPECT_EQ(reader.lengthInSamples, kFrames + (8 + juce::int64(body) + (body & 1)) / frameBytes);
            EXPECT_EQ(reader.audioEnd(), PcmFileReader::End::beforeListPastChunk);
            EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
            EXPECT_EQ(reader.trailingIds().joinIntoString(", "), ids);
        }
        Analysis a;
        ASSERT_TRUE(a.analyser.analyseAudioFile(file)) << a.analyser.getLastRefusal();
        ASSERT_TRUE(a.analyser.waitForFileAnalysis(60000));
        EXPECT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
        EXPECT_TRUE(a.analyser.getNotice().startsWith("The file's header does not give the length of its audio: its "
                                                      "audio was taken to end after "))
            << a.analyser.getNotice();
        EXPECT_TRUE(a.analyser.getNotice().contains(row.coding == Coding::float32
                                                        ? "what looks like other data (" + ids + "; "
                                                        : "a chunk of other data (" + juce::String(row.id).trimEnd()
                                                              + "; 17.0 MB) runs"))
            << a.analyser.getNotice();
        file.deleteFile();
    }
}

// The search for where an audio of unknown length ends follows at most 65,536 chunks waiting at
// once, and a budget of chunks over all its chains: a crafted file of more (a chunk of 2 MiB every
// 16 bytes; a chain of 4,000 chunks that each of its chunks' chains joins, quadratic) would take
// memory or time without bound. What a bound passes over is doubted, and the user is told: it may
// be metadata, and is read as audio.
TEST(AudioFileAnalysis, WhatTheSearchsBoundsPassOverIsToldAsADoubt)
{
    using End = PcmFileReader::End;
    using Doubt = PcmFileReader::Doubt;
    const juce::MemoryBlock second = noiseFrames(44100, 21);
    juce::MemoryOutputStream waiting, chain;
    // Each ends on the zeros of a later period: no chunk follows it.
    for (int i = 0; i < (6 << 20) / 16; ++i)
    {
        waiting.write("a!b#", 4);
        putLe(waiting, (2u << 20) + 4, 4);
        putLe(waiting, 0, 4);
        putLe(waiting, 0, 4);
    }
    for (int i = 0; i < 4000; ++i)
    {
        chain.write("c%d!", 4);
        putLe(chain, 2040, 4);
        chain.writeRepeatedByte(0, 2040);
    }
    chain.writeRepeatedByte(0, 4096);
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String id;
        juce::int64 passedAt; // frames before the first place passed over
    };
    const Case cases[] = {
        { "65,537 chunks waiting",
          writeWavWithSizes("waiting.wav", 0xffffffffu, 0xffffffffu, second, waiting.getMemoryBlock()), "a!b#",
          44100 + 65536 * 16 / 4 },
        { "a chain of 4,000 chunks joined by each of theirs",
          writeWavWithSizes("chain.wav", 0xffffffffu, 0xffffffffu, second, chain.getMemoryBlock()), "c%d!", 44100 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PcmFileReader reader(new juce::FileInputStream(c.file), false, {});
        EXPECT_EQ(reader.audioEnd(), End::fileEndPastChunks);
        EXPECT_EQ(reader.trailerDoubt(), Doubt::notFollowed);
        EXPECT_EQ(reader.framesBeforeTrailer(), c.passedAt);
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), c.id);
        EXPECT_EQ(reader.lengthInSamples, (c.file.getSize() - 44) / 4);
    }
    Analysis a;
    ASSERT_TRUE(a.analyser.analyseAudioFile(cases[1].file));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(60000));
    ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
    EXPECT_EQ(a.analyser.getNotice(),
              "The file's header does not give the length of its audio: its audio was read to the file's end, 47.5 "
              "seconds, though after 1.0 seconds it holds what looks like other data (c%d!; 7.8 MB, 97.9 % of the "
              "file), more chunks than the search for the audio's end follows. It was analysed as audio: if it is "
              "none, the reference is off.");
    for (const Case& c : cases)
        c.file.deleteFile();
    // What the bound on chunks waiting keeps: 2.6 million at once in 128 MiB took 42 MB without it.
    if (orvtest::restartPeakMemory())
    {
        const long long before = orvtest::peakMemoryBytes();
        PcmFileReader reader(new PatternWavStream(juce::int64(128) << 20, 0xffffffffu, "a!b#\x04\0\x80\x02", 16), false,
                             {});
        EXPECT_EQ(reader.trailerDoubt(), Doubt::notFollowed);
        EXPECT_LT(orvtest::peakMemoryBytes() - before, 16ll << 20);
    }
    // Past the chunks waiting at once, one more over the bound waits untested: a crafted file of
    // such chunks at every place (a place every 8 bytes, as rough as noise) pays the head test at
    // most once for each chunk that waits (at every place, the search of 256 MiB took 22.4 s of
    // CPU, not 6.9 s).
    PcmFileReader crafted(new orvtest::CraftedChunksStream(juce::int64(24) << 20), false, {});
    EXPECT_EQ(crafted.trailerDoubt(), Doubt::notFollowed);
    EXPECT_GT(crafted.headTests(), 0);
    EXPECT_LE(crafted.headTests(), PcmFileReader::kMostTrailingChunks);
}

// An extensible WAV's speaker mask puts the speakers it names in its bit order, front left (bit 0)
// and right (bit 1) first: only a mask that names both puts that pair first, and a stereo file
// whose mask names none is stereo, as every reader takes it. A mask that names only one of the
// pair, or none for more than two channels, leaves the first two some other layout.
TEST(AudioFileAnalysis, OnlyASpeakerMaskThatNamesBothFrontSpeakersPutsThemFirst)
{
    struct Case
    {
        int channels;
        juce::uint32 mask;
        bool frontPairFirst;
    };
    const Case cases[] = {
        { 2, 0x3, true },  { 2, 0, true },     { 4, 0x33, true },  { 1, 0x4, true },
        { 4, 0, false },   { 4, 0x1d, false }, { 4, 0x2e, false }, { 4, 0x3c, false },
        { 2, 0x1, false }, { 2, 0x2, false },  { 2, 0x6, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.channels) + " channels, mask 0x" + juce::String::toHexString(int(c.mask)));
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        putLe(out, 0xffffffffu, 4);
        out.write("WAVEfmt ", 8);
        putLe(out, 40, 4);
        putLe(out, 0xfffe, 2);
        putLe(out, juce::uint32(c.channels), 2);
        putLe(out, 44100, 4);
        putLe(out, juce::uint32(44100 * 2 * c.channels), 4);
        putLe(out, juce::uint32(2 * c.channels), 2);
        putLe(out, 16, 2);
        putLe(out, 22, 2);
        putLe(out, 16, 2);
        putLe(out, c.mask, 4);
        const unsigned char pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write(pcm, 16);
        out.write("data", 4);
        putLe(out, juce::uint32(400 * c.channels), 4);
        out.writeRepeatedByte(0, size_t(400 * c.channels));
        PcmFileReader reader(new juce::MemoryInputStream(out.getMemoryBlock(), true), false, {});
        ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
        EXPECT_EQ(reader.lengthInSamples, 200);
        EXPECT_EQ(reader.firstTwoAreFrontPair(), c.frontPairFirst);
    }
}

// A long loud recording holds hundreds of millions of frame ends, and at some of them 8 bytes of
// its audio read as a printable id and a size that lands exactly where the metadata after it
// begins, or on the file's end: such a chain was taken for metadata whatever its chunk's size
// (0.30 % of the lengths of a loud 16-bit stream from 300 MB to 1.5 GB cut early; a 56-minute
// recording cut after 2 minutes), and where the audio was rough (drums, noise, a clipped master)
// after the head test too (a recording of 1 h 40 min refused as holding 19 ms), and a clean one was
// told it may hold other data. Lengths a count over every length (orv_audio_end_count) found so,
// of several kinds of loud audio: read whole, the LIST left out; with nothing after the audio,
// read whole without a word. Where the audio runs on through the head nothing is told; where it
// may not, the chunk is read as audio and told, never cut.
TEST(AudioFileAnalysis, ALoudRecordingWhoseBytesReadAsAChunkThatEndsWhereItsMetadataBeginsIsReadWhole)
{
    using orvtest::LoudKind;
    using orvtest::LoudMusicStream;
    using End = PcmFileReader::End;
    struct Row
    {
        LoudKind kind;
        LoudMusicStream::Coding coding;
        juce::int64 frames;
        bool told; // with a LIST after
    };
    const Row rows[] = {
        // A 15 MB chunk over three quarters of the file, and a 2 MB one within the bound.
        { LoudKind::music, LoudMusicStream::Coding::int24, 2525194, false },
        { LoudKind::music, LoudMusicStream::Coding::int24, 581307, false },
        // Chunks of 1.2-4.9 MB over three quarters of the file, where the audio is rough.
        { LoudKind::drums, LoudMusicStream::Coding::int16, 1319804, true },
        { LoudKind::pinkNoise, LoudMusicStream::Coding::int16, 1286146, true },
        { LoudKind::whiteNoise, LoudMusicStream::Coding::int16, 322773, true },
    };
    for (const Row& row : rows)
        for (const bool list : { true, false })
        {
            SCOPED_TRACE(juce::String(orvtest::nameOf(row.kind)) + ", " + juce::String(row.frames)
                         + (list ? " frames, then a LIST" : " frames alone"));
            const juce::MemoryBlock after = list ? noiseChunk("LIST", 26, false) : juce::MemoryBlock();
            PcmFileReader reader(new LoudMusicStream(row.coding, row.frames, after, 1, row.kind), false, {});
            ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
            EXPECT_EQ(reader.lengthInSamples, row.frames);
            EXPECT_EQ(reader.audioEnd(), ! list     ? End::fileEnd
                                         : row.told ? End::beforeListPastChunk
                                                    : End::beforeChunks);
            EXPECT_EQ(reader.trailerDoubt(),
                      list && row.told ? PcmFileReader::Doubt::sizeMayBeAudio : PcmFileReader::Doubt::none);
            EXPECT_EQ(list ? reader.trailingIds()[reader.trailingIds().size() - 1] : "LIST", "LIST");
        }
    // A chunk's head after smooth audio does not run on: chunks over the bound of noise or of zeros
    // before a LIST are read as audio and told (they may be audio's own), the LIST left out.
    for (const auto coding :
         { LoudMusicStream::Coding::int16, LoudMusicStream::Coding::int24, LoudMusicStream::Coding::float32 })
        for (const bool zeros : { false, true })
        {
            SCOPED_TRACE(juce::String(int(coding)) + (zeros ? ", zeros" : ", noise"));
            constexpr juce::int64 kFrames = 88200;
            const juce::int64 frameBytes = LoudMusicStream::frameBytesOf(coding);
            const juce::uint32 body = juce::uint32(4 * kFrames * frameBytes);
            juce::MemoryBlock chunk = noiseChunk("x-y!", body, false);
            if (zeros)
                chunk.fillWith(0);
            chunk.copyFrom("x-y!", 0, 4);
            chunk.copyFrom(&body, 4, 4);
            PcmFileReader reader(new LoudMusicStream(coding, kFrames, joined({ chunk, noiseChunk("LIST", 26, false) })),
                                 false, {});
            EXPECT_EQ(reader.lengthInSamples, kFrames + (8 + juce::int64(body)) / frameBytes);
            EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
            EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
            EXPECT_EQ(reader.listedBytes(), 34);
            EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "x-y!, LIST");
        }
    // A float mono sine with a little noise that ends on a zero crossing, then a chunk of zeros:
    // the head reads as two samples near zero, a step no rougher than the audio, but into silence.
    std::vector<float> sineSamples(44100 * 2);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> hiss(-0.02f, 0.02f);
    for (size_t n = 0; n < sineSamples.size(); ++n)
        sineSamples[n] = sine(0.9, 100.0, 44100.0, int(n)) + hiss(rng);
    const int sineFrames = 441 * 150;
    const juce::uint32 zerosBytes = juce::uint32(sineFrames) * 4 * 4;
    juce::MemoryBlock zeros = noiseChunk("x-y!", zerosBytes, false);
    zeros.fillWith(0);
    zeros.copyFrom("x-y!", 0, 4);
    zeros.copyFrom(&zerosBytes, 4, 4);
    const juce::MemoryBlock file = streamedFile(Mark::wavDataFF, Coding::float32, sineSamples, sineFrames,
                                                joined({ zeros, noiseChunk("LIST", 26, false) }), 1);
    PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
    EXPECT_EQ(reader.framesBeforeTrailer(), sineFrames);
    EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
    EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "x-y!, LIST");
}

namespace
{
// A stereo 16-bit WAV file of `length` bytes whose data size is marked unknown, silent but for a
// chunk head every `period` bytes whose size ends it 8 MiB before the file's end: the chunks over
// the bound that wait for what follows them, at the density a loud recording holds them.
class SpreadChunksStream : public orvtest::GeneratedStream
{
public:
    SpreadChunksStream(juce::int64 length, int period) : GeneratedStream(length), length_(length), period_(period)
    {
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        putLe(out, 0xffffffffu, 4);
        out.write("WAVE", 4);
        putFormatAndDataHead(out, 0xffffffffu);
        std::memcpy(header_, out.getData(), sizeof header_);
    }

private:
    char byteAt(juce::int64 at) const override
    {
        if (at < 44)
            return header_[at];
        const juce::int64 place = 44 + (at - 44) / period_ * period_, inPlace = at - place;
        const juce::int64 size = length_ - (juce::int64(8) << 20) - place - 8;
        if (inPlace < 4)
            return "a!b#"[inPlace];
        if (inPlace < 8 && size > 0)
            return char((juce::uint64(size) >> (8 * (inPlace - 4))) & 0xff);
        return 0;
    }
    char header_[44] = {};
    const juce::int64 length_;
    const int period_;
};
} // namespace

// The bound on chunks waiting at once holds crafted files, never a recording: a loud recording
// holds a chunk over the bound that ends near the file's end for each 20 KB or so (74,729 at 1.45
// GB), and from 65,536 a clean recording of 1 h 53 min or more was told it may hold other data.
// The bound grows with the file (one for each 8 KB): 69,000 waiting in 1.1 GB are followed, and
// the file read whole without a word.
TEST(AudioFileAnalysis, ChunksWaitingAtARecordingsDensityAreFollowedInAFileOfAnyLength)
{
    const juce::int64 length = juce::int64(1100) << 20;
    auto* stream = new SpreadChunksStream(length, 1 << 14);
    PcmFileReader reader(stream, false, {});
    ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
    EXPECT_EQ(reader.audioEnd(), PcmFileReader::End::fileEnd);
    EXPECT_EQ(reader.trailerDoubt(), PcmFileReader::Doubt::none);
    EXPECT_EQ(reader.lengthInSamples, (length - 44) / 4);
}

namespace
{
// A chunk as a writer puts it: its id, its size, its bytes, a pad byte after an odd size.
juce::MemoryBlock textChunk(const char* id, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write(id, 4);
    putLe(out, juce::uint32(text.getNumBytesAsUTF8()), 4);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if ((text.getNumBytesAsUTF8() & 1) != 0)
        out.writeByte(0);
    return out.getMemoryBlock();
}

juce::String repeatedTo(const juce::String& text, int bytes)
{
    juce::String s;
    while (s.getNumBytesAsUTF8() < size_t(bytes))
        s += text;
    return s.substring(0, bytes);
}

// A LIST of INFO text: a title and a comment.
juce::MemoryBlock infoList(int commentBytes)
{
    const juce::MemoryBlock title = textChunk("INAM", "Take 3 (final mix)");
    const juce::MemoryBlock comment =
        textChunk("ICMT", repeatedTo("Mastered from the 96 kHz mix; limiter at -0.1 dBFS, no dither. ", commentBytes));
    juce::MemoryOutputStream out;
    out.write("LIST", 4);
    putLe(out, juce::uint32(4 + title.getSize() + comment.getSize()), 4);
    out.write("INFO", 4);
    out << title << comment;
    return out.getMemoryBlock();
}
} // namespace

// Metadata as writers put it after the audio (text under an id of the list: iXML, a LIST of INFO,
// bext; a vendor's chunk of text or binary data before a LIST), after loud 24-bit audio of several kinds and at
// several endings: text read as 24-bit samples runs smoothly for its power, and the head test took
// such a chunk for audio now and then (an iXML read as 736 frames of audio, a LIST's comment as 330,
// without a word; an iXML then a LIST told as the LIST alone). A chunk under an id of the list is
// metadata whatever the audio says of its head, and every chunk left out is named.
TEST(AudioFileAnalysis, TextMetadataAfterLoud24BitAudioIsLeftOutAndNamed)
{
    using orvtest::LoudKind;
    using orvtest::LoudMusicStream;
    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
                             "<PROJECT>Session 12</PROJECT><SCENE>4A</SCENE><TAKE>3</TAKE><TAPE>D001</TAPE>"
                             "<NOTE>wide, boom on the left</NOTE><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED>"
                             "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
                             "<NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>\n";
    juce::MemoryBlock bext(602, true);
    bext.copyFrom("Field recorder, firmware 4.2", 0, 28);
    bext.append(repeatedTo("A=PCM,F=48000,W=24,M=stereo,T=original\r\n", 260).toRawUTF8(), 260);
    juce::MemoryOutputStream bextChunk;
    bextChunk.write("bext", 4);
    putLe(bextChunk, juce::uint32(bext.getSize()), 4);
    bextChunk << bext;
    struct Shape
    {
        const char* what;
        juce::MemoryBlock after;
        const char* ids;
    };
    const Shape shapes[] = {
        { "an iXML", textChunk("iXML", repeatedTo(xml, 4400)), "iXML" },
        { "a LIST of INFO with a comment", infoList(1980), "LIST" },
        { "a bext", bextChunk.getMemoryBlock(), "bext" },
        { "an iXML, then a LIST", joined({ textChunk("iXML", repeatedTo(xml, 2200)), infoList(300) }), "iXML, LIST" },
        { "a vendor's text, then a LIST",
          joined({ textChunk("VNDR", repeatedTo("preset=Warm Room; gain=+3.5 dB; ", 3000)), infoList(120) }),
          "VNDR, LIST" },
        // An id that is no word: the text ran on from loud audio as smoothly as the audio, and the
        // chunk was read as audio, the LIST's last piece told as other data.
        { "a vendor's text under an id that is no word, then a LIST",
          joined({ textChunk("v-nd", repeatedTo("preset=Warm Room; gain=+3.5 dB; ", 3000)), infoList(120) }),
          "v-nd, LIST" },
        // A vendor's binary data (4 KiB, random bytes) under an id that is no word: rough as noise,
        // so its head tells nothing either way.
        { "a vendor's binary data under an id that is no word, then a LIST",
          joined({ noiseChunk("v-nd", 4096, false), infoList(120) }), "v-nd, LIST" },
    };
    for (const LoudKind kind : { LoudKind::music, LoudKind::rock, LoudKind::drums, LoudKind::musicClipped })
        for (const Shape& shape : shapes)
            for (juce::int64 ending = 0; ending < 4; ++ending)
            {
                const juce::int64 frames = 3 * 44100 + 37 * ending;
                SCOPED_TRACE(juce::String(orvtest::nameOf(kind)) + ", " + shape.what + ", " + juce::String(frames)
                             + " frames");
                PcmFileReader reader(new LoudMusicStream(LoudMusicStream::Coding::int24, frames, shape.after, 1, kind),
                                     false, {});
                ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
                EXPECT_EQ(reader.lengthInSamples, frames);
                EXPECT_EQ(reader.audioEnd(), PcmFileReader::End::beforeChunks);
                EXPECT_EQ(reader.trailingIds().joinIntoString(", "), shape.ids);
            }
}

namespace
{
// A stereo 16-bit (or 24-bit) WAV at 44.1 kHz whose data size is marked unknown, made of `left`
// and `right` (their first `frames` samples), then `after`.
juce::MemoryBlock stereo16(const std::vector<int>& left, const std::vector<int>& right, size_t frames,
                           const juce::MemoryBlock& after, int bytes = 2)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    putLe(out, 0xffffffffu, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, juce::uint32(44100 * 2 * bytes), 4);
    putLe(out, juce::uint32(2 * bytes), 2);
    putLe(out, juce::uint32(8 * bytes), 2);
    out.write("data", 4);
    putLe(out, 0xffffffffu, 4);
    const juce::uint32 mask = (juce::uint32(1) << (8 * bytes)) - 1;
    for (size_t n = 0; n < frames; ++n)
    {
        putLe(out, juce::uint32(left[n]) & mask, bytes);
        putLe(out, juce::uint32(right[n]) & mask, bytes);
    }
    out << after;
    return out.getMemoryBlock();
}
} // namespace

// What the head test weighs, each on a file that shows it. A chunk after a loud 1.5 kHz tone whose
// body goes on with the tone: the head is a jump the tone does not make, though the frames after it
// are as smooth as their power (the step across the place, some 70 times the tone's own second
// differences, tells it). A tone in the left channel and loud noise in the right whose bytes read
// as a chunk head that ends where a LIST begins: the left runs on through it, but the right is
// rough, and a rough channel leaves the head open. 24-bit tones that run on through such a head,
// after loud noise: the noise before tells nothing. Each time the chunk is read as audio and told,
// and the LIST left out; taken for audio's without a word, the search would have read on to the
// LIST alone.
TEST(AudioFileAnalysis, TheHeadTestWeighsTheStepAcrossThePlaceInEveryChannel)
{
    using End = PcmFileReader::End;
    const juce::MemoryBlock list = noiseChunk("LIST", 26, false);
    {
        // The chunk's head over the tone's frames at kFrames and kFrames + 1: "x-y!", then a size
        // whose low half is near the tone's own sample there (a whole number of frames).
        constexpr int kFrames = 44101;
        const auto tone = [](size_t n) {
            return int(std::lround(29000.0 * std::sin(2.0 * 3.14159265358979 * 1500.0 * double(n) / 44100.0)));
        };
        const juce::uint32 body = (0x0bu << 16) | (juce::uint32(tone(kFrames + 1)) & 0xfffcu);
        std::vector<int> left(size_t(kFrames) + (8 + body) / 4), right(left.size());
        for (size_t n = 0; n < left.size(); ++n)
            left[n] = right[n] = tone(n);
        left[kFrames] = 0x2d78, right[kFrames] = 0x2179;
        left[kFrames + 1] = int(body & 0xffff), right[kFrames + 1] = int(body >> 16);
        const juce::MemoryBlock file = stereo16(left, right, left.size(), list);
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
        EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "x-y!, LIST");
    }
    {
        // The first place from half a second on where the tone's sample reads as two printable
        // bytes: its right sample is made "y!", and the next frame's samples the size of what
        // follows up to the LIST, the tone's own next sample low and 8 high.
        std::vector<int> left(44100 * 4), right(left.size());
        juce::Random noise(5);
        for (size_t n = 0; n < left.size(); ++n)
        {
            left[n] = int(std::lround(29000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * double(n) / 44100.0)));
            right[n] = noise.nextInt(40001) - 20000;
        }
        const auto printable = [](int v) {
            const int lo = v & 0xff, hi = (v >> 8) & 0xff;
            return v > 0 && lo >= 0x20 && lo <= 0x7e && hi >= 0x20 && hi <= 0x7e;
        };
        size_t at = 22050;
        while (! printable(left[at]) || left[at + 1] < 0)
            ++at;
        left[at + 1] &= ~3;
        const juce::uint32 size = (0x08u << 16) | juce::uint32(left[at + 1]);
        right[at] = 0x2179;
        right[at + 1] = 0x08;
        const size_t frames = at + (8 + size) / 4;
        ASSERT_EQ((8 + size) % 4, 0u);
        ASSERT_LE(frames, left.size());
        const juce::MemoryBlock file = stereo16(left, right, frames, list);
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.lengthInSamples, juce::int64(frames));
        EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
        EXPECT_EQ(reader.framesBeforeTrailer(), juce::int64(at));
    }
    {
        // 24-bit tones whose bytes at a frame read as a chunk head ("...", a size of under 4 MB
        // that ends where a LIST begins), after 32 frames of loud noise: the tones run on through
        // it smoothly, but the noise before tells nothing of it.
        std::vector<int> left(44100 * 60), right(left.size());
        for (size_t n = 0; n < left.size(); ++n)
        {
            left[n] = int(std::lround(7000000.0 * std::sin(2.0 * 3.14159265358979 * 61.37 * double(n) / 44100.0)));
            right[n] =
                int(std::lround(6000000.0 * std::sin(2.0 * 3.14159265358979 * 131.7 * double(n) / 44100.0 + 1.0)));
        }
        const auto printable = [](int b) { return b >= 0x20 && b <= 0x7e; };
        size_t at = 44100;
        juce::uint32 size = 0;
        for (;; ++at)
        {
            ASSERT_LT(at, size_t(44100 * 10));
            const int l = left[at], r = right[at], next = left[at + 1];
            if (l <= 0 || ! printable(l & 0xff) || ! printable((l >> 8) & 0xff) || ! printable(l >> 16)
                || ! printable(r & 0xff) || r <= 0 || next <= 0 || ((next >> 8) & 0xff) != 0 || (next & 0xff) < 0x10)
                continue;
            // The right sample's upper bytes are the size's lower ones: moved by a few steps of 256,
            // so that the chunk ends on a frame.
            const juce::uint32 low = juce::uint32(r) >> 8, high = juce::uint32(next & 0xff) << 16;
            int shift = 0;
            while ((8 + (high | (low + juce::uint32(shift)))) % 6 != 0)
                ++shift;
            right[at] += shift << 8;
            size = high | (low + juce::uint32(shift));
            break;
        }
        const size_t frames = at + (8 + size) / 6;
        ASSERT_LE(frames, left.size());
        ASSERT_GT(8 + juce::int64(size), (44 + juce::int64(frames) * 6 + 34) / 4 * 3); // over the bound
        // With nothing after, the chunk runs alone to the file's end: audio's, and kept as a lone
        // chunk (whose floats far beyond full scale would be told) only where the audio does not
        // run on through its head.
        const auto lone = [&] {
            PcmFileReader alone(new juce::MemoryInputStream(stereo16(left, right, frames, {}, 3), false), false, {});
            EXPECT_EQ(alone.audioEnd(), End::fileEnd);
            EXPECT_EQ(alone.lengthInSamples, juce::int64(frames));
            return alone.loneChunk() ? alone.framesBeforeTrailer() : -1;
        };
        EXPECT_EQ(lone(), -1);
        juce::Random noise(9);
        for (size_t n = at - 32; n < at; ++n)
        {
            left[n] = noise.nextInt(4000001) - 2000000;
            right[n] = noise.nextInt(4000001) - 2000000;
        }
        const juce::MemoryBlock file = stereo16(left, right, frames, list, 3);
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.lengthInSamples, juce::int64(frames));
        EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
        EXPECT_EQ(reader.framesBeforeTrailer(), juce::int64(at));
        EXPECT_EQ(lone(), juce::int64(at));
    }
}

// What the head test says of the frames at a place, each term on a signal that sits on its edge:
// a tone whose second differences grow tenfold across the place runs on (the most it allows is
// 16 times those before), 25-fold or 79-fold it is open, 577-fold it breaks (a break is at least
// 256 times); the audio before is weighed over 32 frames, so noise from 9 to 32 frames before
// leaves it open and noise further back does not; a chunk's head after a 1 kHz tone breaks it,
// after a quiet 4 kHz one (second differences a tenth of its power, more than the sixteenth a
// break needs, though the step is some 10,000 times them), a flat run, digital silence or noise
// it tells nothing.
TEST(AudioFileAnalysis, TheHeadTestWeighsThirtyTwoFramesBeforeAndTheStepAcrossThePlace)
{
    using Head = PcmFileReader::Head;
    const juce::MemoryBlock format = stereo16(std::vector<int>(64), std::vector<int>(64), 64, {});
    PcmFileReader reader(new juce::MemoryInputStream(format, false), false, {});
    ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
    constexpr int kAt = 100, kFrames = kAt + 64;
    const double pi = 3.14159265358979;
    const auto tone = [pi](double hz, double phase, int n) {
        return int(std::lround(20000.0 * std::sin(phase + 2.0 * pi * hz * double(n) / 44100.0)));
    };
    // A 1 kHz tone up to the place, then `hz` from it on, without a jump.
    const auto glide = [tone, pi](double hz) {
        return [tone, hz, pi](int n) {
            return n < kAt ? tone(1000.0, 0.0, n)
                           : tone(hz, 2.0 * pi * 1000.0 * kAt / 44100.0 - 2.0 * pi * hz * kAt / 44100.0, n);
        };
    };
    juce::Random random(3);
    std::vector<int> noise(kFrames);
    for (int& v : noise)
        v = random.nextInt(40001) - 20000;
    struct Case
    {
        const char* what;
        std::function<int(int)> sample; // of a frame, in both channels
        bool head;                      // a chunk's head and random bytes from the place on
        Head expected;
    };
    const Case cases[] = {
        { "a 1 kHz tone", glide(1000.0), false, Head::runsOn },
        { "a tone whose second differences grow tenfold", glide(1000.0 * std::pow(10.0, 0.25)), false, Head::runsOn },
        { "a tone whose second differences grow 25-fold", glide(1000.0 * std::sqrt(5.0)), false, Head::open },
        { "a tone whose second differences grow 79-fold", glide(3000.0), false, Head::open },
        { "a tone whose second differences grow 577-fold", glide(5000.0), false, Head::breaks },
        { "noise from 32 to 9 frames before, then a tone",
          [&](int n) { return n >= kAt - 32 && n < kAt - 8 ? noise[size_t(n)] : tone(1000.0, 0.0, n); }, false,
          Head::open },
        { "noise from 64 to 33 frames before, then a tone",
          [&](int n) { return n >= kAt - 64 && n < kAt - 32 ? noise[size_t(n)] : tone(1000.0, 0.0, n); }, false,
          Head::runsOn },
        { "a tone, then a chunk's head", glide(1000.0), true, Head::breaks },
        { "a quiet 4 kHz tone, then a chunk's head", [tone](int n) { return tone(4000.0, 0.0, n) / 10; }, true,
          Head::open },
        { "digital silence, then a chunk's head", [](int) { return 0; }, true, Head::open },
        { "a flat run, then a chunk's head", [](int) { return 12000; }, true, Head::open },
        { "noise, then a chunk's head", [&](int n) { return noise[size_t(n)]; }, true, Head::open },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes(44 + size_t(kFrames) * 4);
        for (int n = 0; n < kFrames; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const int v = c.sample(n);
                bytes[44 + size_t(n) * 4 + size_t(ch) * 2] = (unsigned char) (v & 0xff);
                bytes[44 + size_t(n) * 4 + size_t(ch) * 2 + 1] = (unsigned char) ((v >> 8) & 0xff);
            }
        if (c.head)
        {
            std::memcpy(bytes.data() + 44 + kAt * 4, "XYZW\x10\0\0\x04", 8);
            for (size_t i = 44 + kAt * 4 + 8; i < bytes.size(); ++i)
                bytes[i] = (unsigned char) random.nextInt(256);
        }
        const auto bytesAt = [&bytes](juce::int64 pos, unsigned char* dest, juce::int64 count) {
            std::memcpy(dest, bytes.data() + pos, size_t(count));
        };
        EXPECT_EQ(reader.head(44 + kAt * 4, juce::int64(bytes.size()), bytesAt), c.expected);
    }
}

// What the body test says of a chunk's bytes read as samples: random bytes are loud noise at every
// stretch; a loud tone is smooth, noise under a sixteenth of full scale's power is not loud, noise
// summed over two samples is too smooth, and noise that stops before the body's last stretch, or
// a loop whose loud bursts fall where evenly spread stretches would meet them, is no noise
// throughout.
TEST(AudioFileAnalysis, TheBodyTestTakesLoudNoiseAtEveryStretchFromFirstToLast)
{
    const juce::MemoryBlock format = stereo16(std::vector<int>(64), std::vector<int>(64), 64, {});
    PcmFileReader reader(new juce::MemoryInputStream(format, false), false, {});
    ASSERT_EQ(reader.walk(), PcmFileReader::Walk::found);
    constexpr int kFrames = 7 * 1000 + 32; // the body's; evenly spread stretches begin every 1,000 frames
    const juce::int64 from = 44, to = 44 + juce::int64(kFrames) * 4;
    juce::Random random(5);
    const auto noise = [&random](int most) { return random.nextInt(2 * most + 1) - most; };
    std::vector<int> fixed(kFrames + 1);
    for (int& v : fixed)
        v = noise(32767);
    const auto noiseAt = [&fixed](int n) { return fixed[size_t(n + 1)]; };
    struct Case
    {
        const char* what;
        std::function<int(int)> sample; // of a frame, in both channels
        bool expected;
    };
    const Case cases[] = {
        { "random bytes", [&](int) { return noise(32767); }, true },
        { "a loud tone", [](int n) { return int(std::lround(30000.0 * std::sin(0.06 * n))); }, false },
        // The level's edge: uniform noise's power is a third of its peak's square, so noise peaking
        // at 0.3 of full scale holds 0.03 of full scale's power, at 0.6 0.12 (the least is 1/16).
        { "noise peaking at 0.3 of full scale", [&](int) { return noise(9830); }, false },
        { "noise peaking at 0.6 of full scale", [&](int) { return noise(19660); }, true },
        // The roughness' edge: white noise's second differences hold 6 times its power, the sum of
        // each two samples' 2 times (the least is 3).
        { "noise summed over two samples", [&](int n) { return (noiseAt(n) + noiseAt(n - 1)) / 2; }, false },
        { "noise up to the last stretch", [&](int n) { return n < kFrames - 32 ? noise(32767) : 0; }, false },
        { "loud bursts every 1,000 frames", [&](int n) { return n % 1000 < 32 ? noise(32767) : 0; }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes(static_cast<size_t>(to));
        for (int n = 0; n < kFrames; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const int v = c.sample(n);
                bytes[44 + size_t(n) * 4 + size_t(ch) * 2] = (unsigned char) (v & 0xff);
                bytes[44 + size_t(n) * 4 + size_t(ch) * 2 + 1] = (unsigned char) ((v >> 8) & 0xff);
            }
        const auto bytesAt = [&bytes](juce::int64 pos, unsigned char* dest, juce::int64 count) {
            std::memcpy(dest, bytes.data() + pos, size_t(count));
        };
        EXPECT_EQ(reader.bodyIsNoise(from, to, bytesAt), c.expected);
    }
}

// A writer's chunk of a word id larger than metadata takes, after smooth audio that its head
// breaks, before a LIST to the file's end: left out and told (3 s of a 24-bit tone with a little
// noise, then 65 MiB of random bytes under `XYZW`, were read as 4 min 18 s of audio, 24.35 dB
// off). A chunk of an id that is no word there, or a word id after noise, whose head tells
// nothing, is doubted: its size may be the audio's own.
TEST(AudioFileAnalysis, AChunkOfAWordIdAfterWhichSmoothAudioBreaksIsLeftOutBeforeItsList)
{
    using End = PcmFileReader::End;
    constexpr int kFrames = 3 * 44100;
    std::vector<float> toneSamples(size_t(kFrames) * 2);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> hiss(-0.003f, 0.003f);
    for (int n = 0; n < kFrames; ++n)
    {
        toneSamples[size_t(n) * 2] = sine(0.5, 220.0, 44100.0, n) + hiss(rng);
        toneSamples[size_t(n) * 2 + 1] = sine(0.5, 330.0, 44100.0, n) + hiss(rng);
    }
    const std::vector<float> noise = noiseSamples(kFrames, 12);
    const juce::uint32 body = 4 * kFrames * 6; // over three quarters of the file
    struct Case
    {
        const char* what;
        const std::vector<float>& samples;
        const char* id;
        End end;
    };
    const Case cases[] = {
        { "a tone, then XYZW", toneSamples, "XYZW", End::beforeChunks },
        { "a tone, then x-y!", toneSamples, "x-y!", End::beforeListPastChunk },
        { "noise, then XYZW", noise, "XYZW", End::beforeListPastChunk },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::MemoryBlock file =
            streamedFile(Mark::wavDataFF, Coding::int24, c.samples, kFrames,
                         joined({ noiseChunk(c.id, body, false), noiseChunk("LIST", 26, false) }));
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.audioEnd(), c.end);
        EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
        EXPECT_EQ(reader.lengthInSamples, c.end == End::beforeChunks ? kFrames : kFrames + (8 + body) / 6);
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), juce::String(c.id) + ", LIST");
    }
    {
        // The head breaks the tone, but what follows it is the tone again, up to the LIST: the
        // size may be the audio's own (a drum's hit after a held chord broke so, in a rock master,
        // at 283 of 70 million lengths, and cut them by more than 64 MiB).
        SCOPED_TRACE("a tone, then XYZW whose body goes on with the tone");
        constexpr int kAfter = 4 * kFrames + 2; // the chunk's frames, its head's among them
        std::vector<float> longTone(size_t(kFrames + kAfter) * 2);
        for (int n = 0; n < kFrames + kAfter; ++n)
        {
            longTone[size_t(n) * 2] = sine(0.5, 220.0, 44100.0, n) + hiss(rng);
            longTone[size_t(n) * 2 + 1] = sine(0.5, 330.0, 44100.0, n) + hiss(rng);
        }
        juce::MemoryBlock file =
            streamedFile(Mark::wavDataFF, Coding::int24, longTone, kFrames + kAfter, noiseChunk("LIST", 26, false));
        const size_t at = file.getSize() - 34 - size_t(kAfter) * 6;
        const juce::uint32 size = juce::uint32(kAfter * 6 - 8);
        file.copyFrom("XYZW", int(at), 4);
        for (int i = 0; i < 4; ++i)
            static_cast<unsigned char*>(file.getData())[at + 4 + size_t(i)] = (unsigned char) (size >> (8 * i));
        PcmFileReader reader(new juce::MemoryInputStream(file, false), false, {});
        EXPECT_EQ(reader.audioEnd(), End::beforeListPastChunk);
        EXPECT_EQ(reader.framesBeforeTrailer(), kFrames);
        EXPECT_EQ(reader.lengthInSamples, kFrames + kAfter);
        EXPECT_EQ(reader.trailingIds().joinIntoString(", "), "XYZW, LIST");
    }
    const auto write = [&](const juce::MemoryBlock& after) {
        const juce::MemoryBlock bytes = streamedFile(Mark::wavDataFF, Coding::int24, toneSamples, kFrames, after);
        const juce::File file = audioFile("word.wav");
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    };
    const LearnCurve clean = referenceOf(write({}));
    Analysis a;
    ASSERT_TRUE(
        a.analyser.analyseAudioFile(write(joined({ noiseChunk("XYZW", body, false), noiseChunk("LIST", 26, false) }))));
    ASSERT_TRUE(a.analyser.waitForFileAnalysis(30000));
    ASSERT_TRUE(a.analyser.isFileAnalysisFinished()) << a.analyser.getFailureReason();
    EXPECT_TRUE(a.analyser.getNotice().startsWith("The file's header does not give the length of its audio: its audio "
                                                  "was taken to end after 3.0 seconds, where chunks of other data "
                                                  "(XYZW, LIST; "))
        << a.analyser.getNotice();
    LearnCurve reference;
    ASSERT_TRUE(a.data.getReference(reference));
    EXPECT_TRUE(reference == clean);
}
