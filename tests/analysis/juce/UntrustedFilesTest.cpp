// Hostile reference files and audio files, through the readers a user reaches them by: each
// ends in a refusal (or a correct result) within a time bound, and the reference is untouched.

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <chrono>
#include <optional>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <utility>

#include "AnalysisRefusal.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/OggChain.h"
#include "analysis/juce/PcmFileReader.h"
#include "analysis/juce/ReferenceCurveFile.h"
#include "common/PeakMemory.h"
#include "common/TestEnvironment.h"
#include "common/UnwrittenPipe.h"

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

// FLAC's checksums: CRC-8 (x^8 + x^2 + x + 1) of a frame's header, CRC-16 (x^16 + x^15 + x^2 + 1)
// of the whole frame, both from 0, most significant bit first.
unsigned flacCrc(const unsigned char* bytes, size_t count, int width, unsigned polynomial)
{
    const unsigned top = 1u << (width - 1), mask = (1u << width) - 1;
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i)
    {
        crc ^= unsigned(bytes[i]) << (width - 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc & top) != 0 ? (crc << 1) ^ polynomial : crc << 1) & mask;
    }
    return crc;
}

// Where each frame of a FLAC file begins: after the metadata blocks, then where a frame's CRC-16
// closes it and the next sync code follows.
std::vector<size_t> flacFrames(const juce::MemoryBlock& file)
{
    const auto* b = static_cast<const unsigned char*>(file.getData());
    const size_t size = file.getSize();
    size_t at = 4;
    for (bool last = false; ! last && at + 4 <= size;)
    {
        last = (b[at] & 0x80) != 0;
        at += 4 + ((size_t(b[at + 1]) << 16) | (size_t(b[at + 2]) << 8) | size_t(b[at + 3]));
    }
    std::vector<size_t> frames;
    while (at + 4 < size)
    {
        frames.push_back(at);
        size_t next = size;
        for (size_t end = at + 8; end + 4 <= size; ++end)
            if (b[end] == 0xff && (b[end + 1] & 0xfe) == 0xf8
                && flacCrc(b + at, end - at - 2, 16, 0x8005) == ((unsigned(b[end - 2]) << 8) | b[end - 1]))
            {
                next = end;
                break;
            }
        at = next;
    }
    return frames;
}

// The frame's sample rate code (4 bits) set and its checksums made good again.
void setFlacFrameRateCode(juce::MemoryBlock& file, size_t frame, size_t frameEnd, unsigned code)
{
    auto* b = static_cast<unsigned char*>(file.getData()) + frame;
    b[2] = (unsigned char) ((b[2] & 0xf0) | code);
    // The header: 4 bytes, the coded frame number (as UTF-8 codes a number), the block size and
    // rate where their codes say they follow, then its CRC-8.
    size_t length = 5;
    for (unsigned lead = b[4]; (lead & 0x80) != 0 && (lead & 0x40) != 0; lead <<= 1)
        ++length;
    const unsigned blockCode = b[2] >> 4;
    length += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    length += code == 12 ? 1 : code == 13 || code == 14 ? 2 : 0;
    b[length] = (unsigned char) flacCrc(b, length, 8, 0x07);
    const size_t bytes = frameEnd - frame;
    const unsigned crc = flacCrc(b, bytes - 2, 16, 0x8005);
    b[bytes - 2] = (unsigned char) (crc >> 8);
    b[bytes - 1] = (unsigned char) crc;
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
    // Promptly means within the block being analysed, which a busy machine may take long over:
    // the progress, which trails by one block, moves on by at most that block (1 % is 7 blocks).
    analyser.cancelFileAnalysis();
    const int progressAtCancel = analyser.getFileAnalysisProgress();
    ASSERT_TRUE(analyser.waitForFileAnalysis(30000)); // bounds a hang only
    AudioFileAnalyser::Outcome outcome;
    ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
    EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::cancelled);
    EXPECT_LE(analyser.getFileAnalysisProgress(), progressAtCancel + 1);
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

// A chunk of the id given that claims `claimed` bytes and holds `held` (and the pad byte a valid
// file puts after an odd count): text, or loud noise, which changes the reference wherever it is
// read as audio.
juce::MemoryBlock chunkOf(const char* id, juce::uint32 claimed, int held, bool bigEndian, bool loud = false)
{
    juce::MemoryOutputStream out;
    out.write(id, 4);
    put32(out, claimed, bigEndian);
    std::mt19937 rng(17);
    for (int i = 0; i < held + (held & 1); ++i)
        out.writeByte(i >= held ? 0 : loud ? char(rng() & 0xff) : 'A');
    return out.getMemoryBlock();
}

enum class Kind
{
    wav,
    rf64, // sizes in its ds64 chunk
    aiff
};

// What a file holds around its audio.
struct Around
{
    std::vector<juce::MemoryBlock> before, after; // whole chunks
    // RF64: a ds64 data size other than the true one, which the data chunk then gives itself
    // (unless told otherwise) where it would give 0xFFFFFFFF.
    std::optional<juce::uint64> ds64Data;
    bool sizeInData = true;
};

// A second of stereo 16-bit noise at 44.1 kHz, with the chunks given around the audio. The sizes
// of the whole and of the audio are the true ones unless told.
juce::File writeAudio(const juce::String& name, Kind kind, const Around& around = {})
{
    const int frames = 44100;
    const bool aiff = kind == Kind::aiff, rf64 = kind == Kind::rf64;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-6000, 6000);
    juce::MemoryOutputStream body;
    body.write(aiff ? "AIFF" : "WAVE", 4);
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
    for (const juce::MemoryBlock& chunk : around.before)
        body.write(chunk.getData(), chunk.getSize());
    body.write(aiff ? "SSND" : "data", 4);
    const bool sizeInDs64 = rf64 && ! (around.ds64Data && around.sizeInData);
    put32(body, sizeInDs64 ? 0xffffffffu : juce::uint32(frames * 4 + (aiff ? 8 : 0)), aiff);
    if (aiff)
    {
        put32(body, 0, true);
        put32(body, 0, true);
    }
    for (int i = 0; i < frames * 2; ++i)
        put16(body, noise(rng), aiff);
    for (const juce::MemoryBlock& chunk : around.after)
        body.write(chunk.getData(), chunk.getSize());
    juce::MemoryOutputStream out;
    out.write(aiff ? "FORM" : rf64 ? "RF64" : "RIFF", 4);
    put32(out, rf64 ? 0xffffffffu : juce::uint32(body.getDataSize()), aiff);
    juce::MemoryBlock bytes = body.getMemoryBlock();
    if (rf64)
    {
        // The whole's size after its first 8 bytes, and the audio's, each in 64 bits.
        const juce::uint64 values[2] = { bytes.getSize(), around.ds64Data.value_or(juce::uint64(frames) * 4) };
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
// though the chunk were not there. The same holds after chunks a valid file may have before it,
// one of an odd size (with its pad byte) or of none, and for an RF64 file whose ds64 chunk gives
// a data size no file has while its data chunk gives the true one.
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
    {
        // A quarter of a second of audio, then a `smpl` chunk claiming 16 MB.
        AudioFileAnalyser analyser(data);
        EXPECT_EQ(analyseBounded(analyser, fixture("audio-rf64-unsigned-data-size-then-smpl-claims-16-mb.wav")),
                  AudioFileAnalyser::Outcome::completed)
            << analyser.getFailureReason();
    }

    const juce::uint32 huge = 0x7ffffff0u;
    struct Variant
    {
        const char* what;
        Kind kind;
        std::optional<juce::uint64> ds64Data;
    };
    // The framework's reader read the ds64 size signed and took one of 0 or less for none (it
    // then stepped over the audio by the data chunk's size and parsed what came next), and
    // overflowed a sum with 2^63 - 1.
    const Variant variants[] = {
        { "WAV", Kind::wav, {} },
        { "RF64", Kind::rf64, {} },
        { "RF64, ds64 data size 0", Kind::rf64, 0 },
        { "RF64, ds64 data size 2^63", Kind::rf64, juce::uint64(1) << 63 },
        { "RF64, ds64 data size 2^64 - 1", Kind::rf64, ~juce::uint64(0) },
        { "RF64, ds64 data size 2^63 - 1", Kind::rf64, (juce::uint64(1) << 63) - 1 },
        { "AIFF", Kind::aiff, {} },
    };
    const std::vector<const char*> wavIds = { "smpl", "cue ", "bext", "inst", "INST", "LIST",
                                              "acid", "Trkn", "iXML", "axml", "JUNK" };
    const std::vector<const char*> aiffIds = { "INST", "MARK", "COMT", "basc", "cate", "APPL" };
    for (const Variant& v : variants)
    {
        const bool aiff = v.kind == Kind::aiff;
        const juce::String extension = aiff ? ".aiff" : ".wav";
        // The oracle: what the same audio gives alone.
        LearnCurve clean;
        juce::String cleanNotice;
        {
            AudioFileAnalyser analyser(data);
            ASSERT_EQ(analyseBounded(analyser, writeAudio("clean" + extension, v.kind, { {}, {}, v.ds64Data })),
                      AudioFileAnalyser::Outcome::completed)
                << v.what << ": " << analyser.getFailureReason();
            ASSERT_TRUE(data.getReference(clean));
            cleanNotice = analyser.getNotice();
        }
        struct Case
        {
            juce::String what;
            std::vector<juce::MemoryBlock> before, after;
            bool audioInReach;
        };
        std::vector<Case> cases;
        const bool plain = ! v.ds64Data;
        const auto& ids = aiff ? aiffIds : plain ? wavIds : std::vector<const char*>{ "smpl", "cue ", "bext" };
        const std::pair<const char*, juce::MemoryBlock> leads[] = {
            { "", {} },
            { "a 5-byte chunk, then ", chunkOf(aiff ? "ANNO" : "LIST", 5, 5, aiff) },
            { "an empty chunk, then ", chunkOf(aiff ? "COMT" : "smpl", 0, 0, aiff) },
        };
        for (const char* id : ids)
            for (const auto& [lead, leadChunk] : leads)
                for (const juce::uint32 claimed : { huge, 0xffffffffu, 16u << 20 })
                {
                    // Every claim alone; after a lead, the largest.
                    if ((*lead != 0 || ! plain) && claimed != huge)
                        continue;
                    const juce::MemoryBlock claim = chunkOf(id, claimed, 32, aiff);
                    std::vector<juce::MemoryBlock> before;
                    if (*lead != 0)
                        before.push_back(leadChunk);
                    const juce::String what = juce::String(lead) + id + " claiming " + juce::String(claimed);
                    // After the audio, the chunk holds a quarter of a second of loud noise: a
                    // reader that went on past the audio would take it in.
                    cases.push_back(
                        { what + " after the audio", before, { chunkOf(id, claimed, 44100, aiff, true) }, true });
                    before.push_back(claim);
                    cases.push_back({ what + " before the audio", before, {}, false });
                }
        // The framework's WAV reader ended its walk at an unknown chunk of no size: a metadata
        // chunk of none before the audio, which it parses itself, hid the audio from it.
        for (const char* id :
             aiff ? aiffIds
                  : std::vector<const char*>{ "LIST", "bext", "smpl", "cue ", "inst", "acid", "iXML", "axml", "Trkn" })
            cases.push_back(
                { juce::String("an empty ") + id + " before the audio", { chunkOf(id, 0, 0, aiff) }, {}, true });

        for (const Case& c : cases)
        {
            SCOPED_TRACE(juce::String(v.what) + ": " + c.what);
            data.setPinkNoiseReference(LearnCurve::gridFrequencies());
            AudioFileAnalyser analyser(data);
            const auto outcome =
                analyseBounded(analyser, writeAudio("claim" + extension, v.kind, { c.before, c.after, v.ds64Data }));
            if (! c.audioInReach)
            {
                EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
                EXPECT_EQ(analyser.getFailureReason(), "The file holds no audio to analyze.");
                EXPECT_TRUE(data.isPinkNoiseReference());
                continue;
            }
            ASSERT_EQ(outcome, AudioFileAnalyser::Outcome::completed) << analyser.getFailureReason();
            LearnCurve reference;
            ASSERT_TRUE(data.getReference(reference));
            EXPECT_TRUE(reference == clean);
            EXPECT_EQ(analyser.getNotice(), cleanNotice);
        }
    }
}

namespace
{
// A sample layout as a WAV or AIFF file declares it.
struct Layout
{
    const char* what;
    bool aiff;
    int bits;
    int format = 1;               // WAV: the format tag; 0xFFFE: extensible, with subFormat
    int subFormat = 0;            // the first field of the extensible format's GUID
    const char* coding = nullptr; // AIFF-C: the compression type; none: plain AIFF
    int channels = 2;
    juce::uint32 soundOffset = 0; // AIFF: bytes between the SSND chunk's header and its sound
    bool soundFirst = false;      // AIFF: the SSND chunk before the COMM chunk
    const char* refusal = nullptr;
};

bool isFloatLayout(const Layout& l)
{
    return l.format == 3 || l.subFormat == 3
           || juce::String(l.coding != nullptr ? l.coding : "").startsWithIgnoreCase("fl");
}

// A sample of noise as a layout holds it: the nearest of its integer steps, or the nearest float
// (64-bit floats hold it whole).
double heldValue(const Layout& l, double noise)
{
    if (isFloatLayout(l))
        return l.bits == 64 ? noise : double(float(noise));
    const double steps = std::ldexp(1.0, l.bits - 1);
    return double(std::llround(noise * steps)) / steps;
}

// The 32-bit word a reader gives for a value held by a layout: an integer in the word's top bits,
// or the float the analysis reads.
juce::uint32 decodedWord(const Layout& l, double value)
{
    if (isFloatLayout(l))
    {
        const float f = float(value);
        juce::uint32 word = 0;
        std::memcpy(&word, &f, 4);
        return word;
    }
    return juce::uint32(std::llround(value * std::ldexp(1.0, l.bits - 1))) << (32 - l.bits);
}

// Noise at the full resolution of the layout `values` (by default the layout itself, so a 24-bit
// sample's lowest byte is as random as its highest), written as the layout declares (a second of
// it at 44.1 kHz; a few frames for a file to be refused). `held`: each value as written.
juce::File writeLayout(const Layout& l, std::vector<double>* held = nullptr, const Layout* values = nullptr)
{
    const int frames = l.refusal != nullptr ? 16 : 44100;
    const juce::String coding = l.coding != nullptr ? l.coding : "";
    const bool little = ! l.aiff || coding == "sowt";
    const bool isFloat = isFloatLayout(l);
    const int width = std::max(1, l.bits / 8);
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    juce::MemoryOutputStream sound;
    if (held != nullptr)
        held->clear();
    for (int i = 0; i < frames * l.channels; ++i)
    {
        const double v = heldValue(values != nullptr ? *values : l, noise(rng));
        if (held != nullptr)
            held->push_back(v);
        juce::uint64 word = 0;
        if (isFloat && width == 8)
            std::memcpy(&word, &v, 8);
        else if (isFloat)
        {
            const float f = float(v);
            juce::uint32 w = 0;
            std::memcpy(&w, &f, 4);
            word = w;
        }
        else if (width > 0 && width <= 4)
            word = juce::uint64(std::llround(v * std::ldexp(1.0, 8 * width - 1))) + (width == 1 && ! l.aiff ? 128 : 0);
        for (int b = 0; b < width; ++b)
            sound.writeByte(char((word >> (8 * (little ? b : width - 1 - b))) & 0xff));
    }
    juce::MemoryOutputStream body;
    if (l.aiff)
    {
        body.write(l.coding != nullptr ? "AIFC" : "AIFF", 4);
        juce::MemoryOutputStream comm;
        comm.write("COMM", 4);
        put32(comm, l.coding != nullptr ? 24 : 18, true);
        put16(comm, l.channels, true);
        put32(comm, juce::uint32(frames), true);
        put16(comm, l.bits, true);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        comm.write(rate44100, 10);
        if (l.coding != nullptr)
        {
            comm.write(l.coding, 4);
            put16(comm, 0, true); // an empty name, padded
        }
        juce::MemoryOutputStream ssnd;
        ssnd.write("SSND", 4);
        put32(ssnd, juce::uint32(8 + l.soundOffset + sound.getDataSize()), true);
        put32(ssnd, l.soundOffset, true);
        put32(ssnd, 0, true);
        for (juce::uint32 i = 0; i < l.soundOffset; ++i)
            ssnd.writeByte('x');
        ssnd.write(sound.getData(), sound.getDataSize());
        for (const juce::MemoryOutputStream* chunk : { l.soundFirst ? &ssnd : &comm, l.soundFirst ? &comm : &ssnd })
            body.write(chunk->getData(), chunk->getDataSize());
    }
    else
    {
        body.write("WAVEfmt ", 8);
        const bool extensible = l.format == 0xfffe;
        put32(body, extensible ? 40 : 16, false);
        put16(body, l.format, false);
        put16(body, l.channels, false);
        put32(body, 44100, false);
        put32(body, 44100u * juce::uint32(l.channels * width), false);
        put16(body, l.channels * width, false);
        put16(body, l.bits, false);
        if (extensible)
        {
            put16(body, 22, false);
            put16(body, l.bits, false);
            put32(body, 3, false); // front left and right
            put32(body, juce::uint32(l.subFormat), false);
            const unsigned char tail[12] = { 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            body.write(tail, 12);
        }
        body.write("data", 4);
        put32(body, juce::uint32(sound.getDataSize()), false);
        body.write(sound.getData(), sound.getDataSize());
    }
    juce::MemoryOutputStream out;
    out.write(l.aiff ? "FORM" : "RIFF", 4);
    put32(out, juce::uint32(body.getDataSize()), l.aiff);
    out.write(body.getData(), body.getDataSize());
    const juce::File file = untrustedScratchFile(juce::String("layout") + (l.aiff ? ".aiff" : ".wav"));
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}
} // namespace

// Every sample layout a WAV or AIFF file may declare that is PCM of 8, 16, 24 or 32 bits or float
// of 32 or 64 bits is decoded, in either byte order and under every header that declares it, to
// the values written, bit for bit (noise in every bit a sample has), and to the reference the same
// values give as 32-bit floats. Any other is refused with its reason before
// a sample is read, with the numbers the file declares: the framework's readers decoded neither
// 64-bit floats nor an AIFF-C `fl32` declaring 64 bits (the analysis read a buffer they never
// filled), and showed 65,535 channels as 4294967295.
TEST(UntrustedAudioFile, DeclaredSampleLayoutsAreDecodedOrRefusedWithTheirReason)
{
    const char* const notAudio = "The file could not be read as audio.";
    const Layout layouts[] = {
        { "WAV PCM 16", false, 16 },
        { "WAV PCM 8 (unsigned)", false, 8 },
        { "WAV PCM 24", false, 24 },
        { "WAV PCM 32", false, 32 },
        { "WAV float 32", false, 32, 3 },
        { "WAV float 64", false, 64, 3 },
        { "WAV extensible PCM 24", false, 24, 0xfffe, 1 },
        { "WAV extensible float 32", false, 32, 0xfffe, 3 },
        { "WAV extensible float 64", false, 64, 0xfffe, 3 },
        { "AIFF 8 (signed)", true, 8 },
        { "AIFF 16", true, 16 },
        { "AIFF 24", true, 24 },
        { "AIFF 32", true, 32 },
        { "AIFF 16, sound 4 bytes after its offset field", true, 16, 1, 0, nullptr, 2, 4 },
        { "AIFF 16, SSND before COMM", true, 16, 1, 0, nullptr, 2, 0, true },
        { "AIFF-C NONE 24", true, 24, 1, 0, "NONE" },
        { "AIFF-C twos 16", true, 16, 1, 0, "twos" },
        { "AIFF-C sowt 16", true, 16, 1, 0, "sowt" },
        { "AIFF-C sowt 24", true, 24, 1, 0, "sowt" },
        { "AIFF-C fl32", true, 32, 1, 0, "fl32" },
        { "AIFF-C FL32", true, 32, 1, 0, "FL32" },
        { "AIFF-C fl64", true, 64, 1, 0, "fl64" },
        { "WAV float declaring 16 bits", false, 16, 3, 0, nullptr, 2, 0, false,
          "The file's sample size (16 bits) is not supported." },
        { "WAV PCM 64", false, 64, 1, 0, nullptr, 2, 0, false, "The file's sample size (64 bits) is not supported." },
        { "WAV PCM 12", false, 12, 1, 0, nullptr, 2, 0, false, "The file's sample size (12 bits) is not supported." },
        { "AIFF-C fl32 declaring 64 bits", true, 64, 1, 0, "fl32", 2, 0, false,
          "The file's sample size (64 bits) is not supported." },
        { "AIFF-C fl64 declaring 32 bits", true, 32, 1, 0, "fl64", 2, 0, false,
          "The file's sample size (32 bits) is not supported." },
        { "WAV ADPCM", false, 4, 2, 0, nullptr, 2, 0, false, notAudio },
        { "WAV extensible ADPCM", false, 16, 0xfffe, 2, nullptr, 2, 0, false, notAudio },
        { "AIFF-C ulaw", true, 16, 1, 0, "ulaw", 2, 0, false, notAudio },
        { "WAV of 65535 channels", false, 16, 1, 0, nullptr, 65535, 0, false,
          "The file has 65535 channels; at most 64 can be analysed." },
        { "WAV extensible of 65535 channels", false, 16, 0xfffe, 1, nullptr, 65535, 0, false,
          "The file has 65535 channels; at most 64 can be analysed." },
        { "AIFF of 65535 channels", true, 16, 1, 0, nullptr, 65535, 0, false,
          "The file has 65535 channels; at most 64 can be analysed." },
        { "AIFF-C of 65535 channels", true, 16, 1, 0, "NONE", 65535, 0, false,
          "The file has 65535 channels; at most 64 can be analysed." },
    };
    LearnControllerData data;
    // The oracle of each resolution: the reference of the same values as 32-bit floats.
    std::map<juce::String, LearnCurve> oracles;
    const Layout asFloat = { "oracle", false, 32, 3 };
    for (const Layout& l : layouts)
    {
        SCOPED_TRACE(l.what);
        data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        AudioFileAnalyser analyser(data);
        std::vector<double> held;
        const juce::File file = writeLayout(l, &held);
        if (l.refusal != nullptr)
        {
            EXPECT_EQ(orvtest::refusalOf(analyser, file), l.refusal);
            EXPECT_TRUE(data.isPinkNoiseReference());
            continue;
        }
        // Each sample as the reader gives it, bit for bit.
        {
            PcmFileReader reader(new juce::FileInputStream(file), l.aiff, {});
            ASSERT_EQ(reader.lengthInSamples, 44100);
            std::vector<int> left(44100), right(44100);
            int* channels[] = { left.data(), right.data() };
            ASSERT_TRUE(reader.readSamples(channels, 2, 0, 0, 44100));
            int wrong = 0;
            for (size_t i = 0; i < left.size(); ++i)
                for (int c = 0; c < 2; ++c)
                    if (juce::uint32(channels[c][i]) != decodedWord(l, held[2 * i + size_t(c)]) && wrong++ < 3)
                        ADD_FAILURE() << "frame " << i << ", channel " << c << ": " << std::hex
                                      << juce::uint32(channels[c][i]) << " for "
                                      << decodedWord(l, held[2 * i + size_t(c)]);
            EXPECT_EQ(wrong, 0);
        }
        ASSERT_EQ(analyseBounded(analyser, file), AudioFileAnalyser::Outcome::completed) << analyser.getFailureReason();
        LearnCurve reference;
        ASSERT_TRUE(data.getReference(reference));
        const juce::String resolution = isFloatLayout(l) ? "float" : juce::String(l.bits);
        if (oracles.count(resolution) == 0)
        {
            AudioFileAnalyser oracle(data);
            ASSERT_EQ(analyseBounded(oracle, writeLayout(asFloat, nullptr, &l)), AudioFileAnalyser::Outcome::completed);
            ASSERT_TRUE(data.getReference(oracles[resolution]));
        }
        // Integers reach the analysis over 2^31 - 1, floats over 2^31: the same to a billionth.
        for (int k = 0; k < LearnCurve::kPoints; ++k)
            for (const double LearnCurvePoint::*level : { &LearnCurvePoint::value, &LearnCurvePoint::value1,
                                                          &LearnCurvePoint::value2, &LearnCurvePoint::value3 })
                ASSERT_NEAR(reference[k].*level, oracles[resolution][k].*level, 1e-6) << k;
    }
}

namespace
{
// A second format chunk, as writeAudio's files hold one: stereo 16-bit PCM at 44.1 kHz unless
// told (a WAV `fmt ` chunk of `size` bytes, or an AIFF `COMM` chunk of `frames`).
juce::MemoryBlock formatChunk(bool aiff, int channels = 2, int bits = 16, juce::uint32 rate = 44100, int tag = 1,
                              juce::uint32 size = 16, juce::uint32 frames = 44100)
{
    juce::MemoryOutputStream out;
    out.write(aiff ? "COMM" : "fmt ", 4);
    put32(out, aiff ? 18 : size, aiff);
    if (aiff)
    {
        put16(out, channels, true);
        put32(out, frames, true);
        put16(out, bits, true);
        // An 80-bit extended rate: the exponent of the highest bit, then the mantissa from it.
        int exponent = 31;
        while ((rate >> exponent) == 0)
            --exponent;
        put16(out, 16383 + exponent, true);
        put32(out, rate << (31 - exponent), true);
        put32(out, 0, true);
        return out.getMemoryBlock();
    }
    put16(out, tag, false);
    put16(out, channels, false);
    put32(out, rate, false);
    put32(out, rate * juce::uint32(channels * bits / 8), false);
    put16(out, channels * bits / 8, false);
    put16(out, bits, false);
    for (juce::uint32 i = 16; i < size; ++i)
        out.writeByte(0); // an extension of no bytes (its size 0)
    return out.getMemoryBlock();
}
} // namespace

// A second format chunk before the audio: a copy of the first (as some editors leave one) changes
// nothing; one that declares another format leaves no telling which the audio is in, and the
// first one's was taken without a word. It is refused.
TEST(UntrustedAudioFile, ASecondFormatChunkThatDisagreesWithTheFirstIsRefused)
{
    const juce::String twoFormats =
        "The file could not be read as audio: it declares two different formats for its audio.";
    struct Case
    {
        const char* what;
        bool aiff;
        juce::MemoryBlock second;
        bool refused;
    };
    const Case cases[] = {
        { "WAV, the same format again", false, formatChunk(false), false },
        { "WAV, the same format with an empty extension", false, formatChunk(false, 2, 16, 44100, 1, 18), false },
        { "WAV at 48 kHz", false, formatChunk(false, 2, 16, 48000), true },
        { "WAV of one channel", false, formatChunk(false, 1), true },
        { "WAV of 24 bits", false, formatChunk(false, 2, 24), true },
        { "WAV of 32-bit floats", false, formatChunk(false, 2, 32, 44100, 3), true },
        { "WAV of 16-bit ADPCM", false, formatChunk(false, 2, 16, 44100, 2), true },
        { "AIFF, the same format again", true, formatChunk(true), false },
        { "AIFF at 48 kHz", true, formatChunk(true, 2, 16, 48000), true },
        { "AIFF of another length", true, formatChunk(true, 2, 16, 44100, 1, 16, 22050), true },
    };
    LearnControllerData data;
    LearnCurve clean[2];
    for (const bool aiff : { false, true })
    {
        AudioFileAnalyser analyser(data);
        ASSERT_EQ(analyseBounded(
                      analyser, writeAudio(aiff ? "one-format.aiff" : "one-format.wav", aiff ? Kind::aiff : Kind::wav)),
                  AudioFileAnalyser::Outcome::completed);
        ASSERT_TRUE(data.getReference(clean[aiff ? 1 : 0]));
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        AudioFileAnalyser analyser(data);
        const juce::File file = writeAudio(c.aiff ? "two-formats.aiff" : "two-formats.wav",
                                           c.aiff ? Kind::aiff : Kind::wav, { { c.second }, {}, {} });
        if (c.refused)
        {
            EXPECT_EQ(orvtest::refusalOf(analyser, file), twoFormats);
            EXPECT_TRUE(data.isPinkNoiseReference());
            continue;
        }
        ASSERT_EQ(analyseBounded(analyser, file), AudioFileAnalyser::Outcome::completed) << analyser.getFailureReason();
        LearnCurve reference;
        ASSERT_TRUE(data.getReference(reference));
        EXPECT_TRUE(reference == clean[c.aiff ? 1 : 0]);
    }
}

// A FLAC file's header may disagree with its frames. Audio at another rate than the header's
// would give a reference shifted in frequency: refused, with both rates when the first frame
// already disagrees, and with no reference when a later one does. A header claiming more than the
// longest file analysed is read as far as the file goes: it was refused as too long even when it
// held seconds; now what it holds is analysed and it is told as cut short.
TEST(UntrustedAudioFile, AFlacFileWhoseHeaderDisagreesWithItsFramesGivesNoWrongReference)
{
    std::vector<std::vector<float>> written;
    const juce::File clean = writeFlac("clean.flac", 2, 16, 48000 * 3, written);
    juce::MemoryBlock bytes;
    clean.loadFileAsData(bytes);
    const std::vector<size_t> frames = flacFrames(bytes);
    ASSERT_GT(frames.size(), 10u);
    const auto* original = static_cast<const unsigned char*>(bytes.getData());
    // The encoder codes 48 kHz in every frame header (code 10), not "as the header" (0).
    for (const size_t frame : frames)
        ASSERT_EQ(original[frame + 2] & 0x0f, 10);

    LearnControllerData data;
    LearnCurve cleanReference;
    {
        AudioFileAnalyser analyser(data);
        ASSERT_EQ(analyseBounded(analyser, clean), AudioFileAnalyser::Outcome::completed);
        EXPECT_EQ(analyser.getNotice(), "");
        ASSERT_TRUE(data.getReference(cleanReference));
    }
    const auto patched = [&bytes](const char* name, const std::function<void(juce::MemoryBlock&)>& patch) {
        juce::MemoryBlock copy(bytes);
        patch(copy);
        const juce::File file = untrustedScratchFile(name);
        file.replaceWithData(copy.getData(), copy.getSize());
        return file;
    };
    // STREAMINFO follows "fLaC" and its block header: the rate in the 20 bits from byte 18 on, the
    // 36-bit total in the low nibble of 21 and in 22..25.
    const juce::File headerAt44k = patched("header-44k.flac", [](juce::MemoryBlock& m) {
        auto* b = static_cast<unsigned char*>(m.getData());
        b[18] = 44100 >> 12;
        b[19] = (44100 >> 4) & 0xff;
        b[20] = (unsigned char) (((44100 & 0x0f) << 4) | (b[20] & 0x0f));
    });
    const juce::File frameAt44k = patched("frame-44k.flac", [&frames](juce::MemoryBlock& m) {
        setFlacFrameRateCode(m, frames[5], frames[6], 9); // 44.1 kHz
    });
    const juce::File claims13h = patched("claims-13h.flac", [](juce::MemoryBlock& m) {
        auto* b = static_cast<unsigned char*>(m.getData());
        const juce::uint64 total = juce::uint64(13) * 3600 * 48000;
        b[21] = (unsigned char) ((b[21] & 0xf0) | (total >> 32));
        for (int i = 0; i < 4; ++i)
            b[22 + i] = (unsigned char) (total >> (24 - 8 * i));
        std::fill(b + 26, b + 42, 0); // its checksum, of audio it does not hold
    });
    const juce::File claims13hHoldsAFrame = untrustedScratchFile("claims-13h-holds-a-frame.flac");
    const juce::File claims13hHoldsNone = untrustedScratchFile("claims-13h-holds-none.flac");
    {
        juce::MemoryBlock copy;
        claims13h.loadFileAsData(copy);
        claims13hHoldsAFrame.replaceWithData(copy.getData(), frames[1]);
        claims13hHoldsNone.replaceWithData(copy.getData(), frames[0]);
    }

    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, headerAt44k),
              "The file's header gives a sample rate of 44100 Hz, but its audio is at 48000 Hz.");
    EXPECT_TRUE(data.isPinkNoiseReference());

    // Found part way through: the analysis stops there, and no reference is made.
    ASSERT_TRUE(analyser.analyseAudioFile(frameAt44k));
    ASSERT_TRUE(analyser.waitForFileAnalysis(10000));
    AudioFileAnalyser::Outcome outcome = AudioFileAnalyser::Outcome::running;
    ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
    EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
    EXPECT_EQ(analyser.getFailureReason(), "The analysis failed: the file could not be read to its end.");
    EXPECT_TRUE(data.isPinkNoiseReference());
    analyser.finishFileAnalysis(true);

    ASSERT_EQ(analyseBounded(analyser, claims13h), AudioFileAnalyser::Outcome::completed)
        << analyser.getFailureReason();
    EXPECT_EQ(analyser.getNotice(), "The file was cut short: its header gives 13 h 0 min of audio, but it holds only "
                                    "3.0 seconds. The reference was made from what it holds.");
    LearnCurve reference;
    ASSERT_TRUE(data.getReference(reference));
    EXPECT_TRUE(reference == cleanReference);
    analyser.finishFileAnalysis(true);

    // Too little to analyse, which only reading it tells.
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    EXPECT_EQ(analyseBounded(analyser, claims13hHoldsAFrame), AudioFileAnalyser::Outcome::failed);
    EXPECT_EQ(analyser.getFailureReason(), "The file is too short to analyze: it was cut short and holds only 85 ms "
                                           "of audio, and the analysis needs at least 120 ms.");
    EXPECT_TRUE(data.isPinkNoiseReference());
    analyser.finishFileAnalysis(true);
    EXPECT_EQ(analyseBounded(analyser, claims13hHoldsNone), AudioFileAnalyser::Outcome::failed);
    EXPECT_EQ(analyser.getFailureReason(),
              "The file holds no audio to analyze: it was cut short before its first sample.");
    EXPECT_TRUE(data.isPinkNoiseReference());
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

// The offsets of a stream's pages, from their headers' sizes.
std::vector<size_t> oggPages(const juce::MemoryBlock& bytes)
{
    std::vector<size_t> pages;
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    for (size_t at = 0; at + 27 <= bytes.getSize() && std::memcmp(b + at, "OggS", 4) == 0;)
    {
        pages.push_back(at);
        const size_t segments = b[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += b[at + 27 + i];
        at += 27 + segments + body;
    }
    return pages;
}

// The stream with every page given this serial number, and its checksum made good again: as an
// encoder that writes the same serial every time leaves it.
juce::MemoryBlock withSerial(juce::MemoryBlock bytes, juce::uint32 serial)
{
    auto* b = static_cast<unsigned char*>(bytes.getData());
    for (const size_t at : oggPages(bytes))
    {
        for (size_t i = 0; i < 4; ++i)
            b[at + 14 + i] = (unsigned char) (serial >> (8 * i));
        const long header = 27 + b[at + 26];
        long body = 0;
        for (long i = 27; i < header; ++i)
            body += b[at + size_t(i)];
        ogg_page page{ b + at, header, b + at + size_t(header), body };
        ogg_page_checksum_set(&page);
    }
    return bytes;
}

// Links joined as `cat` joins files; with a serial, every link is given it.
juce::File writeOgg(const juce::String& name, const std::vector<juce::MemoryBlock>& links, juce::int64 serial = -1)
{
    juce::MemoryBlock chained;
    for (const juce::MemoryBlock& link : links)
    {
        const juce::MemoryBlock written = serial >= 0 ? withSerial(link, juce::uint32(serial)) : link;
        chained.append(written.getData(), written.getSize());
    }
    const juce::File file = untrustedScratchFile(name);
    file.replaceWithData(chained.getData(), chained.getSize());
    return file;
}

// A file's bytes up to its second beginning-of-stream page: its first stream alone.
juce::File firstOggStream(const juce::File& chain, const juce::String& name)
{
    juce::MemoryBlock bytes;
    chain.loadFileAsData(bytes);
    size_t end = bytes.getSize();
    bool first = true;
    for (const size_t at : oggPages(bytes))
        if ((static_cast<const unsigned char*>(bytes.getData())[at + 5] & 2) != 0 && ! std::exchange(first, false))
        {
            end = at;
            break;
        }
    const juce::File file = untrustedScratchFile(name);
    file.replaceWithData(bytes.getData(), end);
    return file;
}

// A file refused with its reason, the reference in place (the pink noise) left as it was.
void expectRefusedKeepingTheReference(const juce::File& file, const juce::String& reason)
{
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, file), reason);
    EXPECT_TRUE(data.isPinkNoiseReference());
}

// Analyses an Ogg file to completion with the given notice and, where `alone` names a file, the
// reference that file gives by itself: the part of a chain the analysis took.
void expectReferenceOfChain(const juce::File& file, const juce::String& notice, const juce::File& alone)
{
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    ASSERT_EQ(analyseBounded(analyser, file), AudioFileAnalyser::Outcome::completed) << analyser.getFailureReason();
    // Links this short also draw the word that so little audio gives no steady reference.
    const juce::String steady = " The reference rests on only ";
    EXPECT_EQ(analyser.getNotice().upToFirstOccurrenceOf(steady, false, false), notice);
    if (alone == juce::File())
        return;
    LearnCurve reference, aloneReference;
    ASSERT_TRUE(data.getReference(reference));
    analyser.finishFileAnalysis(true);
    ASSERT_EQ(analyseBounded(analyser, alone), AudioFileAnalyser::Outcome::completed);
    EXPECT_FALSE(analyser.getNotice().contains("joins streams") || analyser.getNotice().contains("damaged"))
        << analyser.getNotice();
    ASSERT_TRUE(data.getReference(aloneReference));
    EXPECT_TRUE(reference == aloneReference);
}
} // namespace

// The links of a chain read one by one give what libvorbisfile gives for the whole chain where it
// tells them apart (by distinct serial numbers), sample for sample, whether or not they share one.
TEST(UntrustedAudioFile, AChainIsReadLinkByLinkAsLibvorbisfileReadsItWhole)
{
    const juce::MemoryBlock first = oggLink(44100.0, 2, 30000, 11);
    const juce::MemoryBlock second = oggLink(44100.0, 2, 20001, 12);
    struct Case
    {
        const char* what;
        std::vector<juce::MemoryBlock> links;
    };
    for (const Case& c :
         { Case{ "two streams", { first, second } }, Case{ "a stream joined to itself", { first, first } },
           Case{ "three streams", { second, first, second } } })
        for (const juce::int64 serial : { juce::int64(-1), juce::int64(0) })
        {
            SCOPED_TRACE(juce::String(c.what) + (serial < 0 ? "" : ", one serial"));
            std::vector<juce::MemoryBlock> distinct;
            for (size_t i = 0; i < c.links.size(); ++i)
                distinct.push_back(withSerial(c.links[i], juce::uint32(1000 + i)));
            juce::OggVorbisAudioFormat ogg;
            std::unique_ptr<juce::AudioFormatReader> whole(
                ogg.createReaderFor(writeOgg("whole.ogg", distinct).createInputStream().release(), true));
            ASSERT_NE(whole, nullptr);

            const juce::File file = writeOgg("chain.ogg", c.links, serial);
            std::unique_ptr<juce::InputStream> stream = file.createInputStream();
            OggChain chain;
            ASSERT_EQ(chain.scan(*stream, [] { return false; }), OggChain::Scan::vorbis);
            ASSERT_TRUE(chain.isChained());
            std::unique_ptr<juce::AudioFormatReader> links =
                chain.createReader(std::move(stream), ogg, [] { return false; });
            ASSERT_NE(links, nullptr);
            ASSERT_EQ(links->lengthInSamples, whole->lengthInSamples);
            ASSERT_EQ(links->numChannels, 2u);

            const int length = int(whole->lengthInSamples);
            juce::AudioBuffer<float> expected(2, length), got(2, length + 100);
            ASSERT_TRUE(whole->read(&expected, 0, length, 0, true, true));
            // In blocks that straddle the joins, and past the end, which reads as silence.
            for (int start = 0; start < length + 100; start += 1000)
                ASSERT_TRUE(links->read(&got, start, std::min(1000, length + 100 - start), start, true, true));
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(got.getSample(ch, i), expected.getSample(ch, i)) << ch << " " << i;
                for (int i = length; i < length + 100; ++i)
                    ASSERT_EQ(got.getSample(ch, i), 0.0f);
            }
        }
}

// Streams joined one after the other may change their channel count or rate at every join; the
// framework's reader decoded them all as the first, and wrote past its buffers where a later one
// had fewer channels. The part before the first change is analysed, as that file alone would be,
// and the user is told where the format changed; a chain that keeps its format is analysed whole.
// Joined streams may also share their serial number (an encoder that writes the same one every
// time, a file joined to itself), which libvorbisfile takes for one stream: each is still its own.
TEST(UntrustedAudioFile, AChainedOggFileIsAnalysedUpToItsFirstChangeOfFormat)
{
    const juce::MemoryBlock stereo = oggLink(44100.0, 2, 44100, 1);
    const juce::MemoryBlock mono = oggLink(44100.0, 1, 44100, 2);
    const juce::MemoryBlock stereo48k = oggLink(48000.0, 2, 48000, 3);
    const juce::MemoryBlock stereoAgain = oggLink(44100.0, 2, 44100, 4);
    const juce::String madeBefore = " The reference was made from the audio before the change.";
    const juce::String stereoToMono =
        "The file joins streams of different formats: after 1.0 seconds it changes from 2 "
        "channels at 44100 Hz to 1 channel at 44100 Hz."
        + madeBefore;
    struct Case
    {
        juce::String what;
        juce::File file;
        juce::File firstAlone; // none: no change
        juce::String notice;
    };
    std::vector<Case> cases = {
        { "the kept file",
          fixture("audio-ogg-chained-stereo-then-mono.ogg"),
          {},
          "The file joins streams of different formats: after 300 ms it changes from 2 channels at 44100 Hz to 1 "
          "channel at 44100 Hz."
              + madeBefore },
        { "the kept file of one serial", fixture("audio-ogg-chained-same-serial-stereo-then-mono.ogg"),
          firstOggStream(fixture("audio-ogg-chained-same-serial-stereo-then-mono.ogg"), "kept-first.ogg"),
          stereoToMono },
    };
    for (const juce::int64 serial : { juce::int64(-1), juce::int64(0), juce::int64(77) })
    {
        const juce::String tag = serial < 0 ? "" : " of serial " + juce::String(serial);
        const auto file = [serial](const char* name, const std::vector<juce::MemoryBlock>& links) {
            return writeOgg(juce::String(serial) + "-" + name, links, serial);
        };
        const std::vector<Case> made = {
            { "stereo then mono", file("stereo-mono.ogg", { stereo, mono }), file("stereo.ogg", { stereo }),
              stereoToMono },
            { "mono then stereo", file("mono-stereo.ogg", { mono, stereo }), file("mono.ogg", { mono }),
              "The file joins streams of different formats: after 1.0 seconds it changes from 1 channel at 44100 Hz "
              "to 2 channels at 44100 Hz."
                  + madeBefore },
            { "44.1 kHz then 48 kHz", file("rates.ogg", { stereo, stereo48k }), file("stereo.ogg", { stereo }),
              "The file joins streams of different formats: after 1.0 seconds it changes from 2 channels at 44100 Hz "
              "to 2 channels at 48000 Hz."
                  + madeBefore },
            { "two stereo links, then mono", file("stereo-stereo-mono.ogg", { stereo, stereoAgain, mono }),
              file("stereo-stereo.ogg", { stereo, stereoAgain }),
              "The file joins streams of different formats: after 2.0 seconds it changes from 2 channels at 44100 Hz "
              "to 1 channel at 44100 Hz."
                  + madeBefore },
            { "two stereo links", file("stereo-stereo.ogg", { stereo, stereoAgain }), {}, {} },
            { "a file joined to itself", file("stereo-twice.ogg", { stereo, stereo }), {}, {} },
        };
        for (const Case& c : made)
            cases.push_back({ c.what + tag, c.file, c.firstAlone, c.notice });
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what.toStdString());
        expectReferenceOfChain(c.file, c.notice, c.firstAlone);
    }

    // Too little before the change to analyse: no reference, and the reason.
    expectRefusedKeepingTheReference(
        writeOgg("short-stereo-mono.ogg", { oggLink(44100.0, 2, 2205, 5), mono }),
        "The file joins streams of different formats: after 50 ms it changes from 2 channels at 44100 Hz to 1 "
        "channel at 44100 Hz. The analysis needs at least 116 ms of audio before such a change.");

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
    expectRefusedKeepingTheReference(oggInWav, "The file could not be read as audio.");
}

// libvorbisfile holds every link's setup at once, some 80 KB a link: 1,000 links of 50 ms (a 4.6 MB
// file) took 81 MB, and freeing them held the caller, who deletes the finished analysis. The links
// are read one at a time, up to a bound on their number past which the file is refused.
TEST(UntrustedAudioFile, AChainOfManyShortLinksCostsNoMemoryPerLinkAndOneOfTooManyIsRefused)
{
    const juce::MemoryBlock link = oggLink(44100.0, 2, 2205, 21);
    std::vector<juce::MemoryBlock> links;
    for (int i = 0; i < OggChain::kMaxLinks; ++i)
        links.push_back(withSerial(link, juce::uint32(i)));
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    {
        AudioFileAnalyser analyser(data);
        const bool measured = orvtest::restartPeakMemory();
        const long long before = orvtest::peakMemoryBytes();
        ASSERT_TRUE(analyser.analyseAudioFile(writeOgg("many.ogg", links)));
        // Bounds a hang only: the analysis takes about a second.
        ASSERT_TRUE(analyser.waitForFileAnalysis(60000));
        if (measured)
        {
            EXPECT_LT(orvtest::peakMemoryBytes() - before, 24ll << 20);
        }
        EXPECT_TRUE(analyser.isFileAnalysisFinished()) << analyser.getFailureReason();
        EXPECT_FALSE(data.isPinkNoiseReference());
    }

    // One more link, of the same serial as the others: refused, as soon as it is found.
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    links.push_back(links.front());
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, writeOgg("too-many.ogg", links, 5)),
              "The file joins more than 1000 streams one after the other; at most 1000 can be analysed.");
    EXPECT_TRUE(data.isPinkNoiseReference());
}

namespace
{
enum class Damage
{
    checksum,      // a byte of the page flipped, so its checksum fails
    beginningMark, // the page's beginning-of-stream mark cleared, its checksum made good again
};

// The bytes with one page damaged: the page at `index` of the pages, or the second
// beginning-of-stream page when index is negative.
juce::MemoryBlock withDamagedPage(juce::MemoryBlock bytes, Damage damage, int index = -1)
{
    auto* b = static_cast<unsigned char*>(bytes.getData());
    const std::vector<size_t> pages = oggPages(bytes);
    size_t at = 0;
    if (index >= 0)
        at = pages.at(size_t(index));
    else
    {
        int beginnings = 0;
        for (const size_t page : pages)
            if ((b[page + 5] & 2) != 0 && ++beginnings == 2)
                at = page;
    }
    EXPECT_NE(at, 0u) << "no such page";
    const long header = 27 + b[at + 26];
    if (damage == Damage::checksum)
    {
        b[at + size_t(header) + 3] ^= 0x10;
        return bytes;
    }
    b[at + 5] &= ~2;
    long body = 0;
    for (long i = 27; i < header; ++i)
        body += b[at + size_t(i)];
    ogg_page page{ b + at, header, b + at + size_t(header), body };
    ogg_page_checksum_set(&page);
    return bytes;
}

juce::File writeBytes(const juce::String& name, const juce::MemoryBlock& bytes)
{
    const juce::File file = untrustedScratchFile(name);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

juce::MemoryBlock joined(const std::vector<juce::MemoryBlock>& links, juce::int64 serial)
{
    juce::MemoryBlock chained;
    for (const juce::MemoryBlock& link : links)
    {
        const juce::MemoryBlock written = serial >= 0 ? withSerial(link, juce::uint32(serial)) : link;
        chained.append(written.getData(), written.getSize());
    }
    return chained;
}
} // namespace

// A chain whose second stream's beginning is damaged (its first page fails its checksum, or lost
// its beginning-of-stream mark) was one stream to the scan, and libvorbisfile decoded the rest with
// the first stream's setup where the two shared a serial: up to 46 dB off, without a word. A page
// that fails its checksum, or one of a stream after that stream's end, means the file is not the
// chain it claims to be from there: what comes before is analysed, and the user is told. Bytes
// after the last page, which no page follows, are no damage.
TEST(UntrustedAudioFile, AnOggFileDamagedWhereAStreamBeginsIsAnalysedUpToTheDamageAndTold)
{
    const juce::MemoryBlock stereo = oggLink(44100.0, 2, 44100, 31);
    const juce::MemoryBlock stereoAgain = oggLink(44100.0, 2, 88200, 32);
    const juce::MemoryBlock mono = oggLink(44100.0, 1, 88200, 33);
    const juce::String damagedAfterOneSecond =
        "The file is damaged after 1.0 seconds of audio: what follows is not whole, or not the stream it continues. "
        "The reference was made from the audio before the damage.";
    struct Case
    {
        juce::String what;
        juce::File file, before; // the file, and what it holds before the damage alone
        juce::String notice;
    };
    const juce::File kept = fixture("audio-ogg-same-serial-join-second-bos-page-damaged.ogg");
    std::vector<Case> cases = { { "the kept file", kept, firstOggStream(kept, "kept-first.ogg"),
                                  damagedAfterOneSecond } };
    const juce::File stereoAlone = writeOgg("stereo-alone.ogg", { stereo });
    for (const juce::int64 serial : { juce::int64(0), juce::int64(-1) })
        for (const Damage damage : { Damage::checksum, Damage::beginningMark })
        {
            const juce::String tag = juce::String(serial < 0 ? "distinct serials" : "one serial")
                                     + (damage == Damage::checksum ? ", checksum" : ", beginning mark");
            cases.push_back(
                { "stereo, stereo: " + tag,
                  writeBytes(tag + "-ss.ogg", withDamagedPage(joined({ stereo, stereoAgain }, serial), damage)),
                  stereoAlone, damagedAfterOneSecond });
            cases.push_back({ "stereo, mono: " + tag,
                              writeBytes(tag + "-sm.ogg", withDamagedPage(joined({ stereo, mono }, serial), damage)),
                              stereoAlone, damagedAfterOneSecond });
        }
    // The second stream begins whole, but the page of its setup is damaged: nothing of it can be
    // decoded, and the audio ends where it began.
    {
        const juce::MemoryBlock chain = joined({ stereo, stereoAgain }, 0);
        const auto* b = static_cast<const unsigned char*>(chain.getData());
        const std::vector<size_t> pages = oggPages(chain);
        int secondBeginning = -1;
        for (size_t i = 1; i < pages.size() && secondBeginning < 0; ++i)
            if ((b[pages[i] + 5] & 2) != 0)
                secondBeginning = int(i);
        ASSERT_GT(secondBeginning, 0);
        cases.push_back({ "the second stream's setup",
                          writeBytes("setup.ogg", withDamagedPage(chain, Damage::checksum, secondBeginning + 1)),
                          stereoAlone, damagedAfterOneSecond });
    }
    // Damage inside the one stream there is: its pages up to there.
    {
        const juce::MemoryBlock alone = oggLink(44100.0, 2, 264600, 35);
        const size_t page = oggPages(alone).at(4);
        cases.push_back({ "a page inside the stream",
                          writeBytes("inside.ogg", withDamagedPage(alone, Damage::checksum, 4)),
                          writeBytes("inside-before.ogg", juce::MemoryBlock(alone.getData(), page)),
                          "The file is damaged after 991 ms of audio: what follows is not whole, or not the stream "
                          "it continues. The reference was made from the audio before the damage." });
    }
    // No page after the bytes: they are left alone.
    {
        juce::MemoryBlock tail = joined({ stereo, stereoAgain }, 0);
        const char junk[] = "TAG and whatever a tool leaves after the last page";
        tail.append(junk, sizeof(junk));
        cases.push_back({ "bytes after the last page", writeBytes("tail.ogg", tail),
                          writeOgg("whole.ogg", { stereo, stereoAgain }, 0), "" });
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what.toStdString());
        expectReferenceOfChain(c.file, c.notice, c.before);
    }

    // Too little before the damage: no reference, and the reason.
    expectRefusedKeepingTheReference(
        writeBytes("short-damaged.ogg",
                   withDamagedPage(joined({ oggLink(44100.0, 2, 2205, 34), stereo }, 0), Damage::checksum)),
        "The file is damaged after 50 ms of audio: what follows is not whole, or not the stream it continues. "
        "The analysis needs at least 116 ms of audio before the damage.");
}

namespace
{
// Holds the analysis thread where it has looked for a stop request for the last time before it
// writes the reference, until the test lets it go.
struct HeldBeforeWriting
{
    static juce::WaitableEvent& arrived()
    {
        static juce::WaitableEvent event(true);
        return event;
    }
    static juce::WaitableEvent& go()
    {
        static juce::WaitableEvent event(true);
        return event;
    }
    static void pause()
    {
        arrived().signal();
        go().wait(10000);
    }
    HeldBeforeWriting()
    {
        arrived().reset();
        go().reset();
        AudioFileAnalyser::pauseBeforeWritingForTesting = &pause;
    }
    ~HeldBeforeWriting()
    {
        AudioFileAnalyser::pauseBeforeWritingForTesting = nullptr;
        go().signal();
    }
};
} // namespace

// A stop that comes after the analysis last looked for one, just before it writes the reference
// (a new drop, or closing the plug-in, at the end of a short file): once the stop has returned,
// the thread handed over never writes, since the data it would write to may be gone.
TEST(UntrustedAudioFile, AStopJustBeforeTheReferenceIsWrittenKeepsTheThreadHandedOverOffIt)
{
    ASSERT_TRUE(noAbandonedThreadWithin(10.0));
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    const juce::File second = untrustedScratchFile("second.wav");
    second.replaceWithText("not audio");
    {
        const HeldBeforeWriting held;
        AudioFileAnalyser analyser(data);
        ASSERT_TRUE(analyser.analyseAudioFile(writeAudio("held.wav", Kind::wav)));
        ASSERT_TRUE(HeldBeforeWriting::arrived().wait(5000)) << "the analysis reached its end";
        ASSERT_TRUE(analyser.analyseAudioFile(second));
        EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 1);
    }
    EXPECT_TRUE(noAbandonedThreadWithin(10.0));
    EXPECT_TRUE(data.isPinkNoiseReference());
}

// AIFF-C files go by ".aifc", RF64 files by ".rf64" and WAV files by ".wave" too. The framework's
// formats list none of these names, so such a file was refused before it was read; under any of
// them it is analysed as under its usual name, and a file chooser offers them.
TEST(UntrustedAudioFile, AudioFilesUnderTheirOtherNamesAreAnalysedAndOffered)
{
    Layout aifc{ "AIFF-C", true, 16 };
    aifc.coding = "NONE";
    struct Case
    {
        juce::File file;
        const char* otherName;
    };
    const Case cases[] = { { writeLayout(aifc), "other.aifc" },
                           { writeAudio("usual.wav", Kind::rf64), "other.rf64" },
                           { writeAudio("usual.wav", Kind::wav), "other.wave" },
                           { writeAudio("usual.wav", Kind::wav), "OTHER.WAVE" } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.otherName);
        LearnControllerData data;
        AudioFileAnalyser analyser(data);
        ASSERT_EQ(analyseBounded(analyser, c.file), AudioFileAnalyser::Outcome::completed);
        LearnCurve usual, other;
        ASSERT_TRUE(data.getReference(usual));
        analyser.finishFileAnalysis(true);
        const juce::File renamed = untrustedScratchFile(c.otherName);
        ASSERT_TRUE(c.file.copyFileTo(renamed));
        ASSERT_EQ(analyseBounded(analyser, renamed), AudioFileAnalyser::Outcome::completed)
            << analyser.getFailureReason();
        ASSERT_TRUE(data.getReference(other));
        EXPECT_TRUE(other == usual);
        renamed.deleteFile();
    }
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    const juce::File text = untrustedScratchFile("notes.txt");
    text.replaceWithText("not audio");
    EXPECT_FALSE(analyser.analyseAudioFile(text));
    EXPECT_EQ(analyser.getLastRefusal(), "The file could not be read as audio.");

    juce::StringArray offered;
    offered.addTokens(AudioFileAnalyser::fileWildcard(analyser.getFormatManager()), ";", "");
    for (const char* name : { "*.wav", "*.wave", "*.rf64", "*.aiff", "*.aif", "*.aifc", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE(offered.contains(name)) << name << " in " << offered.joinIntoString(";");
}

// The name dropped may have become a named pipe by the time the analysis thread opens it (the
// drop looked at it a moment before): opened without waiting, the pipe holds no thread and is
// refused as no audio, at once.
TEST(UntrustedAudioFile, ANamedPipePutInTheFilesPlaceAfterTheDropHoldsNoThread)
{
    const juce::File wav = writeAudio("put-aside.wav", Kind::wav);
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(noAbandonedThreadWithin(10.0));
        const juce::File dropped = untrustedScratchFile("dropped.wav");
        ASSERT_TRUE(wav.copyFileTo(dropped));
        LearnControllerData data;
        AudioFileAnalyser analyser(data);
        ASSERT_TRUE(analyser.analyseAudioFile(dropped));
        const orvtest::UnwrittenPipe pipe(dropped);
        ASSERT_TRUE(pipe.made());
        ASSERT_TRUE(analyser.waitForFileAnalysis(2000)) << "the thread waits in the pipe";
        EXPECT_FALSE(pipe.wasRescued());
        AudioFileAnalyser::Outcome outcome;
        ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
        // Opened before the pipe came, the file was analysed.
        if (outcome != AudioFileAnalyser::Outcome::completed)
        {
            EXPECT_EQ(analyser.getFailureReason(), "The file could not be read as audio.");
        }
    }
}
