#pragma once

// A stream of a regular file only. A path from outside may name a named pipe or a device, whose
// opening waits for a writer or reads without end: this one is opened without waiting, and what
// was opened (not what the name showed a moment before) must be a regular file, else the stream
// does not open. Readers of files the user names use it on the message thread.

#include <juce_core/juce_core.h>

namespace orv
{
class RegularFileInputStream : public juce::InputStream
{
public:
    explicit RegularFileInputStream(const juce::File& file);
    ~RegularFileInputStream() override;

    bool openedOk() const { return fd_ >= 0; }

    // Whether the name is a regular file now, looked up without opening it (which may wait).
    static bool isRegularFile(const juce::File& file);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 newPosition) override;

private:
    int fd_ = -1;
    juce::int64 position_ = 0;

    JUCE_DECLARE_NON_COPYABLE(RegularFileInputStream)
};
} // namespace orv
