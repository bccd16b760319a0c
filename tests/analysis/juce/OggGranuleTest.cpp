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

// Noise as an Ogg Vorbis stream, encoded by libvorbisenc into pages of about `pageBytes` (small
// pages leave packets that run on from one page to the next, as a stream server's often do).
juce::MemoryBlock noiseStream(int frames, unsigned seed, int pageBytes = 1500)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, 2, long(kOggRate), 0.3f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(seed));
    juce::MemoryBlock bytes;
    ogg_page page;
    const auto append = [&bytes, &page] {
        bytes.append(page.header, size_t(page.header_len));
        bytes.append(page.body, size_t(page.body_len));
    };
    ogg_packet header, comments, books;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &books);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &books);
    while (ogg_stream_flush(&os, &page) != 0)
        append();
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int done = 0;;)
    {
        const int n = std::min(1024, frames - done);
        if (n > 0)
        {
            float** in = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    in[c][i] = noise(rng);
        }
        vorbis_analysis_wrote(&vd, std::max(n, 0));
        done += std::max(n, 0);
        bool ended = false;
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0)
            {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout_fill(&os, &page, pageBytes) != 0)
                    append();
                ended = ended || packet.e_o_s != 0;
            }
        }
        if (n <= 0 || ended)
            break;
    }
    while (ogg_stream_flush(&os, &page) != 0)
        append();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return bytes;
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

// The granule positions of pages `from` up to `to` moved by `shift` (those that give none left so).
Pages shifted(Pages pages, size_t from, size_t to, juce::int64 shift)
{
    for (size_t page = from; page < to; ++page)
        if (const ogg_page header = asPage(pages[page]); ogg_page_granulepos(&header) != -1)
            setField(pages[page], 6, juce::uint64(ogg_page_granulepos(&header) + shift), 8);
    return pages;
}

Pages withLastGranule(Pages pages, juce::int64 granule)
{
    setField(pages.back(), 6, juce::uint64(granule), 8);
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
    juce::MemoryBlock bytes;
    for (const juce::MemoryBlock& page : pages)
        bytes.append(page.getData(), page.getSize());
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
    const juce::File file = orvtest::temporaryConfigRoot().getChildFile("ogg-granules").getChildFile(name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), kOggRate, 2, 32, {}, 0));
    EXPECT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

// Analyses the file: its notice, or its reason when refused, and the reference it gave.
juce::String analyse(const juce::File& file, LearnCurve& reference, bool& made)
{
    // The time-out bounds a hang only: each file takes a second or two.
    return orvtest::toldOf(file, reference, made, 120000);
}

double largestDifferenceDb(const LearnCurve& a, const LearnCurve& b)
{
    double largest = 0.0;
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        for (const auto value :
             { &LearnCurvePoint::value, &LearnCurvePoint::value1, &LearnCurvePoint::value2, &LearnCurvePoint::value3 })
            largest = std::max(largest, std::abs(a[k].*value - b[k].*value));
    return largest;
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
        EXPECT_LE(largestDifferenceDb(reference, alone), 0.01);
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
        EXPECT_LE(largestDifferenceDb(reference, alone), 0.01);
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
    EXPECT_LE(largestDifferenceDb(reference, alone), 0.01);
}

// Opus in Ogg is not read, and the user is told so rather than that the file is no audio.
TEST(OggGranules, AnOpusStreamIsSaidNotToBeRead)
{
    using namespace ogggranule;
    ogg_stream_state os;
    ogg_stream_init(&os, 0x0905);
    juce::MemoryBlock bytes;
    const auto put = [&](std::vector<unsigned char> data, bool bos, bool eos, juce::int64 granule, juce::int64 number) {
        ogg_packet packet{ data.data(), long(data.size()), bos ? 1 : 0, eos ? 1 : 0, granule, number };
        ogg_stream_packetin(&os, &packet);
        ogg_page page;
        while (ogg_stream_flush(&os, &page) != 0)
        {
            bytes.append(page.header, size_t(page.header_len));
            bytes.append(page.body, size_t(page.body_len));
        }
    };
    // The identification header (2 channels, 312 frames to skip, 48 kHz) and the comment header.
    put({ 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01, 0x80, 0xbb, 0, 0, 0, 0, 0 }, true, false, 0, 0);
    put({ 'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0 }, false, false, 0, 1);
    for (int i = 0; i < 200; ++i)
        put(std::vector<unsigned char>(60, (unsigned char) i), false, i == 199, 960 * (i + 1), 2 + i);
    ogg_stream_clear(&os);
    const juce::String opus = "The file could not be read as audio: it holds an Opus stream, and of Ogg files only Ogg "
                              "Vorbis is read.";
    for (const bool afterVorbis : { false, true })
    {
        SCOPED_TRACE(afterVorbis ? "after a Vorbis stream" : "alone");
        Pages file = pagesOf(bytes);
        if (afterVorbis)
            file = secondSource() + file;
        LearnCurve reference;
        bool made = false;
        EXPECT_EQ(analyse(fileOf("opus.ogg", file), reference, made), opus);
        EXPECT_FALSE(made);
    }
}
