// Hostile reference files and audio files, through the readers a user reaches them by: each
// ends in a refusal (or a correct result) within a time bound, and the reference is untouched.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "AnalysisRefusal.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/ReferenceCurveFile.h"
#include "common/PeakMemory.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
juce::File fixture(const char* name)
{
    return juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted").getChildFile(name);
}

juce::File untrustedScratchFile(const juce::String& name)
{
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("untrusted");
    folder.createDirectory();
    return folder.getChildFile(name);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Threads other tests handed over end within a block: none may count here.
bool noAbandonedThreadWithin(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (AudioFileAnalyser::abandonedThreadCount() != 0 && secondsSince(start) < seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return AudioFileAnalyser::abandonedThreadCount() == 0;
}

bool sameCurve(const LearnCurve& a, const LearnCurve& b)
{
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        if (a[k].value != b[k].value || a[k].value1 != b[k].value1 || a[k].value2 != b[k].value2
            || a[k].value3 != b[k].value3 || a[k].mono != b[k].mono)
            return false;
    return true;
}

juce::File writeFlac(const juce::String& name, int channels, int bits, int frames,
                     std::vector<std::vector<float>>& written)
{
    const juce::File file = untrustedScratchFile(name);
    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        flac.createWriterFor(file.createOutputStream().release(), 48000.0, unsigned(channels), bits, {}, 0));
    EXPECT_NE(writer, nullptr);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    juce::AudioBuffer<float> buffer(channels, frames);
    written.assign(size_t(channels), std::vector<float>(size_t(frames)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Whole steps of the file's sample size, so the decoded values are exact.
            const float step = 1.0f / float(1 << (bits - 1));
            const float v = std::round(noise(rng) / step) * step;
            buffer.setSample(c, i, v);
            written[size_t(c)][size_t(i)] = v;
        }
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}

// A format whose reader blocks inside every read until released, ignoring any request to stop,
// as a codec that never returns would.
struct Gate
{
    juce::WaitableEvent entered{ true };
    juce::WaitableEvent open{ true };
    bool whileOpening = false; // blocks in making the reader rather than in reading
    bool noise = false;        // reads noise, a sound that would make a reference, rather than silence
};

class BlockingReader : public juce::AudioFormatReader
{
public:
    BlockingReader(juce::InputStream* in, std::shared_ptr<Gate> gate)
        : juce::AudioFormatReader(in, "Blocking"), gate_(gate)
    {
        sampleRate = 44100.0;
        bitsPerSample = 16;
        numChannels = 1;
        lengthInSamples = 44100 * 60;
        usesFloatingPointData = true;
    }
    bool readSamples(int* const* dest, int numDest, int offset, juce::int64, int numSamples) override
    {
        gate_->entered.signal();
        gate_->open.wait(-1);
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
            {
                float* out = reinterpret_cast<float*>(dest[c]) + offset;
                for (int i = 0; i < numSamples; ++i)
                    out[i] = gate_->noise ? noise_(rng_) : 0.0f;
            }
        return true;
    }

private:
    std::shared_ptr<Gate> gate_;
    std::mt19937 rng_{ 5 };
    std::uniform_real_distribution<float> noise_{ -0.5f, 0.5f };
};

class BlockingFormat : public juce::AudioFormat
{
public:
    explicit BlockingFormat(std::shared_ptr<Gate> gate) : juce::AudioFormat("Blocking", ".hang"), gate_(gate) {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool) override
    {
        if (gate_->whileOpening)
        {
            gate_->entered.signal();
            gate_->open.wait(-1);
            gate_->whileOpening = false;
        }
        return new BlockingReader(in, gate_);
    }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned, int, const juce::StringPairArray&,
                                             int) override
    {
        return nullptr;
    }

private:
    std::shared_ptr<Gate> gate_;
};
} // namespace

TEST(UntrustedReferenceFile, HostileFilesAreRefusedAndTheReferenceStays)
{
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    LearnCurve before;
    ASSERT_TRUE(data.getReference(before));

    const juce::File deep = untrustedScratchFile("deep.tessalymref");
    deep.replaceWithText("<Reference>" + juce::String::repeatedString("<a>", 40000)
                         + juce::String::repeatedString("</a>", 40000) + "</Reference>");
    const juce::File big = untrustedScratchFile("big.tessalymref");
    big.replaceWithText("<Reference>" + juce::String::repeatedString(" ", 2 << 20) + "</Reference>");

    for (const juce::File& file :
         { fixture("reference-invalid-utf8.tessalymref"), fixture("reference-processing-instruction.tessalymref"),
           fixture("reference-cut-char-reference.tessalymref"), deep, big })
    {
        juce::String error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReferenceCurveFile::loadReference(data, file, LearnCurve::gridFrequencies(), error))
            << file.getFileName();
        EXPECT_LT(secondsSince(start), 2.0) << file.getFileName();
        EXPECT_EQ(error, "Invalid file format") << file.getFileName();
        LearnCurve after;
        ASSERT_TRUE(data.getReference(after));
        EXPECT_TRUE(sameCurve(after, before)) << file.getFileName();
        EXPECT_TRUE(data.isPinkNoiseReference());
    }
}

// Each is refused with its reason, as it was when the file was opened on the caller's thread; now
// the caller is not held, and the reason comes with the analysis' end.
TEST(UntrustedAudioFile, HostileFilesAreRefusedWithTheirReasonAndQuickly)
{
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    AudioFileAnalyser analyser(data);
    struct Case
    {
        const char* name;
        const char* reason;
    };
    for (const Case c :
         { Case{ "audio-aiff-zero-bits.aiff", "The file has 30721 channels; at most 64 can be analysed." },
           Case{ "audio-aiff-8290-channels.aiff", "The file has 8290 channels; at most 64 can be analysed." },
           Case{ "audio-aiff-stereo-zero-bits.aiff", "The file's sample size (0 bits) is not supported." },
           Case{ "audio-wav-3000-channels.wav", "The file has 3000 channels; at most 64 can be analysed." },
           Case{ "audio-flac-channel-mismatch.flac", "The file could not be read as audio." },
           // A frame the framework's MP3 decoder wrote past its arrays on.
           Case{ "audio-mp3-intensity-stereo-writes-past-array.mp3", "The file could not be read as audio." } })
    {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(analyser.analyseAudioFile(fixture(c.name)));
        EXPECT_LT(secondsSince(start), 0.5) << "the caller is not held";
        ASSERT_TRUE(analyser.waitForFileAnalysis(5000)) << "the analysis must end by itself";
        AudioFileAnalyser::Outcome outcome;
        ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
        EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
        EXPECT_EQ(analyser.getFailureReason(), c.reason);
        LearnCurve curve;
        EXPECT_FALSE(analyser.getAnalysedCurve(curve)) << "refused before a frame was analysed";
        analyser.finishFileAnalysis(true);
        EXPECT_TRUE(data.isPinkNoiseReference());
    }
}

TEST(UntrustedAudioFile, CheckedFlacReaderDecodesWhatTheFrameworkWrote)
{
    struct Case
    {
        int channels, bits, frames;
    };
    for (const Case c : { Case{ 2, 24, 20000 }, Case{ 1, 16, 4097 }, Case{ 6, 16, 9000 } })
    {
        SCOPED_TRACE(juce::String(c.channels) + " channels, " + juce::String(c.bits) + " bits");
        std::vector<std::vector<float>> written;
        const juce::File file = writeFlac("round.flac", c.channels, c.bits, c.frames, written);
        CheckedFlacReader reader(file.createInputStream().release());
        ASSERT_TRUE(reader.isValid());
        EXPECT_EQ(int(reader.numChannels), c.channels);
        EXPECT_EQ(int(reader.bitsPerSample), c.bits);
        EXPECT_EQ(reader.lengthInSamples, c.frames);
        EXPECT_EQ(reader.sampleRate, 48000.0);

        // In pieces that do not line up with the encoder's blocks, then from places that need a seek.
        juce::AudioBuffer<float> buffer(c.channels, c.frames);
        buffer.clear();
        for (int start = 0; start < c.frames; start += 1000)
            ASSERT_TRUE(reader.read(&buffer, start, std::min(1000, c.frames - start), start, true, true));
        // The framework's writer scales by 2^(bits-1) - 1: within one step of what was written.
        const float step = 1.0f / float(1 << (c.bits - 1));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i), written[size_t(ch)][size_t(i)], step) << ch << " " << i;

        // And the same values as the framework's own decoder gives for this valid file.
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> framework(
            flac.createReaderFor(file.createInputStream().release(), true));
        ASSERT_NE(framework, nullptr);
        juce::AudioBuffer<float> expected(c.channels, c.frames);
        ASSERT_TRUE(framework->read(&expected, 0, c.frames, 0, true, true));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i), expected.getSample(ch, i), 1e-6) << ch << " " << i;

        for (const int start : { c.frames - 10, 0, c.frames / 2, 7 })
        {
            juce::AudioBuffer<float> piece(c.channels, 20);
            ASSERT_TRUE(reader.read(&piece, 0, 20, start, true, true));
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < 20; ++i)
                {
                    const float expected = start + i < c.frames ? written[size_t(ch)][size_t(start + i)] : 0.0f;
                    ASSERT_NEAR(piece.getSample(ch, i), expected, step) << start << " " << ch << " " << i;
                }
        }
    }
}

TEST(UntrustedAudioFile, AFlacFileIsAnalysedThroughTheCheckedReaderAndCancelsPromptly)
{
    std::vector<std::vector<float>> written;
    const juce::File file = writeFlac("long.flac", 2, 16, 48000 * 30, written);
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    ASSERT_TRUE(analyser.analyseAudioFile(file));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    analyser.cancelFileAnalysis();
    ASSERT_TRUE(analyser.waitForFileAnalysis(1000));
    EXPECT_LT(secondsSince(start), 1.0);
    AudioFileAnalyser::Outcome outcome;
    ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
    EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::cancelled);
}

// A format that never returns, while it opens the file or while it reads it: the caller gets
// its answer at once either way, and closing does not wait for the thread, which is left to end
// by itself with what it uses (the formats too).
TEST(UntrustedAudioFile, AReaderThatNeverReturnsHoldsNeitherTheCallerNorClosingAndItsThreadIsNotKilled)
{
    for (const bool whileOpening : { true, false })
    {
        SCOPED_TRACE(whileOpening ? "opening" : "reading");
        ASSERT_TRUE(noAbandonedThreadWithin(10.0));
        auto gate = std::make_shared<Gate>();
        gate->whileOpening = whileOpening;
        const juce::File file = untrustedScratchFile("stuck.hang");
        file.replaceWithText("anything");
        {
            LearnControllerData data;
            data.setPinkNoiseReference(LearnCurve::gridFrequencies());
            auto analyser = std::make_unique<AudioFileAnalyser>(data);
            analyser->getFormatManager().registerFormat(new BlockingFormat(gate), false);
            auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(analyser->analyseAudioFile(file));
            EXPECT_LT(secondsSince(start), 0.5);
            ASSERT_TRUE(gate->entered.wait(5000)) << "the analysis is inside the format";
            EXPECT_EQ(analyser->getFileAnalysisProgress(), 0);
            EXPECT_FALSE(analyser->hasFileAnalysisEnded());

            start = std::chrono::steady_clock::now();
            analyser.reset();
            EXPECT_LT(secondsSince(start), 0.5);
            EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 1);
        }
        // Once the format returns, the thread sees it was asked to stop, leaves the (gone)
        // reference alone and ends; it is then deleted.
        gate->open.signal();
        const auto start = std::chrono::steady_clock::now();
        while (AudioFileAnalyser::abandonedThreadCount() != 0 && secondsSince(start) < 5.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 0);
    }
}

// A second file dropped while the first analysis is stuck inside a format: the caller is not held
// for the stuck thread, which is handed over and, once the format returns, ends without touching
// the reference, though what it read would make one.
TEST(UntrustedAudioFile, ASecondDropWhileTheFirstIsStuckReturnsAtOnceAndTheStuckOneNeverWrites)
{
    for (const bool whileOpening : { true, false })
    {
        SCOPED_TRACE(whileOpening ? "opening" : "reading");
        ASSERT_TRUE(noAbandonedThreadWithin(10.0));
        auto gate = std::make_shared<Gate>();
        gate->whileOpening = whileOpening;
        gate->noise = true;
        const juce::File stuck = untrustedScratchFile("stuck-first.hang");
        stuck.replaceWithText("anything");
        const juce::File second = untrustedScratchFile("second.wav");
        second.replaceWithText("not audio");
        LearnControllerData data;
        data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        AudioFileAnalyser analyser(data);
        analyser.getFormatManager().registerFormat(new BlockingFormat(gate), false);
        ASSERT_TRUE(analyser.analyseAudioFile(stuck));
        ASSERT_TRUE(gate->entered.wait(5000)) << "the analysis is inside the format";

        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(analyser.analyseAudioFile(second));
        EXPECT_LT(secondsSince(start), 0.5);
        EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 1);
        ASSERT_TRUE(analyser.waitForFileAnalysis(5000));
        EXPECT_EQ(analyser.getFailureReason(), "The file could not be read as audio.");

        gate->open.signal();
        EXPECT_TRUE(noAbandonedThreadWithin(10.0));
        EXPECT_TRUE(data.isPinkNoiseReference());
    }
}

namespace
{
void put32(juce::MemoryOutputStream& out, juce::uint32 v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.writeByte(char((v >> (8 * (bigEndian ? 3 - i : i))) & 0xff));
}

void put16(juce::MemoryOutputStream& out, int v, bool bigEndian)
{
    out.writeByte(char(((bigEndian ? v >> 8 : v)) & 0xff));
    out.writeByte(char(((bigEndian ? v : v >> 8)) & 0xff));
}

// A chunk that claims `claimed` bytes and holds 32.
void putClaimingChunk(juce::MemoryOutputStream& out, const char* id, juce::uint32 claimed, bool bigEndian)
{
    out.write(id, 4);
    put32(out, claimed, bigEndian);
    for (int i = 0; i < 32; ++i)
        out.writeByte('A');
}

enum class Kind
{
    wav,
    rf64, // sizes in its ds64 chunk
    aiff
};

// A second of stereo 16-bit noise at 44.1 kHz, with a chunk of the id given claiming `claimed`
// bytes before or after the audio (none for an empty id). The sizes of the whole and of the audio
// are the true ones.
juce::File writeWithChunk(const juce::String& name, Kind kind, const char* id, juce::uint32 claimed, bool before)
{
    const int frames = 44100;
    const bool aiff = kind == Kind::aiff, rf64 = kind == Kind::rf64;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-6000, 6000);
    juce::MemoryOutputStream body;
    body.write(aiff ? "AIFF" : "WAVE", 4);
    const bool extra = id[0] != 0;
    juce::int64 ds64Sizes = 0; // where the ds64 chunk's sizes go
    if (rf64)
    {
        body.write("ds64", 4);
        put32(body, 28, false);
        ds64Sizes = juce::int64(body.getPosition());
        for (int i = 0; i < 7; ++i)
            put32(body, 0, false);
    }
    if (aiff)
    {
        body.write("COMM", 4);
        put32(body, 18, true);
        put16(body, 2, true);
        put32(body, juce::uint32(frames), true);
        put16(body, 16, true);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        body.write(rate44100, 10);
    }
    else
    {
        body.write("fmt ", 4);
        put32(body, 16, false);
        put16(body, 1, false);
        put16(body, 2, false);
        put32(body, 44100, false);
        put32(body, 44100 * 4, false);
        put16(body, 4, false);
        put16(body, 16, false);
    }
    if (extra && before)
        putClaimingChunk(body, id, claimed, aiff);
    body.write(aiff ? "SSND" : "data", 4);
    put32(body, rf64 ? 0xffffffffu : juce::uint32(frames * 4 + (aiff ? 8 : 0)), aiff);
    if (aiff)
    {
        put32(body, 0, true);
        put32(body, 0, true);
    }
    for (int i = 0; i < frames * 2; ++i)
        put16(body, noise(rng), aiff);
    if (extra && ! before)
        putClaimingChunk(body, id, claimed, aiff);
    juce::MemoryOutputStream out;
    out.write(aiff ? "FORM" : rf64 ? "RF64" : "RIFF", 4);
    put32(out, rf64 ? 0xffffffffu : juce::uint32(body.getDataSize()), aiff);
    juce::MemoryBlock bytes = body.getMemoryBlock();
    if (rf64)
    {
        // The whole's size after its first 8 bytes, and the audio's, each in 64 bits.
        const juce::uint64 values[2] = { bytes.getSize(), juce::uint64(frames) * 4 };
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 8; ++i)
                bytes[size_t(ds64Sizes + 8 * v + i)] = char((values[v] >> (8 * i)) & 0xff);
    }
    out.write(bytes.getData(), bytes.getSize());
    const juce::File file = untrustedScratchFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// Analyses a file as the window's load does: the call returns at once, and the analysis ends
// within five seconds and a bounded amount of memory. The outcome, with the reference.
AudioFileAnalyser::Outcome analyseBounded(AudioFileAnalyser& analyser, const juce::File& file)
{
    const bool measured = orvtest::restartPeakMemory();
    const long long before = orvtest::peakMemoryBytes();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(analyser.analyseAudioFile(file)) << analyser.getLastRefusal();
    EXPECT_LT(secondsSince(start), 0.5) << "the caller is not held";
    EXPECT_TRUE(analyser.waitForFileAnalysis(5000)) << "the analysis ends in bounded time";
    if (measured)
    {
        EXPECT_LT(orvtest::peakMemoryBytes() - before, 64ll << 20) << "no memory beyond the file's size";
    }
    AudioFileAnalyser::Outcome outcome = AudioFileAnalyser::Outcome::running;
    EXPECT_TRUE(analyser.getFileAnalysisOutcome(outcome));
    return outcome;
}
} // namespace

// The framework's readers allocated and parsed whatever a metadata chunk claimed: a 744-byte WAV
// held its caller for a minute and took gigabytes. A chunk claiming more than the file holds now
// costs neither time nor memory: one before the audio leaves the audio out of the file's reach,
// and the analysis says the file holds none; one after it leaves the audio to be analysed as
// though the chunk were not there.
TEST(UntrustedAudioFile, MetadataChunksThatClaimMoreThanTheFileHoldsCostNeitherTimeNorMemory)
{
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    for (const char* name : { "audio-wav-smpl-chunk-claims-16-mb.wav", "audio-wav-cue-chunk-claims-16-mb.wav",
                              "audio-wav-bext-chunk-claims-2-gb.wav" })
    {
        SCOPED_TRACE(name);
        AudioFileAnalyser analyser(data);
        EXPECT_EQ(analyseBounded(analyser, fixture(name)), AudioFileAnalyser::Outcome::failed);
        EXPECT_EQ(analyser.getFailureReason(), "The file holds no audio to analyze.");
        EXPECT_TRUE(data.isPinkNoiseReference());
    }

    const juce::uint32 huge = 0x7ffffff0u;
    for (const Kind kind : { Kind::wav, Kind::rf64, Kind::aiff })
    {
        const bool aiff = kind == Kind::aiff;
        const juce::String kindName = aiff ? "AIFF" : kind == Kind::rf64 ? "RF64" : "WAV";
        const juce::String extension = aiff ? ".aiff" : ".wav";
        LearnCurve clean;
        {
            AudioFileAnalyser analyser(data);
            ASSERT_EQ(analyseBounded(analyser, writeWithChunk("clean" + extension, kind, "", 0, false)),
                      AudioFileAnalyser::Outcome::completed)
                << kindName;
            ASSERT_TRUE(data.getReference(clean));
        }
        const std::vector<const char*> ids =
            aiff ? std::vector<const char*>{ "INST", "MARK", "COMT", "basc", "cate", "APPL" }
                 : std::vector<const char*>{ "smpl", "cue ", "bext", "inst", "INST", "LIST",
                                             "acid", "Trkn", "iXML", "axml", "JUNK" };
        for (const char* id : ids)
            for (const juce::uint32 claimed : { huge, 0xffffffffu, 16u << 20 })
                for (const bool before : { true, false })
                {
                    SCOPED_TRACE(kindName + " " + id + " claiming " + juce::String(claimed)
                                 + (before ? " before" : " after") + " the audio");
                    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
                    AudioFileAnalyser analyser(data);
                    const auto outcome =
                        analyseBounded(analyser, writeWithChunk("claim" + extension, kind, id, claimed, before));
                    if (before)
                    {
                        EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
                        EXPECT_TRUE(data.isPinkNoiseReference());
                        continue;
                    }
                    ASSERT_EQ(outcome, AudioFileAnalyser::Outcome::completed) << analyser.getFailureReason();
                    LearnCurve reference;
                    ASSERT_TRUE(data.getReference(reference));
                    EXPECT_TRUE(reference == clean);
                }
    }
}

namespace
{
// Noise as an Ogg Vorbis stream of its own.
juce::MemoryBlock oggLink(double rate, int channels, int frames, unsigned seed)
{
    juce::MemoryBlock bytes;
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            ogg.createWriterFor(new juce::MemoryOutputStream(bytes, false), rate, unsigned(channels), 16, {}, 0));
        EXPECT_NE(writer, nullptr);
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        juce::AudioBuffer<float> buffer(channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample(c, i, noise(rng));
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }
    return bytes;
}

juce::File writeOgg(const juce::String& name, std::initializer_list<juce::MemoryBlock> links)
{
    juce::MemoryBlock chained;
    for (const juce::MemoryBlock& link : links)
        chained.append(link.getData(), link.getSize());
    const juce::File file = untrustedScratchFile(name);
    file.replaceWithData(chained.getData(), chained.getSize());
    return file;
}
} // namespace

// Streams joined one after the other may change their channel count or rate at every join; the
// framework's reader decoded them all as the first, and wrote past its buffers where a later one
// had fewer channels. The part before the first change is analysed, as that file alone would be,
// and the user is told where the format changed; a chain that keeps its format is analysed whole.
TEST(UntrustedAudioFile, AChainedOggFileIsAnalysedUpToItsFirstChangeOfFormat)
{
    const juce::MemoryBlock stereo = oggLink(44100.0, 2, 44100, 1);
    const juce::MemoryBlock mono = oggLink(44100.0, 1, 44100, 2);
    const juce::MemoryBlock stereo48k = oggLink(48000.0, 2, 48000, 3);
    const juce::MemoryBlock stereoAgain = oggLink(44100.0, 2, 44100, 4);
    const juce::String madeBefore = " The reference was made from the audio before the change.";
    struct Case
    {
        const char* what;
        juce::File file;
        juce::File firstAlone; // none: no change
        juce::String notice;
    };
    const Case cases[] = {
        { "stereo then mono", writeOgg("stereo-mono.ogg", { stereo, mono }), writeOgg("stereo.ogg", { stereo }),
          "The file joins streams of different formats: after 1.0 seconds it changes from 2 channels at 44100 Hz to 1 "
          "channel at 44100 Hz."
              + madeBefore },
        { "mono then stereo", writeOgg("mono-stereo.ogg", { mono, stereo }), writeOgg("mono.ogg", { mono }),
          "The file joins streams of different formats: after 1.0 seconds it changes from 1 channel at 44100 Hz to 2 "
          "channels at 44100 Hz."
              + madeBefore },
        { "44.1 kHz then 48 kHz", writeOgg("rates.ogg", { stereo, stereo48k }), writeOgg("stereo.ogg", { stereo }),
          "The file joins streams of different formats: after 1.0 seconds it changes from 2 channels at 44100 Hz to 2 "
          "channels at 48000 Hz."
              + madeBefore },
        { "two stereo links, then mono", writeOgg("stereo-stereo-mono.ogg", { stereo, stereoAgain, mono }),
          writeOgg("stereo-stereo.ogg", { stereo, stereoAgain }),
          "The file joins streams of different formats: after 2.0 seconds it changes from 2 channels at 44100 Hz to 1 "
          "channel at 44100 Hz."
              + madeBefore },
        { "two stereo links", writeOgg("stereo-stereo.ogg", { stereo, stereoAgain }), {}, {} },
        { "the kept file",
          fixture("audio-ogg-chained-stereo-then-mono.ogg"),
          {},
          "The file joins streams of different formats: after 300 ms it changes from 2 channels at 44100 Hz to 1 "
          "channel at 44100 Hz."
              + madeBefore },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LearnControllerData data;
        AudioFileAnalyser analyser(data);
        ASSERT_EQ(analyseBounded(analyser, c.file), AudioFileAnalyser::Outcome::completed)
            << analyser.getFailureReason();
        // Links this short also draw the word that so little audio gives no steady reference.
        const juce::String steady = " The reference rests on only ";
        EXPECT_EQ(analyser.getNotice().upToFirstOccurrenceOf(steady, false, false), c.notice);
        if (c.firstAlone == juce::File())
            continue;
        LearnCurve reference, alone;
        ASSERT_TRUE(data.getReference(reference));
        analyser.finishFileAnalysis(true);
        ASSERT_EQ(analyseBounded(analyser, c.firstAlone), AudioFileAnalyser::Outcome::completed);
        EXPECT_FALSE(analyser.getNotice().contains("joins streams")) << analyser.getNotice();
        ASSERT_TRUE(data.getReference(alone));
        EXPECT_TRUE(reference == alone);
    }

    // Too little before the change to analyse: no reference, and the reason.
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, writeOgg("short-stereo-mono.ogg", { oggLink(44100.0, 2, 2205, 5), mono })),
              "The file joins streams of different formats: after 50 ms it changes from 2 channels at 44100 Hz to 1 "
              "channel at 44100 Hz. The analysis needs at least 116 ms of audio before such a change.");
    EXPECT_TRUE(data.isPinkNoiseReference());

    // A WAV file that declares Ogg Vorbis inside is handed by the framework's WAV format to its
    // Ogg reader, whole and unchecked: refused.
    juce::MemoryOutputStream body;
    body.write("WAVEfmt ", 8);
    put32(body, 16, false);
    for (const int v : { 0x674f, 2 })
        put16(body, v, false);
    put32(body, 44100, false);
    put32(body, 44100 * 4, false);
    put16(body, 4, false);
    put16(body, 16, false);
    body.write("data", 4);
    put32(body, juce::uint32(stereo.getSize() + mono.getSize()), false);
    body.write(stereo.getData(), stereo.getSize());
    body.write(mono.getData(), mono.getSize());
    juce::MemoryOutputStream riff;
    riff.write("RIFF", 4);
    put32(riff, juce::uint32(body.getDataSize()), false);
    riff.write(body.getData(), body.getDataSize());
    const juce::File oggInWav = untrustedScratchFile("ogg-inside.wav");
    oggInWav.replaceWithData(riff.getData(), riff.getDataSize());
    EXPECT_EQ(orvtest::refusalOf(analyser, oggInWav), "The file could not be read as audio.");
    EXPECT_TRUE(data.isPinkNoiseReference());
}
