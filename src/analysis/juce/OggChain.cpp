#include "analysis/juce/OggChain.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace orv
{
namespace
{
constexpr int kScanChunk = 1 << 16;

struct IdHeader
{
    int channels = 0;
    double rate = 0.0;
};

// The identification header a Vorbis stream's first page holds alone, checked as libvorbis checks
// it before it decodes anything.
bool readIdHeader(const ogg_page& page, IdHeader& header)
{
    const unsigned char* b = page.body;
    if (page.body_len < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0)
        return false;
    const auto le32 = [b](int at) {
        return juce::uint32(b[at]) | juce::uint32(b[at + 1]) << 8 | juce::uint32(b[at + 2]) << 16
               | juce::uint32(b[at + 3]) << 24;
    };
    const int small = 1 << (b[28] & 15), large = 1 << (b[28] >> 4);
    if (le32(7) != 0 || b[11] == 0 || le32(12) == 0 || small < 64 || large < small || large > 8192 || (b[29] & 1) == 0)
        return false;
    header.channels = b[11];
    header.rate = double(le32(12));
    return true;
}

// What a stream's first packet says it is, for the user told that a link was left out; empty
// when it is none of those known.
juce::String codecOf(const ogg_page& page)
{
    const auto startsWith = [&page](const char* magic, size_t size) {
        return size_t(page.body_len) >= size && std::memcmp(page.body, magic, size) == 0;
    };
    if (startsWith("OpusHead", 8))
        return "Opus";
    if (startsWith("Speex   ", 8))
        return "Speex";
    if (startsWith("\x7f"
                   "FLAC",
                   5)
        || startsWith("fLaC", 4))
        return "FLAC";
    if (startsWith("\x80"
                   "theora",
                   7))
        return "Theora video";
    if (startsWith("\x01"
                   "vorbis",
                   7))
        return "Vorbis"; // one whose header libvorbis would not take
    return {};
}

// a - b, or false where that is beyond 64 bits: a file's granule positions may be anything.
bool difference(juce::int64 a, juce::int64 b, juce::int64& result) { return ! __builtin_sub_overflow(a, b, &result); }

// The bytes of one link, shown to a reader as a file of its own. Reads go to the chain's stream,
// which only one link's reader uses at a time.
class OggLinkStream : public juce::InputStream
{
public:
    OggLinkStream(juce::InputStream& file, juce::int64 start, juce::int64 end)
        : file_(file), start_(start), length_(std::max<juce::int64>(0, end - start))
    {
    }

    juce::int64 getTotalLength() override { return length_; }
    bool isExhausted() override { return position_ >= length_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override
    {
        position_ = juce::jlimit<juce::int64>(0, length_, position);
        return position_ == position;
    }
    int read(void* dest, int bytes) override
    {
        const int wanted = int(std::min<juce::int64>(std::max(bytes, 0), length_ - position_));
        if (wanted <= 0 || ! file_.setPosition(start_ + position_))
            return 0;
        const int got = file_.read(dest, wanted);
        position_ += std::max(got, 0);
        return got;
    }

private:
    juce::InputStream& file_;
    const juce::int64 start_;
    const juce::int64 length_;
    juce::int64 position_ = 0;
};

// One link decoded by libvorbisfile from its first page to its last, as a stream it cannot seek
// in: the frames come once each, in the order the pages hold them, and the position is counted
// here. A stream's granule positions are its own scale (a capture of a live stream starts at the
// source's hours, a copy of a long stream keeps them, a damaged one may jump): libvorbisfile's
// position follows them, and a reader that seeks whenever that position is not its own decoded
// blocks twice. They are only compared with the frames decoded, so that a stream whose positions
// disagree with its audio is told.
class LinkDecoder
{
public:
    LinkDecoder(juce::InputStream& file, const OggChain::Link& link) : stream_(file, link.offset, link.end)
    {
        const ov_callbacks callbacks{ &readCallback, nullptr, nullptr, nullptr };
        open_ = ov_open_callbacks(&stream_, &file_, nullptr, 0, callbacks) == 0;
        if (const vorbis_info* info = open_ ? ov_info(&file_, -1) : nullptr)
        {
            channels = info->channels;
            rate = double(info->rate);
            settleFrames_ = std::max<juce::int64>(vorbis_info_blocksize(const_cast<vorbis_info*>(info), 1), 0);
        }
    }
    ~LinkDecoder()
    {
        if (open_)
            ov_clear(&file_);
    }
    LinkDecoder(const LinkDecoder&) = delete;
    LinkDecoder& operator=(const LinkDecoder&) = delete;

    bool isOpen() const { return open_; }
    juce::int64 position() const { return position_; }
    // The first granule position less the frames before it (0 for a stream counted from its
    // first frame); false when no page has given one yet.
    bool firstBase(juce::int64& base) const
    {
        base = firstBase_;
        return based_;
    }

    // Up to `most` frames of the link, its channels' samples in pcm (valid until the next call);
    // 0 at its end.
    int decode(float**& pcm, int most)
    {
        while (open_ && ! ended_ && most > 0)
        {
            int bitstream = 0;
            const long got = ov_read_float(&file_, &pcm, most, &bitstream);
            // The one hole the scan lets through: where a stream was joined part way.
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
            {
                ended_ = true;
                checkEnd();
                settle();
                break;
            }
            position_ += got;
            checkPositions();
            return int(got);
        }
        return 0;
    }

    int channels = 0;
    double rate = 0.0;
    // The frames decoded before the first page whose granule position disagrees with those
    // before it (-1: none), and how many pages do.
    juce::int64 framesBeforeJump = -1;
    int jumps = 0;
    // Where the stream's last page puts its end, counted from its first frame as its positions
    // before it give that, when that is not where its audio ends (-1 otherwise: also when the
    // stream has no last page, or nothing to count from).
    juce::int64 claimedEnd = -1;

private:
    static size_t readCallback(void* into, size_t size, size_t count, void* source)
    {
        if (size == 0)
            return 0;
        const auto wanted = int(std::min<size_t>(size * count, 1 << 20));
        return size_t(std::max(static_cast<OggLinkStream*>(source)->read(into, wanted), 0)) / size;
    }

    // libvorbisfile sets its position from each page's granule position (the page's last
    // packet's), less what is still to be returned, and counts on by what it returns: against
    // the frames returned here, it moves only where the granule positions disagree with the audio.
    // A move is a jump once a block's frames have followed it; one the stream ends within is its
    // last page's position, where a writer trimmed its end and put the end mark on a page after.
    void checkPositions()
    {
        if (pending_ && position_ - pendingAt_ > settleFrames_)
            commitPending();
        // None yet, or only the last page's (whose packet may be cut short, and which is judged
        // as the end).
        if (file_.vd.granulepos == -1 || file_.vd.eofflag != 0)
            return;
        // A position so far from the frames decoded that the difference is beyond 64 bits has
        // wrapped past the largest (libvorbisfile counts on in 64 bits): that is a jump too, and
        // the first position in reach after it is the base again.
        juce::int64 offset = 0;
        if (! difference(juce::int64(ov_pcm_tell(&file_)), position_, offset))
        {
            commitPending();
            if (! wrapped_)
                countJump(position_);
            wrapped_ = everWrapped_ = true;
            return;
        }
        if (! based_)
        {
            based_ = true;
            base_ = firstBase_ = offset;
            wrapped_ = false;
            return;
        }
        if (offset == base_ && ! wrapped_)
            return;
        commitPending();
        if (! wrapped_)
        {
            pending_ = difference(offset, base_, pendingMove_);
            pendingAt_ = position_;
            if (! pending_)
                countJump(position_);
        }
        wrapped_ = false;
        base_ = offset;
    }

    void countJump(juce::int64 at)
    {
        if (jumps++ == 0)
            framesBeforeJump = at;
    }

    void commitPending()
    {
        if (pending_)
            countJump(pendingAt_);
        pending_ = false;
    }

    // At the stream's end: a move the stream ended within, with no end mark's position after
    // it, is where the stream's last page puts its end.
    void settle()
    {
        juce::int64 end = 0;
        const bool endGiven = file_.vd.eofflag != 0 && file_.vd.granulepos != -1;
        if (! pending_ || endGiven || everWrapped_ || position_ - pendingAt_ > settleFrames_
            || __builtin_add_overflow(position_, pendingMove_, &end))
        {
            commitPending();
            return;
        }
        pending_ = false;
        claimedEnd = std::max<juce::int64>(end, 0);
    }

    // The last page's granule position is the stream's end; libvorbis has already trimmed what
    // the last packet holds past it, within that packet. Positions that wrapped on the way have
    // no end to compare: the jump is told.
    void checkEnd()
    {
        if (! based_ || everWrapped_ || file_.vd.eofflag == 0 || file_.vd.granulepos == -1)
            return;
        // An end beyond 64 bits from the base lies before the first frame, or past any length.
        juce::int64 end = 0;
        if (! difference(juce::int64(file_.vd.granulepos), base_, end))
            end = file_.vd.granulepos < 0 ? 0 : std::numeric_limits<juce::int64>::max();
        if (end != position_)
            claimedEnd = std::max<juce::int64>(end, 0);
    }

    OggLinkStream stream_;
    OggVorbis_File file_{};
    bool open_ = false;
    bool ended_ = false;
    juce::int64 position_ = 0;
    bool based_ = false;
    juce::int64 base_ = 0; // the stream's granule position less the frames decoded
    juce::int64 firstBase_ = 0;
    bool wrapped_ = false; // the last position was beyond 64 bits of the frames decoded
    bool everWrapped_ = false;
    // A move of the position not yet judged: by how much, and the frames decoded when it came.
    bool pending_ = false;
    juce::int64 pendingMove_ = 0;
    juce::int64 pendingAt_ = 0;
    juce::int64 settleFrames_ = 0; // a long block's
};

// The links alike as one stream of audio, each decoded on its own bytes, one at a time, forward.
class ChainedOggReader : public juce::AudioFormatReader
{
public:
    ChainedOggReader(juce::InputStream* file, juce::AudioFormat& format, int channels, double rate)
        : juce::AudioFormatReader(file, format.getFormatName())
    {
        numChannels = unsigned(channels);
        sampleRate = rate;
        bitsPerSample = 16;
        usesFloatingPointData = true;
    }

    // The decoder of one link; nullptr when it cannot read it as the scan found it.
    std::unique_ptr<LinkDecoder> openLink(const OggChain::Link& link)
    {
        auto decoder = std::make_unique<LinkDecoder>(*input, link);
        if (! decoder->isOpen() || decoder->channels != int(numChannels) || decoder->rate != sampleRate)
            return nullptr;
        return decoder;
    }

    void setLinks(std::vector<OggChain::Link> links)
    {
        links_ = std::move(links);
        starts_.clear();
        lengthInSamples = 0;
        for (const OggChain::Link& link : links_)
        {
            starts_.push_back(lengthInSamples);
            lengthInSamples += link.frames;
        }
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        while (numSamples > 0 && startSampleInFile >= 0 && startSampleInFile < lengthInSamples)
        {
            // The last link that starts at or before the sample: never one of no frames.
            const size_t index =
                size_t(std::upper_bound(starts_.begin(), starts_.end(), startSampleInFile) - starts_.begin()) - 1;
            const juce::int64 inLink = startSampleInFile - starts_[index];
            // A read before the decoder's position starts the link again: the analysis reads on
            // from where it stopped, so only a second pass over a file does.
            if (index != currentIndex_ || current_ == nullptr || inLink < current_->position())
            {
                current_.reset(); // the link before goes before the next one is opened
                current_ = openLink(links_[index]);
                currentIndex_ = index;
                if (current_ == nullptr)
                    return false;
            }
            float** pcm = nullptr;
            while (current_->position() < inLink)
            {
                const int skipped =
                    current_->decode(pcm, int(std::min<juce::int64>(inLink - current_->position(), 1 << 16)));
                if (skipped == 0)
                    return false;
                decoded += skipped;
            }
            const int n = int(std::min<juce::int64>(numSamples, links_[index].frames - inLink));
            for (int done = 0; done < n;)
            {
                // Its length was measured when the chain was opened; less now is another file.
                const int got = current_->decode(pcm, n - done);
                if (got == 0)
                {
                    current_.reset();
                    return false;
                }
                decoded += got;
                for (int c = 0; c < numDestChannels; ++c)
                    if (destChannels[c] != nullptr && c < int(numChannels))
                        std::memcpy(reinterpret_cast<float*>(destChannels[c]) + startOffsetInDestBuffer + done, pcm[c],
                                    sizeof(float) * size_t(got));
                done += got;
            }
            startOffsetInDestBuffer += n;
            startSampleInFile += n;
            numSamples -= n;
        }
        for (int c = 0; c < numDestChannels && numSamples > 0; ++c)
            if (destChannels[c] != nullptr)
                std::memset(destChannels[c] + startOffsetInDestBuffer, 0, sizeof(float) * size_t(numSamples));
        return true;
    }

    juce::int64 decoded = 0; // frames, by the reads since it was made

private:
    std::vector<OggChain::Link> links_;
    std::vector<juce::int64> starts_; // each link's first frame in the chain
    std::unique_ptr<LinkDecoder> current_;
    size_t currentIndex_ = 0;
};
} // namespace

bool OggChain::frontPair(int channels, int& left, int& right)
{
    left = 0;
    right = channels >= 2 ? 1 : 0;
    if (channels == 3 || (channels >= 5 && channels <= 8))
        right = 2;
    return channels <= 8;
}

juce::int64 OggChain::framesDecodedBy(const juce::AudioFormatReader& reader)
{
    const auto* chained = dynamic_cast<const ChainedOggReader*>(&reader);
    return chained != nullptr ? chained->decoded : -1;
}

OggChain::Scan OggChain::scan(juce::InputStream& stream, const std::function<bool()>& shouldStop)
{
    *this = OggChain();
    stream.setPosition(0);
    const juce::int64 total = stream.getTotalLength();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    Scan result = Scan::notVorbis;
    juce::int64 at = 0;          // the file's offset of the next byte the sync hands out
    bool inHeaders = false;      // the last page began a stream: the next may begin another of the link
    juce::int64 linkAt = 0;      // where the link begins
    IdHeader link;               // its Vorbis stream's format, none yet when channels is 0
    bool linkOpus = false;       // it holds an Opus stream
    juce::String linkCodec;      // what its first stream of a known kind is
    bool linkPending = false;    // found, not yet judged
    bool begun = false;          // a link has begun: what follows must be whole pages of its streams
    juce::int64 skippedAt = -1;  // the first byte of what the sync passed over, if anything since the last page
    juce::int64 headlessAt = -1; // the first whole page before any beginning, if any
    // The link's streams by serial number: the number the next page of each must carry, and
    // whether its end-of-stream page has passed.
    // The numbers are counted as libogg counts them, in more than 32 bits: after 0xFFFFFFFF it
    // expects a number no page carries, and a wrap to 0 is a hole to the decoder.
    struct Stream
    {
        juce::int64 next = 0;
        bool ended = false;
        int packets = 0;         // ended on its pages so far, up to the three headers
        bool audioBegun = false; // a page after the three headers has passed
        bool joined = false;     // its numbers jumped once, right after its headers
    };
    std::map<int, Stream> streams;

    // Judges a link once its beginning-of-stream pages are over: false ends the walk.
    const auto judge = [&]() {
        linkPending = false;
        if (link.channels == 0 && links_.empty())
        {
            // libvorbisfile opens no such file either.
            opus_ = linkOpus;
            result = Scan::notVorbis;
            return false;
        }
        if (link.channels == 0)
        {
            // A stream of another codec joined on: the Vorbis links before it are read.
            changeOffset = linkAt;
            changedCodec = linkCodec;
            return false;
        }
        if (links_.empty())
        {
            channels = link.channels;
            rate = link.rate;
            result = Scan::vorbis;
            headlessOffset = headlessAt;
            headlessBytes = headlessAt >= 0 ? linkAt - headlessAt : 0;
        }
        else if (link.channels != channels || link.rate != rate)
        {
            changeOffset = linkAt;
            changedChannels = link.channels;
            changedRate = link.rate;
            return false;
        }
        else if (int(links_.size()) == kMaxLinks)
        {
            tooMany_ = true;
            return false;
        }
        if (! links_.empty())
            links_.back().end = linkAt;
        // Bytes before the first link (a tag) are none of it: libvorbisfile looks for the first
        // page within 64 KB of where it starts only.
        links_.push_back({ linkAt, total, 0 });
        return true;
    };
    // Bytes that are no page (a page whose checksum fails) or a page no stream of the link may
    // have (one after its stream's end, without a new beginning, or one out of its stream's
    // sequence) mean the file is not the chain it claims to be from there on: a damaged
    // beginning of a stream that shares the serial of the one before would have its pages
    // decoded with that one's setup, and a page lost, repeated or swapped, each whole and with
    // its checksum good, would be decoded as though the audio ran on.
    const auto damaged = [&](juce::int64 from) {
        if (linkPending && ! judge())
            return;
        if (links_.empty())
            return;
        damageOffset = from;
        links_.back().end = from;
    };

    for (bool walking = true; walking;)
    {
        ogg_page page;
        const long step = ogg_sync_pageseek(&sync, &page);
        if (step < 0) // bytes that are no page (or a page whose checksum fails)
        {
            if (skippedAt < 0)
                skippedAt = at;
            at -= step;
            continue;
        }
        if (step == 0)
        {
            if (shouldStop())
            {
                result = Scan::stopped;
                break;
            }
            char* buffer = ogg_sync_buffer(&sync, kScanChunk);
            const int got = buffer != nullptr ? stream.read(buffer, kScanChunk) : 0;
            if (got <= 0 || ogg_sync_wrote(&sync, got) != 0)
                break;
            continue;
        }
        const juce::int64 pageAt = at;
        at += step;
        // Bytes passed over before the file's first page are none of the chain's (a tag, say);
        // passed over at its end they are left there, and only a page after them tells.
        if (begun && skippedAt >= 0)
        {
            damaged(skippedAt);
            break;
        }
        skippedAt = -1;
        const int serial = ogg_page_serialno(&page);
        // Each page carries its number in its stream, one more than the page before.
        const auto number = juce::int64(juce::uint32(ogg_page_pageno(&page)));
        // Each lacing value below 255 ends a packet.
        int packets = 0;
        for (long i = 0; i < page.header[26] && 27 + i < page.header_len; ++i)
            packets += page.header[27 + i] < 255 ? 1 : 0;
        if (ogg_page_bos(&page) != 0)
        {
            if (! inHeaders)
            {
                linkAt = pageAt;
                link = IdHeader();
                linkOpus = false;
                linkCodec.clear();
                linkPending = true;
                streams.clear();
            }
            inHeaders = true;
            begun = true;
            if (streams.size() >= size_t(kMaxStreamsInLink) && streams.count(serial) == 0)
            {
                linkPending = false;
                if (links_.empty())
                {
                    tooManyStreams_ = true;
                    result = Scan::notVorbis;
                }
                else
                {
                    damageOffset = linkAt;
                    links_.back().end = linkAt;
                }
                break;
            }
            streams[serial] = { number + 1, false, packets, false, false };
            const juce::String codec = codecOf(page);
            linkOpus = linkOpus || codec == "Opus";
            if (linkCodec.isEmpty())
                linkCodec = codec;
            // Streams multiplexed into a link begin together; libvorbisfile takes its first Vorbis one.
            if (link.channels == 0)
                readIdHeader(page, link);
        }
        else if (! begun)
        {
            // A page of a stream whose beginning is not in the file: none of it can be decoded.
            if (headlessAt < 0)
                headlessAt = pageAt;
        }
        else
        {
            const auto stream = streams.find(serial);
            if (stream == streams.end() || stream->second.ended)
            {
                damaged(pageAt);
                break;
            }
            Stream& own = stream->second;
            if (number != own.next)
            {
                // Once for each stream of the first link, a jump forward right after its headers:
                // the stream was joined part way (the streams multiplexed into a link each jump
                // where the capture began).
                const bool joined = number > own.next && own.packets >= 3 && ! own.audioBegun && ! own.joined
                                    && links_.size() == 1 && ! linkPending;
                if (! joined)
                {
                    damaged(pageAt);
                    break;
                }
                joinedPartWay_ = true;
                own.joined = true;
                own.next = number;
            }
            own.audioBegun = own.packets >= 3;
            own.packets = std::min(own.packets + packets, 3);
            ++own.next;
            if (inHeaders)
            {
                inHeaders = false;
                walking = judge();
            }
        }
        if (ogg_page_eos(&page) != 0 && begun)
            streams[serial].ended = true;
    }
    if (linkPending && result != Scan::stopped)
        judge();
    if (changeOffset > 0 && ! links_.empty())
        links_.back().end = changeOffset;
    linkCount_ = int(links_.size());
    ogg_sync_clear(&sync);
    stream.setPosition(0);
    if (result == Scan::stopped)
        links_.clear();
    return result;
}

std::unique_ptr<juce::AudioFormatReader> OggChain::createReader(std::unique_ptr<juce::InputStream> stream,
                                                                juce::AudioFormat& format,
                                                                const std::function<bool()>& shouldStop,
                                                                juce::int64 mostFrames)
{
    if (links_.empty() || stream == nullptr)
        return nullptr;
    auto reader = std::make_unique<ChainedOggReader>(stream.release(), format, channels, rate);
    juce::int64 frames = 0;
    for (size_t i = 0; i < links_.size(); ++i)
    {
        Link& link = links_[i];
        if (shouldStop())
            return nullptr;
        // Each link is decoded once here for its length (its granule positions need not tell
        // it), and freed before the next.
        const std::unique_ptr<LinkDecoder> one = reader->openLink(link);
        link.frames = 0;
        float** pcm = nullptr;
        for (int got = 0, calls = 0; one != nullptr && (got = one->decode(pcm, 1 << 16)) > 0; ++calls)
        {
            link.frames += got;
            // Past the longest analysed, the rest is not measured: the length refuses the file.
            if (frames + link.frames > mostFrames)
                break;
            if (calls % 256 == 255 && shouldStop())
                return nullptr;
        }
        // A damage within a later link's headers leaves nothing of it to decode: the audio ends
        // where that link began.
        const bool damagedHeaders =
            damageOffset > 0 && i + 1 == links_.size() && i > 0 && (one == nullptr || link.frames == 0);
        if (damagedHeaders)
        {
            damageOffset = link.offset;
            links_.pop_back();
            break;
        }
        if (one == nullptr)
            return nullptr;
        // Page numbers that jump while the granule positions count the audio after the jump from
        // its first frame: no audio is missing before it.
        if (juce::int64 base = 0; i == 0 && joinedPartWay_ && one->firstBase(base) && base <= 0)
            joinedPartWay_ = false;
        if (one->jumps > 0 && granuleJumps == 0)
            framesBeforeGranuleJump = frames + one->framesBeforeJump;
        granuleJumps += one->jumps;
        if (one->claimedEnd >= 0 && claimedEndFrames < 0)
        {
            claimedEndFrames = one->claimedEnd;
            heldEndFrames = link.frames;
            endLinkStart = frames;
        }
        frames += link.frames;
        if (frames > mostFrames)
        {
            links_.resize(i + 1);
            break;
        }
    }
    framesBeforeChange = changeOffset > 0 ? frames : -1;
    framesBeforeDamage = damageOffset > 0 ? frames : -1;
    reader->setLinks(std::move(links_));
    links_.clear();
    return reader;
}
} // namespace orv
