#pragma once

// Long loud audio made up sample by sample, any sample at once: recordings of an hour or more
// without the disk. The music-like mix: on each channel six partials from 65 Hz to 3.5 kHz, each
// swelling and fading at its own slow rate, driven into a soft limit as loud masters are, and a
// little noise; peaks near full scale. Rougher kinds beside it (LoudKind): a rock master, drums
// alone, pink and white noise, a square-wave chord, the mix clipped or with a DC offset, and quiet
// dithered audio. A WAV file of it (8, 16, 24 or 32-bit or float stereo at 44.1 kHz, its data size
// marked unknown), then the bytes `after`.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/GeneratedStream.h"

namespace orvtest
{
enum class LoudKind
{
    music, // the music-like mix: tones and a little broadband noise
    rock,  // a rock master: drums and a distorted guitar, clipped at -0.1 dBFS
    drums, // loud drums alone, clipped
    pinkNoise,
    whiteNoise,
    squareChord,   // three square waves
    musicClipped,  // the mix driven into clipping at -0.1 dBFS
    musicOffset,   // the mix with a DC offset
    quietDithered, // the mix 40 dB down, dithered
};

inline const char* nameOf(LoudKind kind)
{
    static constexpr const char* kNames[] = { "music-like",  "rock",        "drums",
                                              "pink noise",  "white noise", "square chord",
                                              "clipped mix", "mix with DC", "quiet dithered" };
    return kNames[int(kind)];
}

class LoudMusicStream : public GeneratedStream
{
public:
    enum class Coding
    {
        int16,
        int24,
        float32,
        uint8,
        int32,
    };
    static constexpr int kHeaderBytes = 44;

    static int bitsOf(Coding coding)
    {
        return coding == Coding::uint8 ? 8 : coding == Coding::int16 ? 16 : coding == Coding::int24 ? 24 : 32;
    }
    static int frameBytesOf(Coding coding) { return 2 * bitsOf(coding) / 8; }

    LoudMusicStream(Coding coding, juce::int64 frames, const juce::MemoryBlock& after = {}, juce::uint64 seed = 1,
                    LoudKind kind = LoudKind::music)
        : GeneratedStream(kHeaderBytes + frames * frameBytesOf(coding) + juce::int64(after.getSize())),
          coding_(coding),
          kind_(kind),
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
        le(juce::uint32(bitsOf(coding)), 2);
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
        // One period of each guitar voice (a root and its fifth and octave, four chords), its
        // partials to 5 kHz falling as a saw's.
        static constexpr double kRoots[4] = { 82.41, 110.0, 98.0, 73.42 };
        static constexpr double kRatios[3] = { 1.0, 1.5, 2.0 };
        for (int chord = 0; chord < 4; ++chord)
            for (int v = 0; v < 3; ++v)
            {
                const double hz = kRoots[chord] * kRatios[v];
                std::vector<double>& table = saws_[size_t(chord * 3 + v)];
                table.assign(4096, 0.0);
                for (int k = 1; k * hz < 5000.0; ++k)
                    for (int i = 0; i < 4096; ++i)
                        table[size_t(i)] += std::sin(2.0 * 3.14159265358979323846 * k * i / 4096.0) / k;
                for (int c = 0; c < 2; ++c)
                    voiceSteps_[size_t(c)][size_t(chord * 3 + v)] = increment(hz * (1.0 + 0.003 * c));
            }
    }

    // Sample n of channel c, of the stream's kind: within full scale.
    double sample(juce::int64 n, int c) const
    {
        const auto clip = [](double x, double most) { return std::clamp(x, -most, most); };
        constexpr double kTenthDb = 0.98855; // -0.1 dBFS, where loud masters are clipped
        switch (kind_)
        {
            case LoudKind::music: return music(n, c);
            case LoudKind::rock: return clip(1.6 * (0.55 * guitar(n, c) + 0.6 * drums(n, c)), kTenthDb);
            case LoudKind::drums: return clip(1.8 * drums(n, c), kTenthDb);
            case LoudKind::pinkNoise: return clip(0.3 * pink(n, c), kTenthDb);
            case LoudKind::whiteNoise: return 0.95 * noise(n, c, 3);
            case LoudKind::squareChord:
            {
                // Three square waves of a minor chord, a little detuned between the channels.
                double sum = 0.0;
                for (const double hz : { 220.0, 261.63, 329.63 })
                    sum += sine(juce::uint32(juce::uint64(n) * increment(hz * (1.0 + 0.002 * c)))) >= 0.0 ? 1.0 : -1.0;
                return 0.31 * sum;
            }
            case LoudKind::musicClipped: return clip(1.5 * music(n, c), kTenthDb);
            case LoudKind::musicOffset: return 0.75 * music(n, c) + 0.2;
            case LoudKind::quietDithered:
                // 40 dB down, with a triangular dither of one 16-bit step.
                return 0.01 * music(n, c) + (noise(n, c, 5) + noise(n, c, 6)) / 32768.0;
        }
        return 0.0;
    }

    // The music-like mix, within ±0.95.
    double music(juce::int64 n, int c) const
    {
        double sum = 0.0;
        for (const Partial& p : partials_[size_t(c)])
        {
            const double swell = 0.6 + 0.4 * sine(juce::uint32(juce::uint64(n) * p.swellStep + p.swellPhase));
            sum += swell * sine(juce::uint32(juce::uint64(n) * p.step + p.phase));
        }
        // Driven into a soft limit, as loud masters are: much of the time near full scale; a hash
        // of the place as noise, 34 dB under the partials' peak.
        return 0.93 * std::tanh(kDrive * sum / kPartials) / std::tanh(kDrive) + 0.02 * noise(n, c, 0);
    }

    // A hash of a place (and a stream of its own for each `salt`), uniform in [-1, 1).
    double noise(juce::int64 n, int c, juce::uint64 salt) const
    {
        juce::uint64 h =
            (juce::uint64(n) * 2 + juce::uint64(c) + (seed_ + salt * 0x632be59bd9b4e019ull) * 0x9e3779b97f4a7c15ull)
            * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
        h *= 0x94d049bb133111ebull;
        h ^= h >> 29;
        return double(h >> 11) / double(juce::uint64(1) << 53) * 2.0 - 1.0;
    }

    // Pink noise as the sum of white noises held for 1, 2, 4 ... 2^15 samples (any sample at once).
    double pink(juce::int64 n, int c) const
    {
        double sum = noise(n, c, 7);
        for (int k = 1; k < 16; ++k)
            sum += noise(n >> k, c, 8 + juce::uint64(k));
        return sum;
    }

    // A kick, a snare and hi-hats at 120 beats a minute: the kick a low sine that falls from 90 to
    // 50 Hz as it decays, the snare and hats bursts of noise that decay fast.
    double drums(juce::int64 n, int c) const
    {
        constexpr juce::int64 kBeat = 22050, kEighth = kBeat / 2;
        const juce::int64 bar = n / (4 * kBeat), inBar = n % (4 * kBeat), inBeat = n % kBeat, inEighth = n % kEighth;
        const double tb = double(inBeat) / 44100.0, te = double(inEighth) / 44100.0;
        // The kick on beats 1 and 3 (and the "and" of 3 every other bar), the snare on 2 and 4.
        const int beat = int(inBar / kBeat);
        double kick = 0.0;
        if (beat == 0 || beat == 2)
            kick = std::exp(-tb / 0.12)
                   * std::sin(2.0 * 3.14159265358979323846 * (50.0 * tb + 40.0 * 0.03 * (1.0 - std::exp(-tb / 0.03))));
        if ((bar & 1) != 0 && inBar >= 5 * kEighth && inBar < 6 * kEighth)
            kick += std::exp(-te / 0.1) * std::sin(2.0 * 3.14159265358979323846 * 55.0 * te);
        const double snare = beat == 1 || beat == 3 ? std::exp(-tb / 0.06) * noise(n, c, 1) : 0.0;
        const double hat = 0.35 * std::exp(-te / 0.012) * noise(n, c, 2);
        return 0.7 * kick + 0.5 * snare + hat;
    }

    // A distorted guitar: a power chord of saw-like partials up to 5 kHz, changing every two
    // seconds, driven hard into a soft limit.
    double guitar(juce::int64 n, int c) const
    {
        const int chord = int((n / 88200) & 3);
        double sum = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            const juce::uint32 phase = juce::uint32(juce::uint64(n) * voiceSteps_[size_t(c)][size_t(chord * 3 + v)]);
            const std::vector<double>& table = saws_[size_t(chord * 3 + v)];
            const juce::uint32 i = phase >> 20;
            const double frac = double(phase & 0xfffff) / 1048576.0;
            sum += table[i] + (table[(i + 1) & 4095] - table[i]) * frac;
        }
        return std::tanh(2.5 * sum);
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
            else if (coding_ == Coding::uint8)
                dest[c] = (unsigned char) (128 + std::lround(x * 127.0));
            else
            {
                const int bytes = bitsOf(coding_) / 8;
                const double full = double((juce::int64(1) << (8 * bytes - 1)) - 1);
                const auto v = juce::uint32(juce::int32(std::llround(x * full)));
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
    const LoudKind kind_;
    const int frameBytes_;
    const juce::int64 frames_;
    const juce::MemoryBlock after_;
    char header_[kHeaderBytes] = {};
    std::vector<double> table_ = std::vector<double>(size_t(kTable));
    std::array<std::array<Partial, kPartials>, 2> partials_{};
    std::array<std::vector<double>, 12> saws_;
    std::array<std::array<juce::uint32, 12>, 2> voiceSteps_{};
    juce::uint64 seed_ = 1;
};
} // namespace orvtest
