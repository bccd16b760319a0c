#pragma once

// The links of an Ogg Vorbis file. A file may chain streams one after the other (joined files, a
// saved radio stream), and each link may have a channel count and a rate of its own. libvorbisfile
// tells links apart by their serial numbers only: two streams of the same serial (joined encodes
// of a tool that writes serial 0 every time, or a file joined to itself) are one stream to it, and
// it decodes the second with the first one's setup. It also holds every link's setup at once, some
// 80 KB a link. So the links are found here from the pages themselves, each beginning-of-stream
// page after a stream's pages starting one, and libvorbisfile only ever sees one link, which it
// decodes forward from its first page (never seeking, so a stream's granule positions decide
// nothing of what is read). What is analysed is the part of the chain that keeps the first link's
// format.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace orv
{
class OggChain
{
public:
    // No file within the longest analysed holds this many streams (a radio capture that starts one
    // a song holds a few hundred in 12 hours); past it the file is refused, not cut at a count.
    static constexpr int kMaxLinks = 1000;
    // Streams multiplexed into one link: a film's video, its sound and a few subtitle tracks come
    // to a handful. Each one begun is kept until the link's headers are over, so past this many
    // the file is no chain that can be analysed, and the walk stops at once (refused as the first
    // link, the end of what is read after another).
    static constexpr int kMaxStreamsInLink = 256;

    enum class Scan
    {
        vorbis,    // the file starts with an Ogg Vorbis stream
        notVorbis, // it does not: the reader finds out for itself
        stopped    // shouldStop said so
    };

    // Walks the file's pages up to the first link of another format, past kMaxLinks alike, or up
    // to a damage. shouldStop is asked now and then. Leaves the stream at its start.
    Scan scan(juce::InputStream& stream, const std::function<bool()>& shouldStop);

    // Whether the file is more than one stream read whole: links that one decoder must not see
    // together, or a part of the file left out.
    bool isChained() const { return changeOffset > 0 || damageOffset > 0 || headlessBytes > 0 || linkCount_ > 1; }
    bool hasTooManyLinks() const { return tooMany_; }

    // A reader of the links alike, each decoded by libvorbisfile on its own bytes, forward only;
    // takes the stream (the file). Decodes each link once for its length, which sets
    // framesBeforeChange and what the granule positions are found to say, and gives nullptr when a
    // link cannot be read as the scan found it or shouldStop said so. Past mostFrames the rest is
    // not measured: the reader is then longer than mostFrames, not as long as the file.
    std::unique_ptr<juce::AudioFormatReader>
    createReader(std::unique_ptr<juce::InputStream> stream, juce::AudioFormat& format,
                 const std::function<bool()>& shouldStop,
                 juce::int64 mostFrames = std::numeric_limits<juce::int64>::max());

    // Whether a stream that made the file no Ogg Vorbis chain is Opus, which is not read.
    bool holdsOpus() const { return opus_; }
    // Whether its first link begins more streams than kMaxStreamsInLink.
    bool hasTooManyStreams() const { return tooManyStreams_; }

    // Where the Vorbis I channel order puts the front left and right among `channels`: 0 and 1
    // for two and four (L R, then the rear pair), 0 and 2 for three and five to eight (L C R
    // first). False above eight, where the order is the application's and 0 and 1 are given.
    static bool frontPair(int channels, int& left, int& right);

    // The frames a reader made by createReader has decoded since it was made (-1 for another
    // reader): a forward read of the whole file decodes each frame once.
    static juce::int64 framesDecodedBy(const juce::AudioFormatReader& reader);

    int channels = 0; // of the first link
    double rate = 0.0;
    // Where the first link of another channel count or rate begins (its first byte, and the
    // frames of the links before it) and its format; -1 when every link has the first's. A link
    // that is no Vorbis (an Opus, Speex or FLAC stream joined on) is such a change too: it has no
    // channels here, and changedCodec names what it is, or is empty when that is not known.
    juce::int64 changeOffset = -1;
    juce::int64 framesBeforeChange = -1;
    int changedChannels = 0;
    double changedRate = 0.0;
    juce::String changedCodec;
    // Where the file stops being the chain it claims to be, once a link has begun: bytes that
    // are no page (a damaged page, whose checksum fails), a page of a stream that has ended
    // without a new beginning (a beginning-of-stream page whose mark was lost), or a page out
    // of its stream's numbering (a page lost, repeated or swapped). What comes before it (and
    // the frames it holds, which may be none) is read; -1 when nothing is damaged.
    juce::int64 damageOffset = -1;
    juce::int64 framesBeforeDamage = -1;
    // Whole pages before the first link begins: the rest of a stream whose beginning is missing (a
    // capture that starts part way, without the stream's headers, or a stream whose first page is
    // damaged). Nothing can decode them, so they are left out, and the user is told: where the
    // first of them is, and the bytes from there to the first link (-1 and 0 when there are none).
    // Bytes that are no page there (a tag some taggers put on any file) are passed over unsaid.
    juce::int64 headlessOffset = -1;
    juce::int64 headlessBytes = 0;

    // Whether the first link's audio starts part way into its stream: its page numbers jump once,
    // forward, right after its header pages, as a stream server's capture of a listener who joined
    // late holds them (the headers, then the live pages as the source numbered them), or a file
    // that lost its first page of audio. libvorbisfile meets that hole as it opens the stream,
    // before any sample, and decodes what follows as it decodes the same pages numbered on. The
    // granule positions have the last word (createReader): where they count the audio after the
    // jump from 0, nothing before it was lost, only the numbers skip.
    bool joinedPartWay() const { return joinedPartWay_; }

    // What the granule positions of the streams read say against the audio they hold, found by
    // createReader. Pages whole and in turn may still carry positions that jump or go back (a
    // stream put together from pieces, a writer's fault): the audio is read as the pages hold it,
    // and the user is told where the positions first disagree. Likewise a last page whose
    // position is not the end of the audio (0, or seconds short): the audio it holds is read.
    int granuleJumps = 0;
    juce::int64 framesBeforeGranuleJump = -1;
    // The first stream whose last page puts its end elsewhere: that end and the frames the stream
    // holds, each counted from the stream's first frame, and where the stream begins in what is
    // read; -1 when every end agrees.
    juce::int64 claimedEndFrames = -1;
    juce::int64 heldEndFrames = -1;
    juce::int64 endLinkStart = -1;

    // One link: its bytes run from offset to the next link's (or the end of what is analysed).
    struct Link
    {
        juce::int64 offset = 0;
        juce::int64 end = 0;
        juce::int64 frames = 0; // measured by createReader
    };

private:
    std::vector<Link> links_; // those alike, at most kMaxLinks, until createReader takes them
    int linkCount_ = 0;
    bool tooMany_ = false;
    bool joinedPartWay_ = false;
    bool opus_ = false;
    bool tooManyStreams_ = false;
};
} // namespace orv
