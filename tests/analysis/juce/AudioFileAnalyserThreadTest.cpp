#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "analysis/juce/AudioFileAnalyser.h"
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
    EXPECT_FALSE(a.analyser.analyseAudioFile(text));
    EXPECT_FALSE(a.analyser.analyseAudioFile(fake));
    EXPECT_FALSE(a.analyser.analyseAudioFile(audioFile("missing.wav")));
    EXPECT_EQ(a.analyser.getFileAnalysisProgress(), -1);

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
