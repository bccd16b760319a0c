// MP3 files for analysis are decoded by libmpg123. The oracle is an encoder of its own (LAME):
// a known signal encoded, then read back through the analyser's format manager, must come back
// at its level, in its place (no added delay) and at its exact length.

#include <gtest/gtest.h>

#include <lame/lame.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AnalysisRefusal.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/Mpg123Reader.h"
#include "common/GeneratedStream.h"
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

namespace
{
long long statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key)));
    return -1;
}

struct Opened
{
    long long addressSpaceGrowth = -1; // bytes
    bool valid = false;
    juce::int64 length = 0;
};

// Opens the file with the reader in a child process, whose peak of address space starts at what
// it holds: the most the opening took at once, whether or not it touched the memory (a block
// allocated and freed unread never shows in the resident size).
Opened openInChild(const juce::File& file)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(fds[0]);
        Opened opened;
        const long long before = statusKilobytes("VmSize:");
        {
            Mpg123Reader reader(file.createInputStream().release());
            opened.valid = reader.isValid();
            opened.length = reader.lengthInSamples;
        }
        opened.addressSpaceGrowth = (statusKilobytes("VmPeak:") - before) * 1024;
        const bool written = ::write(fds[1], &opened, sizeof(opened)) == ssize_t(sizeof(opened));
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    Opened opened;
    if (child < 0 || ::read(fds[0], &opened, sizeof(opened)) != ssize_t(sizeof(opened)))
        opened = {};
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return opened;
}

// An ID3v2 tag of the size given (as its header declares it), holding one text frame.
juce::MemoryBlock id3Tag(juce::uint32 declared, size_t held)
{
    juce::MemoryBlock tag;
    const char header[6] = { 'I', 'D', '3', 3, 0, 0 };
    tag.append(header, 6);
    for (int shift = 21; shift >= 0; shift -= 7) // a "synchsafe" size: seven bits a byte
    {
        const char byte = char((declared >> shift) & 0x7f);
        tag.append(&byte, 1);
    }
    const char frame[15] = { 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 'm', 'i', 'x', '!' };
    tag.append(frame, 15);
    tag.setSize(10 + held, true); // padding
    return tag;
}
} // namespace

// libmpg123 allocated the size an ID3v2 tag declares before it found the file held less: 164 to
// 266 MB for files of 704 bytes to 21 KB. The product reads no tag, so none is parsed: a tag is
// passed over at its declared size, and a stream after an honest one still decodes whole.
TEST(Mp3File, AnId3TagIsPassedOverWithoutAllocatingWhatItDeclares)
{
    juce::MemoryBlock stream;
    ASSERT_TRUE(writeMp3().loadFileAsData(stream));
    const auto file = [](const char* name, const juce::MemoryBlock& tag, const juce::MemoryBlock& rest) {
        juce::MemoryBlock bytes(tag);
        bytes.append(rest.getData(), rest.getSize());
        const auto made = orvtest::temporaryConfigRoot().getChildFile(name);
        made.replaceWithData(bytes.getData(), bytes.getSize());
        return made;
    };
    struct Case
    {
        const char* what;
        juce::File file;
        bool valid;
    };
    const Case cases[] = {
        { "the kept file (704 bytes, a tag declaring 254 MB)",
          juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted/audio-mp3-id3v2-tag-claims-254-mb.mp3"), false },
        { "a tag declaring 200 MB around a whole stream", file("lying-tag.mp3", id3Tag(200u << 20, 0), stream), false },
        { "an honest tag of 10 KB before the stream", file("honest-tag.mp3", id3Tag(10240, 10240), stream), true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Opened opened = openInChild(c.file);
        ASSERT_GE(opened.addressSpaceGrowth, 0) << "the child process told nothing";
        EXPECT_LT(opened.addressSpaceGrowth, 32ll << 20);
        EXPECT_EQ(opened.valid, c.valid);
        if (c.valid)
        {
            EXPECT_EQ(opened.length, kFrames);
        }
    }
}

namespace
{
// An endless run of one MPEG-1 Layer III frame (128 kbit/s, 44.1 kHz, stereo, silent), as long
// as asked: a file of gigabytes without the disk, whose every frame the length scan must read.
class RepeatedFrameStream : public orvtest::GeneratedStream
{
public:
    static constexpr int kFrameBytes = 417;
    explicit RepeatedFrameStream(juce::int64 frames) : GeneratedStream(frames * kFrameBytes)
    {
        frame_.fill(0);
        const char header[4] = { '\xff', '\xfb', '\x90', 0 };
        std::memcpy(frame_.data(), header, 4);
    }

private:
    char byteAt(juce::int64 at) const override { return frame_[size_t(at % kFrameBytes)]; }
    std::array<char, kFrameBytes> frame_{};
};
} // namespace

// Finding an MP3's exact length reads every frame, seconds for a file of gigabytes (a handed-over
// analysis thread kept 3-9 s by a 5.76 GB file): a stop request ends it within a read.
TEST(Mp3File, TheLengthScanEndsWhenAskedToStop)
{
    {
        // The frame is one libmpg123 takes: a short run of it is a stream of its length.
        Mpg123Reader reader(new RepeatedFrameStream(1000));
        ASSERT_TRUE(reader.isValid());
        EXPECT_EQ(reader.lengthInSamples, 1000 * 1152);
    }
    // 1 GB, with a stop request once the scan has read 1 MB.
    auto* stream = new RepeatedFrameStream((1ll << 30) / RepeatedFrameStream::kFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    Mpg123Reader reader(stream, [stream] { return stream->bytesRead > (1 << 20); });
    EXPECT_FALSE(reader.isValid());
    EXPECT_LT(stream->bytesRead, (1 << 20) + (64 << 10));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

namespace
{
// The bytes this process has read so far, from files and pipes alike.
long long bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}
} // namespace

// The analysis thread finds an MP3's length before it analyses a frame: a new drop while it scans a
// long file ends the scan within a read, rather than leaving the thread handed over to read the
// rest of the file.
TEST(Mp3File, ADropWhileALongFileIsScannedEndsTheScan)
{
    ASSERT_GE(bytesReadByProcess(), 0);
    const auto big = orvtest::temporaryConfigRoot().getChildFile("long.mp3");
    {
        RepeatedFrameStream frames(157);
        juce::MemoryBlock block(size_t(157 * RepeatedFrameStream::kFrameBytes));
        ASSERT_EQ(frames.read(block.getData(), int(block.getSize())), int(block.getSize()));
        auto out = big.createOutputStream();
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < 2048; ++i) // 128 MB
            ASSERT_TRUE(out->write(block.getData(), block.getSize()));
    }
    const auto notAudio = orvtest::temporaryConfigRoot().getChildFile("not-audio.wav");
    notAudio.replaceWithText("not audio");
    LearnControllerData data;
    AudioFileAnalyser analyser(data);
    const long long before = bytesReadByProcess();
    ASSERT_TRUE(analyser.analyseAudioFile(big));
    const auto start = std::chrono::steady_clock::now();
    while (bytesReadByProcess() - before < (1 << 20)
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const long long atStop = bytesReadByProcess();
    ASSERT_GE(atStop - before, 1 << 20) << "the scan began";
    ASSERT_TRUE(analyser.analyseAudioFile(notAudio));
    while (AudioFileAnalyser::abandonedThreadCount() != 0
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(AudioFileAnalyser::abandonedThreadCount(), 0);
    EXPECT_LT(bytesReadByProcess() - atStop, 8 << 20) << "read on after the stop";
    analyser.waitForFileAnalysis(5000);
    big.deleteFile();
}
