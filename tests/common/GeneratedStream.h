#pragma once

// A stream of `length` bytes that a subclass makes up byte by byte (`byteAt`): files of
// gigabytes without the disk, for readers that must stop within a read when asked. Counts the
// bytes read.

#include <juce_core/juce_core.h>

#include <algorithm>

namespace orvtest
{
class GeneratedStream : public juce::InputStream
{
public:
    explicit GeneratedStream(juce::int64 length) : length_(length) {}

    juce::int64 getTotalLength() override { return length_; }
    bool isExhausted() override { return position_ >= length_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override
    {
        position_ = juce::jlimit<juce::int64>(0, length_, position);
        return true;
    }
    int read(void* dest, int bytes) override
    {
        const int n = int(std::min<juce::int64>(std::max(bytes, 0), length_ - position_));
        auto* out = static_cast<char*>(dest);
        for (int i = 0; i < n; ++i)
            out[i] = byteAt(position_ + i);
        position_ += n;
        bytesRead += n;
        return n;
    }

    juce::int64 bytesRead = 0;

protected:
    virtual char byteAt(juce::int64 at) const = 0;

private:
    const juce::int64 length_;
    juce::int64 position_ = 0;
};
} // namespace orvtest
