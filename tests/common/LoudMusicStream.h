#pragma once

// Long loud music-like audio made up sample by sample: on each channel six partials from 65 Hz to
// 3.5 kHz, each swelling and fading at its own slow rate, driven into a soft limit as loud masters
// are, and a little noise; peaks near full scale. A WAV file of it (16-bit, 24-bit or float stereo at 44.1 kHz, its data size marked
// unknown), then the bytes `after`: recordings of an hour or more without the disk.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/GeneratedStream.h"

namespace orvtest
{
class LoudMusicStream : public GeneratedStream
{
public:
    enum class Coding
    {
        int16,
        int24,
        float32
    };
    static constexpr int kHeaderBytes = 44;

    static int frameBytesOf(Coding coding) { return coding == Coding::int16 ? 4 : coding == Coding::int24 ? 6 : 8; }

    LoudMusicStream(Coding coding, juce::int64 frames, const juce::MemoryBlock& after = {}, juce::uint64 seed = 1)
        : GeneratedStream(kHeaderBytes + frames * frameBytesOf(coding) + juce::int64(after.getSize())),
          coding_(coding),
          frameBytes_(frameBytesOf(coding)),
          frames_(frames),
          after_(after)
    {
        juce::MemoryOutputStream out;
        const auto le = [&out](juce::uint32 v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.writeByte(char((v >> (8 * i)) & 0xff));
        };
        out.write("RIFF", 4);
        le(0xffffffffu, 4);
        out.write("WAVEfmt ", 8);
        le(16, 4);
        le(coding == Coding::float32 ? 3 : 1, 2);
        le(2, 2);
        le(44100, 4);
        le(juce::uint32(44100 * frameBytes_), 4);
        le(juce::uint32(frameBytes_), 2);
        le(coding == Coding::int16 ? 16 : coding == Coding::int24 ? 24 : 32, 2);
        out.write("data", 4);
        le(0xffffffffu, 4);
        std::memcpy(header_, out.getData(), kHeaderBytes);
        for (int i = 0; i < kTable; ++i)
            table_[size_t(i)] = std::sin(2.0 * 3.14159265358979323846 * i / kTable);
        // Partials spread over the octaves music's energy lies in, each with its own slow swell.
        juce::Random random(juce::int64(seed * 7919 + 17));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kPartials; ++k)
            {
                const double hz = 65.0 * std::pow(2.0, (k + random.nextDouble()) * 5.75 / kPartials);
                partials_[size_t(c)][size_t(k)] = { increment(hz), juce::uint32(random.nextInt()),
                                                    increment(0.05 + 0.5 * random.nextDouble()),
                                                    juce::uint32(random.nextInt()) };
            }
        seed_ = seed;
    }

    // Sample n of channel c, within ±0.95.
    double sample(juce::int64 n, int c) const
    {
        double sum = 0.0;
        for (const Partial& p : partials_[size_t(c)])
        {
            const double swell = 0.6 + 0.4 * sine(juce::uint32(juce::uint64(n) * p.swellStep + p.swellPhase));
            sum += swell * sine(juce::uint32(juce::uint64(n) * p.step + p.phase));
        }
        // A hash of the place as noise, 34 dB under the partials' peak.
        juce::uint64 h =
            (juce::uint64(n) * 2 + juce::uint64(c) + seed_ * 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
        h *= 0x94d049bb133111ebull;
        h ^= h >> 29;
        const double noise = double(h >> 11) / double(juce::uint64(1) << 53) * 2.0 - 1.0;
        // Driven into a soft limit, as loud masters are: much of the time near full scale.
        return 0.93 * std::tanh(kDrive * sum / kPartials) / std::tanh(kDrive) + 0.02 * noise;
    }

    juce::int64 audioBytes() const { return frames_ * frameBytes_; }

    int read(void* dest, int bytes) override
    {
        const juce::int64 position = getPosition();
        const int n = int(std::min<juce::int64>(std::max(bytes, 0), getTotalLength() - position));
        auto* out = static_cast<unsigned char*>(dest);
        juce::int64 at = position;
        int i = 0;
        while (i < n)
        {
            const juce::int64 inAudio = at - kHeaderBytes;
            if (at < kHeaderBytes)
                out[i++] = (unsigned char) header_[at++];
            else if (inAudio >= audioBytes())
                out[i++] = static_cast<const unsigned char*>(after_.getData())[at++ - kHeaderBytes - audioBytes()];
            else
            {
                // Whole frames at once where the read holds them.
                const juce::int64 frame = inAudio / frameBytes_;
                const int offset = int(inAudio % frameBytes_);
                unsigned char bytesOfFrame[8];
                encode(frame, bytesOfFrame);
                const int count = std::min(frameBytes_ - offset, n - i);
                std::memcpy(out + i, bytesOfFrame + offset, size_t(count));
                i += count;
                at += count;
            }
        }
        setPosition(position + n);
        bytesRead += n;
        return n;
    }

    // The bytes of frame n as the file holds them.
    void encode(juce::int64 n, unsigned char* dest) const
    {
        for (int c = 0; c < 2; ++c)
        {
            const double x = sample(n, c);
            if (coding_ == Coding::float32)
            {
                const float f = float(x);
                std::memcpy(dest + 4 * c, &f, 4); // little-endian machines only, as the tests run on
            }
            else
            {
                const int bytes = coding_ == Coding::int16 ? 2 : 3;
                const double full = coding_ == Coding::int16 ? 32767.0 : 8388607.0;
                const auto v = juce::uint32(juce::int32(std::lround(x * full)));
                for (int b = 0; b < bytes; ++b)
                    dest[bytes * c + b] = (unsigned char) (v >> (8 * b));
            }
        }
    }

protected:
    char byteAt(juce::int64 at) const override
    {
        if (at < kHeaderBytes)
            return header_[at];
        const juce::int64 inAudio = at - kHeaderBytes;
        if (inAudio >= audioBytes())
            return static_cast<const char*>(after_.getData())[inAudio - audioBytes()];
        unsigned char bytes[8];
        encode(inAudio / frameBytes_, bytes);
        return char(bytes[inAudio % frameBytes_]);
    }

private:
    static constexpr int kPartials = 6, kTable = 1 << 16;
    static constexpr double kDrive = 3.0;
    struct Partial
    {
        juce::uint32 step, phase, swellStep, swellPhase;
    };
    static juce::uint32 increment(double hz) { return juce::uint32(hz / 44100.0 * 4294967296.0); }
    double sine(juce::uint32 phase) const
    {
        const juce::uint32 i = phase >> 16;
        const double frac = double(phase & 0xffff) / 65536.0;
        return table_[i] + (table_[(i + 1) & (kTable - 1)] - table_[i]) * frac;
    }

    const Coding coding_;
    const int frameBytes_;
    const juce::int64 frames_;
    const juce::MemoryBlock after_;
    char header_[kHeaderBytes] = {};
    std::vector<double> table_ = std::vector<double>(size_t(kTable));
    std::array<std::array<Partial, kPartials>, 2> partials_{};
    juce::uint64 seed_ = 1;
};
} // namespace orvtest
