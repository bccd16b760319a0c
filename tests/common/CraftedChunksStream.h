#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

#include "common/GeneratedStream.h"

namespace orvtest
{
// A crafted 16-bit stereo WAV of unknown length: every other frame a printable id and the next a
// size that ends its chunk within the last 16 MiB of the file, all as rough as noise.
class CraftedChunksStream : public GeneratedStream
{
public:
    explicit CraftedChunksStream(juce::int64 length) : GeneratedStream(length), length_(length)
    {
        const unsigned char h[44] = { 'R', 'I', 'F',  'F',  0xff, 0xff, 0xff, 0xff, 'W',  'A',  'V',
                                      'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                      2,   0,   0x44, 0xac, 0,    0,    0x10, 0xb1, 2,    0,    4,
                                      0,   16,  0,    'd',  'a',  't',  'a',  0xff, 0xff, 0xff, 0xff };
        std::memcpy(header_, h, 44);
    }

protected:
    char byteAt(juce::int64 at) const override
    {
        if (at < 44)
            return char(header_[at]);
        const juce::int64 pair = (at - 44) / 8, in = (at - 44) % 8, place = 44 + pair * 8;
        juce::uint64 h = juce::uint64(pair) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
        if (in < 4)
            return char(0x21 + ((h >> (8 * in)) % 90));
        const juce::int64 end = length_ - 16 - juce::int64((h >> 32) % juce::uint64((16 << 20) - 16));
        const juce::int64 size = end - place - 8;
        if (size <= 0)
            return char(h >> (8 * in));
        return char((juce::uint64(size) >> (8 * (in - 4))) & 0xff);
    }

private:
    const juce::int64 length_;
    unsigned char header_[44];
};
} // namespace orvtest
