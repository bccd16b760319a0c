// Hostile reference files and audio files, through the readers a user reaches them by: each
// ends in a refusal (or a correct result) within a time bound, and the reference is untouched.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/ReferenceCurveFile.h"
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
                juce::FloatVectorOperations::clear(reinterpret_cast<float*>(dest[c]) + offset, numSamples);
        return true;
    }

private:
    std::shared_ptr<Gate> gate_;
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

TEST(UntrustedAudioFile, HostileFilesAreRefusedWithAMessageOrFailQuickly)
{
    LearnControllerData data;
    data.setPinkNoiseReference(LearnCurve::gridFrequencies());
    AudioFileAnalyser analyser(data);
    for (const char* name : { "audio-aiff-zero-bits.aiff", "audio-aiff-8290-channels.aiff",
                              "audio-wav-3000-channels.wav", "audio-flac-channel-mismatch.flac" })
    {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        if (analyser.analyseAudioFile(fixture(name)))
        {
            ASSERT_TRUE(analyser.waitForFileAnalysis(5000)) << "the analysis must end by itself";
            AudioFileAnalyser::Outcome outcome;
            ASSERT_TRUE(analyser.getFileAnalysisOutcome(outcome));
            EXPECT_EQ(outcome, AudioFileAnalyser::Outcome::failed);
            analyser.finishFileAnalysis(true);
        }
        else
        {
            EXPECT_TRUE(analyser.getLastRefusal().isNotEmpty());
        }
        EXPECT_LT(secondsSince(start), 5.0);
        EXPECT_TRUE(data.isPinkNoiseReference());
    }
    // A frame the framework's MP3 decoder wrote past its arrays on: read, or refused, in bounded time.
    if (analyser.analyseAudioFile(fixture("audio-mp3-intensity-stereo-writes-past-array.mp3")))
    {
        EXPECT_TRUE(analyser.waitForFileAnalysis(5000));
        analyser.finishFileAnalysis(true);
    }
    // The wide frames are refused before a sample is read, with the reason.
    EXPECT_FALSE(analyser.analyseAudioFile(fixture("audio-wav-3000-channels.wav")));
    EXPECT_TRUE(analyser.getLastRefusal().contains("3000 channels")) << analyser.getLastRefusal();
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

TEST(UntrustedAudioFile, AReaderThatNeverReturnsDelaysClosingOnlyBrieflyAndItsThreadIsNotKilled)
{
    auto gate = std::make_shared<Gate>();
    const juce::File file = untrustedScratchFile("stuck.hang");
    file.replaceWithText("anything");
    {
        LearnControllerData data;
        data.setPinkNoiseReference(LearnCurve::gridFrequencies());
        auto analyser = std::make_unique<AudioFileAnalyser>(data);
        analyser->getFormatManager().registerFormat(new BlockingFormat(gate), false);
        ASSERT_TRUE(analyser->analyseAudioFile(file));
        ASSERT_TRUE(gate->entered.wait(5000)) << "the analysis is inside its first read";

        const auto start = std::chrono::steady_clock::now();
        analyser.reset();
        EXPECT_LT(secondsSince(start), 5.0);
        EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 1);
    }
    // Once its read returns, the thread sees it was asked to stop, leaves the (gone) reference
    // alone and ends; it is then deleted.
    gate->open.signal();
    const auto start = std::chrono::steady_clock::now();
    while (AudioFileAnalyser::abandonedThreadCount() != 0 && secondsSince(start) < 5.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 0);
}
