#include "analysis/juce/ScreenedAudioStream.h"

#include <algorithm>
#include <cstring>

namespace orv
{
namespace
{
// An id none of the framework's readers acts on: WAV's own padding chunk.
const char kHiddenId[4] = { 'J', 'U', 'N', 'K' };

juce::uint32 littleEndian32(const unsigned char* b)
{
    return juce::uint32(b[0]) | (juce::uint32(b[1]) << 8) | (juce::uint32(b[2]) << 16) | (juce::uint32(b[3]) << 24);
}

juce::uint32 bigEndian32(const unsigned char* b)
{
    return (juce::uint32(b[0]) << 24) | (juce::uint32(b[1]) << 16) | (juce::uint32(b[2]) << 8) | juce::uint32(b[3]);
}

bool isId(const unsigned char* b, const char* id) { return std::memcmp(b, id, 4) == 0; }

// Whether the bytes from `from` to the file's end are whole chunks (printable ids, sizes that
// tile the rest exactly; the last chunk's pad byte may be missing). Audio almost never reads so.
bool onlyChunksFollow(juce::InputStream& in, juce::int64 from)
{
    const juce::int64 total = in.getTotalLength();
    juce::int64 at = from;
    while (at + 8 <= total)
    {
        unsigned char id[4] = {};
        in.setPosition(at);
        if (in.read(id, 4) != 4
            || ! std::all_of(std::begin(id), std::end(id), [](unsigned char c) { return c >= 0x20 && c < 0x7f; }))
            return false;
        const juce::int64 size = juce::int64(juce::uint32(in.readInt()));
        const juce::int64 end = at + 8 + size;
        if (end == total)
            return true;
        at = end + (size & 1);
    }
    return at == total && at > from;
}
} // namespace

ScreenedAudioStream::ScreenedAudioStream(std::unique_ptr<juce::InputStream> file) : file_(std::move(file)) {}

bool ScreenedAudioStream::screenChunks(const std::function<bool()>& shouldStop)
{
    hidden_.clear();
    headerEnd_ = -1;
    sizes_ = {};
    const juce::int64 total = file_->getTotalLength();
    sizes_.total = total;
    bool fine = true;
    {
        juce::BufferedInputStream in(*file_, 1 << 14);
        unsigned char head[12] = {};
        // The bytes at a place, zeros where the file has none (as the readers see them).
        const auto readAt = [&](juce::int64 at, int count) {
            std::memset(head, 0, sizeof head);
            if (in.setPosition(at))
                in.read(head, count);
        };
        readAt(0, 12);
        const bool riff = isId(head, "RIFF"), rf64 = isId(head, "RF64") && isId(head + 8, "WAVE");
        const bool wav = (riff || rf64) && isId(head + 8, "WAVE");
        const bool aiff = isId(head, "FORM") && (isId(head + 8, "AIFF") || isId(head + 8, "AIFC"));
        audioChunk_ = ! wav && ! aiff;
        sizes_.wav = riff && wav;
        sizes_.aiff = aiff;
        if (sizes_.wav || sizes_.aiff)
            sizes_.outer = sizes_.wav ? littleEndian32(head + 4) : bigEndian32(head + 4);
        juce::int64 pos = 12;
        juce::uint64 rf64DataLength = 0;
        if (rf64)
        {
            // The reader takes the sizes of an RF64 file from its ds64 chunk, and goes on from
            // wherever it looked for that chunk.
            readAt(12, 8);
            if (isId(head, "ds64"))
            {
                const juce::uint32 size = littleEndian32(head + 4);
                readAt(28, 8);
                rf64DataLength = juce::uint64(littleEndian32(head)) | (juce::uint64(littleEndian32(head + 4)) << 32);
                pos = 20 + juce::int64(size) + juce::int64(size & 1);
            }
            else
                pos = 16;
        }
        int walked = 0;
        // Each step moves on by at least 8 bytes, and one whose end lies past the file's ends the
        // walk: nothing after it is a chunk the readers reach.
        while ((wav || aiff) && pos + 4 <= total)
        {
            readAt(pos, 8);
            const juce::uint32 size = wav ? littleEndian32(head + 4) : bigEndian32(head + 4);
            juce::int64 next = pos + 8 + juce::int64(size);
            next += wav ? juce::int64(size & 1) : (next & 1);
            if (wav && rf64 && isId(head, "data") && rf64DataLength > 0)
                next = rf64DataLength >= juce::uint64(total)
                           ? total + 1
                           : pos + 8 + juce::int64(rf64DataLength + (rf64DataLength & 1));
            const bool audio = isId(head, wav ? "data" : "SSND");
            // The sizes are those up to the first audio chunk, as the readers take them.
            if (sizes_.dataSizeAt < 0 && pos + 8 <= total)
            {
                if (aiff && isId(head, "COMM") && size >= 18)
                {
                    // Channels, frames and bits, as the AIFF reader reads them (signed).
                    unsigned char comm[8] = {};
                    if (in.setPosition(pos + 8))
                        in.read(comm, 8);
                    const auto signed16 = [](const unsigned char* b) {
                        return juce::int64(juce::int16((b[0] << 8) | b[1]));
                    };
                    sizes_.framesAt = pos + 10;
                    sizes_.frames = bigEndian32(comm + 2);
                    sizes_.frameBytes = signed16(comm) * signed16(comm + 6) / 8;
                }
                else if (audio)
                {
                    sizes_.dataSizeAt = pos + 4;
                    sizes_.dataSize = size;
                    if (wav && size == 0)
                        sizes_.chunksAfterEmptyData = onlyChunksFollow(in, pos + 8);
                }
            }
            const bool kept = audio || (wav ? isId(head, "fmt ") : isId(head, "COMM") || isId(head, "FVER"));
            // An id of zeros (a file padded with zeros after its audio) is no chunk any reader
            // knows: not worth remembering.
            if (! kept && ! isId(head, "\0\0\0\0"))
            {
                if (hidden_.size() >= size_t(kMaxChunks))
                {
                    headerEnd_ = pos;
                    break;
                }
                hidden_.push_back(pos);
            }
            audioChunk_ = audioChunk_ || audio;
            if (next > total)
                break;
            pos = next;
            if ((++walked & 1023) == 0 && shouldStop && shouldStop())
            {
                fine = false;
                break;
            }
        }
    }
    file_->setPosition(0);
    return fine;
}

void ScreenedAudioStream::showAudio()
{
    inHeader_ = false;
    hidden_ = {};
}

void ScreenedAudioStream::limitTo(juce::int64 bytes) { end_ = std::max<juce::int64>(bytes, 0); }

juce::int64 ScreenedAudioStream::shownEnd() const
{
    const juce::int64 header = inHeader_ ? headerEnd_ : -1;
    if (header < 0 || end_ < 0)
        return std::max(header, end_);
    return std::min(header, end_);
}

juce::int64 ScreenedAudioStream::getTotalLength()
{
    const juce::int64 total = file_->getTotalLength();
    const juce::int64 end = shownEnd();
    return end >= 0 ? std::min(total, end) : total;
}

bool ScreenedAudioStream::isExhausted()
{
    const juce::int64 end = shownEnd();
    return file_->isExhausted() || (end >= 0 && file_->getPosition() >= end);
}

int ScreenedAudioStream::read(void* dest, int bytes)
{
    const juce::int64 from = file_->getPosition();
    if (const juce::int64 end = shownEnd(); end >= 0)
        bytes = int(juce::jlimit<juce::int64>(0, bytes, end - from));
    const int done = file_->read(dest, bytes);
    auto* out = static_cast<char*>(dest);
    for (auto at = std::lower_bound(hidden_.begin(), hidden_.end(), from - 3); at != hidden_.end() && *at < from + done;
         ++at)
        for (juce::int64 k = 0; k < 4; ++k)
            if (*at + k >= from && *at + k < from + done)
                out[*at + k - from] = kHiddenId[k];
    return done;
}
} // namespace orv
