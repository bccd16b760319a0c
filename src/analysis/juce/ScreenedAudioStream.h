#pragma once

// An audio file as the framework's WAV, AIFF and Ogg Vorbis readers get to see it: only what the
// analysis needs. Those readers take a metadata chunk's size on trust and allocate and parse
// whatever it claims (a 744-byte WAV whose `smpl` chunk claimed 16 MB held its caller for a
// minute and took more than a gigabyte; a `bext` chunk claiming 2 GB ended in std::bad_alloc),
// while the analysis uses no metadata at all. So the chunk list is walked here first, the way the
// readers walk it, and while a reader reads the header every chunk but the format and the audio
// is shown under an id no reader acts on: the reader steps over it by its size without reading a
// byte of it. The audio itself is then read as the file holds it. A chained Ogg file is shown
// only up to its first link of another channel count or rate.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace orv
{
class ScreenedAudioStream : public juce::InputStream
{
public:
    // The size fields of a RIFF or AIFF header, as the walk found them. A writer streaming the
    // file (to a pipe) puts out the header before the audio and cannot go back to it: it leaves
    // marks for "unknown" in some of these fields, 0 or 0xFFFFFFFF, while others may still be
    // honest. An RF64 file gives its sizes in a chunk of their own and is neither here.
    struct HeaderSizes
    {
        bool wav = false;
        bool aiff = false;
        juce::uint32 outer = 0;            // the RIFF or FORM size
        juce::int64 dataSizeAt = -1;       // where the data or SSND chunk's size is; -1 without one
        juce::uint32 dataSize = 0;         // for SSND, with its 8 bytes of offset and block size
        juce::int64 framesAt = -1;         // AIFF: where the COMM chunk's frame count is
        juce::uint32 frames = 0;           // AIFF: the COMM chunk's frame count
        juce::int64 frameBytes = 0;        // AIFF: from the COMM chunk
        juce::int64 total = 0;             // the file's bytes
        bool chunksAfterEmptyData = false; // WAV: a data chunk of size 0 is followed by whole chunks only

        bool isMark(juce::uint32 size) const { return size == 0 || size == 0xffffffffu; }
        // An SSND size that cannot hold even its own offset and block size is no size either.
        bool ssndIsMark() const { return isMark(dataSize) || dataSize < 8; }
    };

    // The most chunks hidden in one file, which is no recording but damage past that many: a
    // reader's header walk sees the file end where the next one would begin.
    static constexpr int kMaxChunks = 1 << 16;

    explicit ScreenedAudioStream(std::unique_ptr<juce::InputStream> file);

    // Walks a RIFF, RF64 or AIFF chunk list and hides its metadata chunks until showAudio();
    // other files are shown as they are. False when shouldStop (asked now and then) said so.
    // Leaves the stream at its start.
    bool screenChunks(const std::function<bool()>& shouldStop);
    // Whether the walk came upon the audio chunk (`data`, `SSND`); true for a file not walked.
    bool holdsAudioChunk() const { return audioChunk_; }
    // The header's size fields up to its first audio chunk, as the walk found them.
    const HeaderSizes& headerSizes() const { return sizes_; }
    // The reader has read the header: from now on the file's bytes are shown as they are.
    void showAudio();
    // From now on the stream ends after `bytes` bytes.
    void limitTo(juce::int64 bytes);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* dest, int bytes) override;
    juce::int64 getPosition() override { return file_->getPosition(); }
    bool setPosition(juce::int64 position) override { return file_->setPosition(position); }

private:
    juce::int64 shownEnd() const;

    std::unique_ptr<juce::InputStream> file_;
    std::vector<juce::int64> hidden_; // where the ids of hidden chunks begin, ascending
    bool inHeader_ = true;            // the reader reads the header: hidden_ and headerEnd_ hold
    juce::int64 headerEnd_ = -1;      // where the header walk sees the file end, or -1
    juce::int64 end_ = -1;            // the limit, or -1
    bool audioChunk_ = true;
    HeaderSizes sizes_;
};
} // namespace orv
