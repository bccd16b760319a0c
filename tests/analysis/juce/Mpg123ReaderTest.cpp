// MP3 files for analysis are decoded by libmpg123. The oracle is an encoder of its own (LAME):
// a known signal encoded, then read back through the analyser's format manager, must come back
// at its level, in its place (no added delay) and at its exact length.

#include <gtest/gtest.h>

#include <lame/lame.h>

#include <cmath>
#include <vector>

#include "AnalysisRefusal.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kFrames = 88200;
constexpr double kLeftHz = 1000.0, kLeftAmp = 0.5;
constexpr double kRightHz = 3000.0, kRightAmp = 0.25;

float tone(double hz, double amp, int i)
{
    return float(amp * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
}

// Encodes the two tones with the encoder's gapless header, so a decoder can give back exactly
// kFrames samples.
juce::File writeMp3()
{
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        left[size_t(i)] = tone(kLeftHz, kLeftAmp, i);
        right[size_t(i)] = tone(kRightHz, kRightAmp, i);
    }
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, int(kRate));
    lame_set_out_samplerate(lame, int(kRate));
    lame_set_mode(lame, STEREO);
    lame_set_brate(lame, 256);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 1);
    EXPECT_GE(lame_init_params(lame), 0);
    std::vector<unsigned char> mp3(size_t(kFrames) * 2 + 16384);
    int size = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), kFrames, mp3.data(), int(mp3.size()));
    EXPECT_GE(size, 0);
    size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    // The header frame at the start is written last, once the encoder knows the whole stream.
    std::vector<unsigned char> tag(8192);
    const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    EXPECT_GT(tagSize, 0u);
    std::copy(tag.begin(), tag.begin() + long(tagSize), mp3.begin());
    lame_close(lame);

    const auto file = orvtest::temporaryConfigRoot().getChildFile("tones.mp3");
    file.replaceWithData(mp3.data(), size_t(size));
    return file;
}

// Amplitude and phase (radians) of the tone hz in x[from, from + count).
std::pair<double, double> measure(const float* x, int from, int count, double hz)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz * i / kRate;
        s += x[i] * std::sin(w);
        c += x[i] * std::cos(w);
    }
    return { 2.0 * std::hypot(s, c) / count, std::atan2(c, s) };
}
} // namespace

TEST(Mp3File, DecodesAtItsLevelPlaceAndLengthAndSeeks)
{
    const auto file = writeMp3();
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    auto& formats = analyser.getFormatManager();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFormatName(), "MP3 file");
    EXPECT_EQ(reader->sampleRate, kRate);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->lengthInSamples, kFrames);

    juce::AudioBuffer<float> all(2, kFrames);
    for (int start = 0; start < kFrames; start += 1500)
        ASSERT_TRUE(reader->read(&all, start, std::min(1500, kFrames - start), start, true, true));

    // Away from the ends, where the codec's filters settle.
    const int from = 4410, count = 44100;
    const auto [leftAmp, leftPhase] = measure(all.getReadPointer(0), from, count, kLeftHz);
    const auto [rightAmp, rightPhase] = measure(all.getReadPointer(1), from, count, kRightHz);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(leftAmp / kLeftAmp), 0.0, 0.2);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(rightAmp / kRightAmp), 0.0, 0.2);
    // In phase with what was encoded: one sample late would be 0.14 rad at 1 kHz, 0.43 at 3 kHz.
    EXPECT_NEAR(leftPhase, 0.0, 0.05);
    EXPECT_NEAR(rightPhase, 0.0, 0.1);
    // Each channel holds its own tone only.
    EXPECT_LT(measure(all.getReadPointer(0), from, count, kRightHz).first, kRightAmp * 0.001);

    // A read from elsewhere gives the same samples as the reading from the start.
    for (const int start : { 50000, 1000, kFrames - 100 })
    {
        juce::AudioBuffer<float> piece(2, 100);
        ASSERT_TRUE(reader->read(&piece, 0, 100, start, true, true));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_NEAR(piece.getSample(ch, i), all.getSample(ch, start + i), 1e-3)
                    << start << " " << ch << " " << i;
    }
    // Past the end is silence.
    juce::AudioBuffer<float> beyond(2, 64);
    ASSERT_TRUE(reader->read(&beyond, 0, 64, kFrames, true, true));
    EXPECT_EQ(beyond.getMagnitude(0, 64), 0.0f);
}

TEST(Mp3File, NoMp3IsNoReader)
{
    const auto file = orvtest::temporaryConfigRoot().getChildFile("noise.mp3");
    juce::MemoryBlock junk;
    juce::Random random(7);
    for (int i = 0; i < 4000; ++i)
    {
        const char byte = char(random.nextInt(4));
        junk.append(&byte, 1);
    }
    file.replaceWithData(junk.getData(), junk.getSize());
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    EXPECT_EQ(orvtest::refusalOf(analyser, file), "The file could not be read as audio.");
}
