// Ogg Vorbis streams whose granule positions (the time each page gives the audio it ends) are not
// the count of the frames before: a live stream captured part way keeps its source's, a copy of a
// long stream keeps its own hours, a stream put together from pieces jumps, a writer may leave its
// last page's wrong. Every frame the pages hold is read once, in order, as libvorbisfile decodes the
// file straight through; the positions only decide what the user is told.

#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/OggChain.h"
#include "AnalysisRefusal.h"
#include "OggPages.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
namespace ogggranule
{
using namespace orvtest::oggpages;

constexpr double kOggRate = 44100.0;

// Noise as an Ogg Vorbis stream, encoded by libvorbisenc into pages of about `pageBytes`.
juce::MemoryBlock noiseStream(int frames, unsigned seed, int pageBytes = 1500)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    juce::AudioBuffer<float> audio(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample(c, i, noise(rng));
    return vorbisStream(audio, kOggRate, int(seed), pageBytes);
}

// The stream with page `at` cut in two inside its first packet: the first part ends no packet (its
// granule position -1), the second continues it, as a page of a stream that packs its pages full
// does. The pages after are numbered on.
Pages splitInFirstPacket(Pages pages, size_t at)
{
    const auto* b = static_cast<const unsigned char*>(pages[at].getData());
    const int segments = b[26];
    EXPECT_TRUE(segments > 1 && b[27] == 255);
    juce::MemoryBlock first, second;
    first.append(b, 26);
    const unsigned char one = 1;
    first.append(&one, 1);
    first.append(b + 27, 1);
    first.append(b + 27 + segments, 255);
    second.append(b, 26);
    const auto rest = (unsigned char) (segments - 1);
    second.append(&rest, 1);
    second.append(b + 28, size_t(segments - 1));
    second.append(b + 27 + segments + 255, pages[at].getSize() - size_t(27 + segments + 255));
    static_cast<unsigned char*>(first.getData())[5] &= 0x01; // no end of stream on the first part
    static_cast<unsigned char*>(second.getData())[5] |= 0x01;
    setField(first, 6, ~juce::uint64(0), 8);
    pages[at] = second;
    pages.insert(pages.begin() + long(at), first);
    const ogg_page head = asPage(pages[at]);
    return numbered(pages, at, juce::uint32(ogg_page_pageno(&head)));
}

// The granule positions of pages `from` up to `to` moved by `shift` (those that give none left so),
// in 64 bits that wrap as a writer's counter would.
Pages shifted(Pages pages, size_t from, size_t to, juce::int64 shift)
{
    for (size_t page = from; page < to; ++page)
        if (const ogg_page header = asPage(pages[page]); ogg_page_granulepos(&header) != -1)
            setField(pages[page], 6, juce::uint64(ogg_page_granulepos(&header)) + juce::uint64(shift), 8);
    return pages;
}

juce::int64 granuleOf(const juce::MemoryBlock& page)
{
    const ogg_page header = asPage(page);
    return ogg_page_granulepos(&header);
}

Pages withLastGranule(Pages pages, juce::int64 granule)
{
    setField(pages.back(), 6, juce::uint64(granule), 8);
    return pages;
}

// The end mark taken off the last page and put on an empty page after it, of the same position,
// as a writer that closes its stream with a page of no packet leaves it.
Pages withEmptyEndPage(Pages pages)
{
    juce::MemoryBlock end(pages.back().getData(), 27);
    static_cast<unsigned char*>(pages.back().getData())[5] &= ~0x04;
    setField(pages.back(), 5, static_cast<const unsigned char*>(pages.back().getData())[5], 1);
    static_cast<unsigned char*>(end.getData())[26] = 0; // no segment
    const ogg_page last = asPage(pages.back());
    setField(end, 18, juce::uint32(ogg_page_pageno(&last) + 1), 4);
    pages.push_back(end);
    return pages;
}

Pages withSerial(Pages pages, juce::uint32 serial)
{
    for (juce::MemoryBlock& page : pages)
        setField(page, 14, serial, 4);
    return pages;
}

// Two streams multiplexed into one link: both beginnings, both header pages, then their audio
// pages taken in turn.
Pages multiplexed(const Pages& a, const Pages& b)
{
    const size_t audioA = firstAudioPage(a), audioB = firstAudioPage(b);
    Pages out = slice(a, 0, 1) + slice(b, 0, 1) + slice(a, 1, audioA) + slice(b, 1, audioB);
    for (size_t i = audioA, j = audioB; i < a.size() || j < b.size();)
    {
        if (i < a.size())
            out.push_back(a[i++]);
        if (j < b.size())
            out.push_back(b[j++]);
    }
    return out;
}

juce::File fileOf(const juce::String& name, const Pages& pages)
{
    const juce::MemoryBlock bytes = bytesOf(pages);
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("ogg-granules");
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

// The oracle: libvorbisfile's own decode of the whole file, straight through (a hole, where a
// stream was joined, is passed over as a player passes it).
juce::AudioBuffer<float> libraryDecode(const juce::File& file)
{
    OggVorbis_File vf;
    std::vector<float> left, right;
    if (ov_fopen(file.getFullPathName().toRawUTF8(), &vf) != 0)
    {
        ADD_FAILURE() << "libvorbisfile cannot open " << file.getFileName();
        return {};
    }
    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &link);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        left.insert(left.end(), pcm[0], pcm[0] + got);
        right.insert(right.end(), pcm[1], pcm[1] + got);
    }
    ov_clear(&vf);
    juce::AudioBuffer<float> out(2, int(left.size()));
    out.copyFrom(0, 0, left.data(), int(left.size()));
    out.copyFrom(1, 0, right.data(), int(right.size()));
    return out;
}

// What the analysis reads of the file: the chain's reader, in the analysis' blocks.
juce::AudioBuffer<float> readerDecode(const juce::File& file)
{
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    OggChain chain;
    if (chain.scan(*stream, [] { return false; }) != OggChain::Scan::vorbis)
    {
        ADD_FAILURE() << "no Vorbis chain";
        return {};
    }
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatReader> reader = chain.createReader(std::move(stream), ogg, [] { return false; });
    if (reader == nullptr)
    {
        ADD_FAILURE() << "no reader";
        return {};
    }
    juce::AudioBuffer<float> out(2, int(reader->lengthInSamples));
    for (int at = 0; at < out.getNumSamples(); at += 2048)
        EXPECT_TRUE(reader->read(&out, at, std::min(2048, out.getNumSamples() - at), at, true, true));
    return out;
}

// Frames that differ, those only one of the two holds included.
int framesDiffering(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int bFrom = 0)
{
    const int common = std::min(a.getNumSamples(), b.getNumSamples() - bFrom);
    int differing = std::abs(a.getNumSamples() - (b.getNumSamples() - bFrom));
    for (int i = 0; i < common; ++i)
        differing += a.getSample(0, i) != b.getSample(0, bFrom + i) || a.getSample(1, i) != b.getSample(1, bFrom + i);
    return differing;
}

// Where a decode's first frames stand in another (-1: nowhere).
int foundAt(const juce::AudioBuffer<float>& part, const juce::AudioBuffer<float>& whole)
{
    constexpr int kProbe = 64;
    const float* p = part.getReadPointer(0);
    const float* w = whole.getReadPointer(0);
    const float* at = std::search(w, w + whole.getNumSamples(), p, p + kProbe);
    return at == w + whole.getNumSamples() ? -1 : int(at - w);
}

juce::File wavOf(const juce::String& name, const juce::AudioBuffer<float>& audio)
{
    return oracleWavOf(orvtest::temporaryConfigRoot().getChildFile("ogg-granules").getChildFile(name), audio, kOggRate);
}

// Analyses the file: its notice, or its reason when refused, and the reference it gave.
juce::String analyse(const juce::File& file, LearnCurve& reference, bool& made)
{
    // The time-out bounds a hang only: each file takes a second or two.
    return orvtest::toldOf(file, reference, made, 120000);
}

// The stream every row is cut from, and a second one for the radio dump.
const Pages& source()
{
    static const Pages pages = pagesOf(noiseStream(int(20 * kOggRate), 51));
    return pages;
}
const Pages& secondSource()
{
    static const Pages pages = withSerial(pagesOf(noiseStream(int(5 * kOggRate), 52)), 0x5eca);
    return pages;
}
} // namespace ogggranule
} // namespace

// Every capture and granule shape gives the frames libvorbisfile gives decoding the file straight
// through, frame for frame; a capture's are those of its source from where it was joined; and the
// reference is that of the same frames as a file of their own.
TEST(OggGranules, EveryFrameTheFileHoldsIsReadOnceInOrderWhateverItsGranulePositionsSay)
{
    using namespace ogggranule;
    const Pages& pages = source();
    const size_t first = firstAudioPage(pages), third = pages.size() / 3, mid = pages.size() / 2, n = pages.size();
    ASSERT_GT(third, first + 2);
    const juce::int64 hour = juce::int64(3600 * kOggRate);
    // A page that continues a packet begun on the page before (its header's flag 1).
    size_t split = third;
    while (split < n && static_cast<const unsigned char*>(pages[split].getData())[27] != 255)
        ++split;
    ASSERT_LT(split, n - 10);
    const Pages continued = splitInFirstPacket(pages, split);

    const Pages capture = slice(pages, 0, first) + slice(pages, third, n);
    const juce::String joined = "The file's beginning is missing: its audio starts part way into its stream, as in a "
                                "stream joined part way or a file that lost its first page of audio.";
    const juce::String madeOfIt = " The reference was made from the audio it holds.";
    const juce::String jumped = "The file's pages give times that jump or go back after ";
    const juce::String readAsHeld = " of audio, though the pages themselves follow on whole: its audio was read as the "
                                    "pages hold it.";
    struct Case
    {
        const char* what;
        Pages file;
        bool ofSource;     // its frames are the source's from some point on
        juce::String text; // its notice
    };
    const std::vector<Case> cases = {
        { "a capture joined where a page begins a packet", capture, true, joined + madeOfIt },
        { "a capture joined at a page that continues a packet",
          slice(pages, 0, first) + slice(continued, split + 1, n + 1), true, joined + madeOfIt },
        { "a capture whose granule positions start at 1 h", shifted(capture, first, capture.size(), hour), true,
          joined + madeOfIt },
        { "a capture whose granule positions start at 2 h", shifted(capture, first, capture.size(), 2 * hour), true,
          joined + madeOfIt },
        { "a capture whose page numbers run up to 0xFFFFFFFF",
          numbered(capture, first, juce::uint32(0xffffffffu - (capture.size() - first - 1))), true, joined + madeOfIt },
        { "a radio dump: a stream joined part way, then a second stream", capture + secondSource(), false,
          joined + madeOfIt },
        { "a file that lost its first page of audio", slice(pages, 0, first) + slice(pages, first + 1, n), true,
          joined + madeOfIt },
        { "a whole stream whose granule positions start at 1 h", shifted(pages, first, n, hour), true, "" },
        { "granule positions that jump 10 s forward half way", shifted(pages, mid, n, juce::int64(10 * kOggRate)), true,
          jumped },
        { "granule positions that go 5 s back half way", shifted(pages, mid, n, -juce::int64(5 * kOggRate)), true,
          jumped },
        { "granule positions that skip one packet's frames half way", shifted(pages, mid, n, 1024), true, jumped },
        { "granule positions that count past 2^63 - 1 half way, and wrap",
          shifted(pages, first, n, std::numeric_limits<juce::int64>::max() - 1000 - granuleOf(pages[mid])), true,
          jumped },
        { "a capture whose granule positions go back after it was joined",
          shifted(capture, first + 5, capture.size(), -juce::int64(kOggRate)), true, joined + " " + jumped },
    };
    int before = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = fileOf("granules.ogg", c.file);
        const juce::AudioBuffer<float> straight = libraryDecode(file);
        ASSERT_GT(straight.getNumSamples(), int(2 * kOggRate));
        const juce::AudioBuffer<float> read = readerDecode(file);
        before += framesDiffering(read, straight);
        EXPECT_EQ(framesDiffering(read, straight), 0) << "of " << straight.getNumSamples();
        if (c.ofSource)
        {
            // The oracle itself: the capture's frames are the source's from the join point on.
            const juce::AudioBuffer<float> whole = libraryDecode(fileOf("source.ogg", pages));
            const int join = foundAt(straight, whole);
            ASSERT_GE(join, 0);
            EXPECT_EQ(framesDiffering(straight, whole, join), 0);
        }
        LearnCurve reference, alone;
        bool made = false, aloneMade = false;
        const juce::String text = analyse(file, reference, made);
        ASSERT_TRUE(made) << text;
        EXPECT_TRUE(text.startsWith(c.text)) << text;
        EXPECT_EQ(text.contains(jumped), c.text.contains(jumped)) << text;
        if (c.text.contains(jumped))
        {
            EXPECT_TRUE(text.contains(readAsHeld + madeOfIt)) << text;
        }
        const juce::String aloneText = analyse(wavOf("straight.wav", straight), alone, aloneMade);
        ASSERT_TRUE(aloneMade) << aloneText;
        EXPECT_LE(orvtest::largestDifferenceDb(reference, alone), 0.01);
    }
    // The figure the round's note gives: frames read unlike the library's decode, over the rows.
    std::cout << "frames differing from libvorbisfile's decode, all rows: " << before << std::endl;
}

// A last page whose granule position is not where the audio ends (0, -1, seconds short or long)
// once made a good file refused as holding no audio, or left seconds out without a word: what the
// pages hold is read, as libvorbisfile decodes it, and an end that disagrees is told.
TEST(OggGranules, ALastPageWhoseEndIsNotTheAudiosIsReadAsThePagesHoldIt)
{
    using namespace ogggranule;
    const Pages& pages = source();
    const ogg_page last = asPage(pages.back());
    const juce::int64 end = ogg_page_granulepos(&last);
    const juce::int64 fiveSeconds = juce::int64(5 * kOggRate);
    const juce::String noEnd = "The last page of its stream gives no end for its audio, which runs ";
    const juce::String endAfter = "The last page of its stream gives its audio's end after ";
    struct Case
    {
        const char* what;
        Pages file;
        juce::String text;
    };
    const std::vector<Case> cases = {
        { "a last granule position of 0", withLastGranule(pages, 0), noEnd },
        { "a last granule position of -1", withLastGranule(pages, -1), "" },
        { "a last granule position 5 s short", withLastGranule(pages, end - fiveSeconds),
          endAfter + "15.0 seconds, but the pages hold 20.0 seconds: all of it was read." },
        { "a last granule position 5 s long", withLastGranule(pages, end + fiveSeconds),
          endAfter + "25.0 seconds, but the pages hold 20.0 seconds: all of it was read." },
        // Its packets end no stream: libvorbis trims nothing, and the position moves back at
        // the last page.
        { "a last granule position 2.4 ms short, the end mark on an empty page after it",
          withEmptyEndPage(withLastGranule(pages, end - 106)), endAfter + "19.998 seconds, but the pages hold " },
        // Its distance from the positions before is beyond 64 bits.
        { "a last granule position of -2^63 + 5 after positions that start at 1 h",
          withLastGranule(shifted(pages, firstAudioPage(pages), pages.size(), juce::int64(3600 * kOggRate)),
                          std::numeric_limits<juce::int64>::min() + 5),
          noEnd },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = fileOf("end.ogg", c.file);
        const juce::AudioBuffer<float> straight = libraryDecode(file);
        ASSERT_GT(straight.getNumSamples(), int(19 * kOggRate));
        EXPECT_EQ(framesDiffering(readerDecode(file), straight), 0) << "of " << straight.getNumSamples();
        LearnCurve reference, alone;
        bool made = false, aloneMade = false;
        const juce::String text = analyse(file, reference, made);
        ASSERT_TRUE(made) << text;
        EXPECT_TRUE(text.startsWith(c.text)) << text;
        EXPECT_EQ(text.isEmpty(), c.text.isEmpty()) << text;
        analyse(wavOf("straight.wav", straight), alone, aloneMade);
        ASSERT_TRUE(aloneMade);
        EXPECT_LE(orvtest::largestDifferenceDb(reference, alone), 0.01);
    }
}

// Two streams multiplexed into one link and captured part way each jump once after their headers:
// the capture is read as libvorbisfile reads it (its first Vorbis stream), not refused as damaged.
TEST(OggGranules, AMultiplexedStreamCapturedPartWayIsReadFromWhereItWasJoined)
{
    using namespace ogggranule;
    const Pages& a = source();
    const Pages b = withSerial(pagesOf(noiseStream(int(20 * kOggRate), 53)), 0xb0b);
    const Pages both = multiplexed(a, b);
    const size_t headers = firstAudioPage(a) + firstAudioPage(b);
    // Both streams' pages from a third of the way on (an even count skipped keeps them in turn).
    const size_t skip = ((both.size() - headers) / 3) & ~size_t(1);
    const Pages capture = slice(both, 0, headers) + slice(both, headers + skip, both.size());
    const juce::File file = fileOf("multiplexed.ogg", capture);
    const juce::AudioBuffer<float> straight = libraryDecode(file);
    ASSERT_GT(straight.getNumSamples(), int(10 * kOggRate));
    EXPECT_EQ(framesDiffering(readerDecode(file), straight), 0) << "of " << straight.getNumSamples();
    LearnCurve reference, alone;
    bool made = false, aloneMade = false;
    const juce::String text = analyse(file, reference, made);
    ASSERT_TRUE(made) << text;
    EXPECT_TRUE(text.startsWith("The file's beginning is missing: ")) << text;
    analyse(wavOf("straight.wav", straight), alone, aloneMade);
    ASSERT_TRUE(aloneMade);
    EXPECT_LE(orvtest::largestDifferenceDb(reference, alone), 0.01);
}

// Opus, Speex or FLAC in Ogg is not read: a file of such a stream is refused as such, and one that
// joins such a stream onto Ogg Vorbis is analysed up to it, the user told what was left out.
TEST(OggGranules, AStreamOfAnotherCodecIsSaidNotToBeRead)
{
    using namespace ogggranule;
    // A stream of the codec whose first packet is `head`: its beginning, a second header and audio.
    const auto streamOf = [](std::vector<unsigned char> head) {
        ogg_stream_state os;
        ogg_stream_init(&os, 0x0905);
        juce::MemoryBlock bytes;
        const auto put = [&](std::vector<unsigned char> data, bool bos, bool eos, juce::int64 granule,
                             juce::int64 number) {
            ogg_packet packet{ data.data(), long(data.size()), bos ? 1 : 0, eos ? 1 : 0, granule, number };
            ogg_stream_packetin(&os, &packet);
            ogg_page page;
            while (ogg_stream_flush(&os, &page) != 0)
            {
                bytes.append(page.header, size_t(page.header_len));
                bytes.append(page.body, size_t(page.body_len));
            }
        };
        put(head, true, false, 0, 0);
        put({ 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0 }, false, false, 0, 1);
        for (int i = 0; i < 200; ++i)
            put(std::vector<unsigned char>(60, (unsigned char) i), false, i == 199, 960 * (i + 1), 2 + i);
        ogg_stream_clear(&os);
        return pagesOf(bytes);
    };
    // Opus: 2 channels, 312 frames to skip, 48 kHz.
    const Pages opus =
        streamOf({ 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01, 0x80, 0xbb, 0, 0, 0, 0, 0 });
    const Pages speex = streamOf({ 'S', 'p', 'e', 'e', 'x', ' ', ' ', ' ', '1', '.', '2', 0, 0, 0, 0, 0 });
    const Pages flac = streamOf({ 0x7f, 'F', 'L', 'A', 'C', 1, 0, 0, 1, 'f', 'L', 'a', 'C', 0, 0, 0, 34 });
    const Pages unknown = streamOf({ 'N', 'o', 'n', 'e', 0, 0, 0, 0 });
    const juce::String refused = "The file could not be read as audio: it holds an Opus stream, and of Ogg files only "
                                 "Ogg Vorbis is read.";
    const juce::String joined = "The file joins streams of different kinds: after 5.0 seconds of Ogg Vorbis audio it "
                                "goes on with ";
    const juce::String notRead = " stream, which is not read (of Ogg files only Ogg Vorbis is).";
    const juce::String leftOut = " The reference was made from the audio before the change.";
    struct Case
    {
        const char* what;
        Pages file;
        juce::String text;
    };
    const std::vector<Case> cases = {
        { "an Opus stream alone", opus, refused },
        { "an Opus stream after a Vorbis stream", secondSource() + opus, joined + "an Opus" + notRead + leftOut },
        { "a Speex stream after a Vorbis stream", secondSource() + speex, joined + "a Speex" + notRead + leftOut },
        { "an Ogg FLAC stream after a Vorbis stream", secondSource() + flac, joined + "a FLAC" + notRead + leftOut },
        { "a stream of an unknown kind after two Vorbis streams", secondSource() + source() + unknown,
          "The file joins streams of different kinds: after 25.0 seconds of Ogg Vorbis audio it goes on with a stream "
          "of a kind that is not read."
              + leftOut },
    };
    LearnCurve vorbisAlone;
    bool vorbisMade = false;
    analyse(fileOf("vorbis.ogg", secondSource()), vorbisAlone, vorbisMade);
    ASSERT_TRUE(vorbisMade);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LearnCurve reference;
        bool made = false;
        EXPECT_EQ(analyse(fileOf("other.ogg", c.file), reference, made), c.text);
        EXPECT_EQ(made, c.text != refused);
        if (c.file.size() == secondSource().size() + opus.size())
        {
            EXPECT_TRUE(reference == vorbisAlone);
        }
    }
}

// A tag written before the stream (ID3v2, as some taggers put on any file) is passed over: the
// stream after it is analysed as it is alone, however large the tag.
TEST(OggGranules, ATagBeforeTheStreamIsPassedOver)
{
    using namespace ogggranule;
    LearnCurve alone;
    bool aloneMade = false;
    EXPECT_EQ(analyse(fileOf("untagged.ogg", secondSource()), alone, aloneMade), "");
    ASSERT_TRUE(aloneMade);
    for (const int tagBytes : { 1000, 200 * 1000 })
    {
        SCOPED_TRACE(tagBytes);
        // "ID3", version 2.4, no flags, the size in 7-bit bytes, then the tag's frames (here zeros).
        juce::MemoryBlock tag(size_t(10 + tagBytes), true);
        auto* b = static_cast<unsigned char*>(tag.getData());
        std::memcpy(b, "ID3\x04\x00\x00", 6);
        for (int i = 0; i < 4; ++i)
            b[6 + i] = (unsigned char) ((tagBytes >> (7 * (3 - i))) & 0x7f);
        LearnCurve reference;
        bool made = false;
        EXPECT_EQ(analyse(fileOf("tagged.ogg", Pages{ tag } + secondSource()), reference, made), "");
        ASSERT_TRUE(made);
        EXPECT_TRUE(reference == alone);
    }
}

// Whole pages before the first stream begins are the rest of a stream whose beginning is not in
// the file (a capture that starts part way without the stream's headers, a stream whose first page
// is damaged): nothing can decode them, so they are left out, and the user is told how much of the
// file that is. Bytes that are no page there (a tag, a damaged page alone) are passed over unsaid.
TEST(OggGranules, PagesOfAStreamWhoseBeginningIsMissingAreLeftOutAndTold)
{
    using namespace ogggranule;
    const Pages& pages = source();
    const Pages six = withSerial(pagesOf(noiseStream(int(6 * kOggRate), 54)), 0x6);
    size_t tenSeconds = firstAudioPage(pages);
    while (tenSeconds < pages.size() && granuleOf(pages[tenSeconds]) < juce::int64(10 * kOggRate))
        ++tenSeconds;
    const Pages lastTen = slice(pages, tenSeconds, pages.size());
    Pages damagedFirst = pages;
    static_cast<unsigned char*>(damagedFirst[0].getData())[damagedFirst[0].getSize() - 1] ^= 0x10;
    juce::MemoryBlock tag(1010, true);
    std::memcpy(tag.getData(), "ID3\x04\x00\x00\x00\x00\x07\x68", 10); // 1,000 bytes of frames
    struct Case
    {
        const char* what;
        Pages file;
        juce::int64 leftOut; // the bytes told as left out, 0 for none
    };
    const std::vector<Case> cases = {
        { "the last 10 s of a 20 s stream without its headers, then a 6 s stream", lastTen + six,
          juce::int64(bytesOf(lastTen).getSize()) },
        { "a 20 s stream whose first page's checksum fails, then a 6 s stream", damagedFirst + six,
          juce::int64(bytesOf(pages).getSize() - pages[0].getSize()) },
        { "a tag, then the last 10 s of a stream, then a 6 s stream", Pages{ tag } + lastTen + six,
          juce::int64(bytesOf(lastTen).getSize()) },
        { "a damaged page alone, then a 6 s stream", slice(damagedFirst, 0, 1) + six, 0 },
    };
    // The oracle: libvorbisfile's decode of the 6 s stream as a file of its own.
    const juce::AudioBuffer<float> alone = libraryDecode(fileOf("six.ogg", six));
    ASSERT_GT(alone.getNumSamples(), int(5 * kOggRate));
    LearnCurve aloneReference;
    bool aloneMade = false;
    analyse(wavOf("six.wav", alone), aloneReference, aloneMade);
    ASSERT_TRUE(aloneMade);
    const juce::String after = " The reference was made from the audio after them.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File file = fileOf("headless.ogg", c.file);
        {
            // Pages left out make the file more than its one stream read whole.
            std::unique_ptr<juce::InputStream> stream = file.createInputStream();
            orv::OggChain chain;
            ASSERT_EQ(chain.scan(*stream, [] { return false; }), orv::OggChain::Scan::vorbis);
            EXPECT_EQ(chain.headlessBytes, c.leftOut);
            EXPECT_EQ(chain.isChained(), c.leftOut > 0);
        }
        const juce::AudioBuffer<float> read = readerDecode(file);
        EXPECT_EQ(framesDiffering(read, alone), 0) << "of " << alone.getNumSamples();
        LearnCurve reference;
        bool made = false;
        const juce::String text = analyse(file, reference, made);
        ASSERT_TRUE(made) << text;
        std::cout << c.what << ": " << read.getNumSamples() / kOggRate << " s analysed of " << file.getSize()
                  << " bytes; told: \"" << text << "\"" << std::endl;
        if (c.leftOut > 0)
        {
            EXPECT_TRUE(text.startsWith("Before its first stream the file holds "
                                        + juce::File::descriptionOfSizeInBytes(c.leftOut) + " ("
                                        + juce::String(100.0 * double(c.leftOut) / double(file.getSize()), 1)
                                        + " % of the file) of pages of a stream whose beginning is missing"))
                << text;
            EXPECT_TRUE(text.endsWith(after)) << text;
        }
        else
            EXPECT_EQ(text, "");
        EXPECT_LE(orvtest::largestDifferenceDb(reference, aloneReference), 0.01);
    }
}
