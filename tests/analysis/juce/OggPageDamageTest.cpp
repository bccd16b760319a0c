// Ogg Vorbis files whose pages are each whole, their checksums good, but not the stream they claim
// to be: a page lost, repeated or swapped. libvorbisfile decodes across such a gap as though the
// audio ran on, without a word; each page's number in its stream tells it.

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstring>
#include <random>

#include "analysis/juce/AudioFileAnalyser.h"
#include "AnalysisRefusal.h"
#include "OggPages.h"
#include "common/TestEnvironment.h"

using namespace orv;

namespace
{
namespace oggpagedamage
{
using namespace orvtest::oggpages;

// Noise as an Ogg Vorbis stream, as the framework's writer (libvorbis) writes it.
juce::MemoryBlock noiseStream(int frames, unsigned seed)
{
    juce::AudioBuffer<float> buffer(2, frames);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, noise(rng));
    juce::MemoryBlock bytes;
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        ogg.createWriterFor(new juce::MemoryOutputStream(bytes, false), 44100.0, 2, 16, {}, 0));
    EXPECT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    writer.reset();
    return bytes;
}

juce::File fileOf(const juce::String& name, const std::vector<juce::MemoryBlock>& pages)
{
    juce::MemoryBlock bytes;
    for (const juce::MemoryBlock& page : pages)
        bytes.append(page.getData(), page.getSize());
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("ogg-page-damage");
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

// Analyses the file: its notice, or its reason when refused, and the reference it gave.
juce::String analyse(const juce::File& file, LearnCurve& reference, bool& made)
{
    // The time-out bounds a hang only: each file takes well under a second.
    return orvtest::toldOf(file, reference, made, 60000);
}
} // namespace oggpagedamage
} // namespace

// A page lost, repeated or swapped ends what the file holds of its stream where its number is out
// of turn: the audio before it is analysed, as that part alone would be, and the user is told, as
// for a page whose checksum fails. When that leaves nothing (the first page of audio lost or
// damaged), the file is refused as damaged, not as one that holds no audio.
TEST(OggPageDamage, APageLostRepeatedOrSwappedIsToldAndOnlyTheAudioBeforeItAnalysed)
{
    using namespace oggpagedamage;
    const std::vector<juce::MemoryBlock> pages = pagesOf(noiseStream(3 * 44100, 41));
    const size_t first = firstAudioPage(pages), mid = pages.size() / 2, n = pages.size();
    ASSERT_GE(mid, first + 2);
    ASSERT_LT(mid + 2, n);
    // Two streams of one serial, as a tool that writes the same serial every time joins them:
    // each numbers its pages from 0, the second's numbering is its own.
    const std::vector<juce::MemoryBlock> second = pagesOf(noiseStream(2 * 44100, 42));
    const size_t secondMid = firstAudioPage(second) + 1;
    ASSERT_LT(secondMid + 1, second.size());
    for (const juce::MemoryBlock* bytes : { &pages[0], &second[0] })
        ASSERT_EQ(static_cast<const unsigned char*>(bytes->getData())[18], 0);
    std::vector<juce::MemoryBlock> secondOfOneSerial = second;
    for (juce::MemoryBlock& page : secondOfOneSerial)
    {
        page.copyFrom(static_cast<const char*>(pages[0].getData()) + 14, 14, 4);
        ogg_page header = asPage(page);
        ogg_page_checksum_set(&header);
    }

    const juce::String told = "The file is damaged after ";
    const juce::String rest = " of audio: what follows is not whole, or not the stream it continues. The reference was "
                              "made from the audio before the damage.";
    const juce::String beforeFirst = "The file holds no audio to analyze: it is damaged before its first sample.";
    const auto flipped = [&](size_t page, size_t byte) {
        std::vector<juce::MemoryBlock> copy = pages;
        static_cast<unsigned char*>(copy[page].getData())[byte] ^= 0x10;
        return copy;
    };
    struct Case
    {
        const char* what;
        std::vector<juce::MemoryBlock> file;
        std::vector<juce::MemoryBlock> before; // the pages before the damage: none for a refusal
        juce::String text;
    };
    const std::vector<Case> cases = {
        { "the middle page lost", slice(pages, 0, mid) + slice(pages, mid + 1, n), slice(pages, 0, mid),
          told + "991 ms" + rest },
        { "the middle page repeated", slice(pages, 0, mid + 1) + slice(pages, mid, n), slice(pages, 0, mid + 1),
          told + "1.5 seconds" + rest },
        { "the middle pages swapped",
          slice(pages, 0, mid) + slice(pages, mid + 1, mid + 2) + slice(pages, mid, mid + 1) + slice(pages, mid + 2, n),
          slice(pages, 0, mid), told + "991 ms" + rest },
        { "the last page lost before the end mark", slice(pages, 0, n - 2) + slice(pages, n - 1, n),
          slice(pages, 0, n - 2), told + "2.0 seconds" + rest },
        { "a page of the second stream of one serial lost",
          pages + slice(secondOfOneSerial, 0, secondMid) + slice(secondOfOneSerial, secondMid + 1, second.size()),
          pages + slice(secondOfOneSerial, 0, secondMid), told + "3.5 seconds" + rest },
        { "the first page of audio repeated", slice(pages, 0, first + 1) + slice(pages, first, n),
          slice(pages, 0, first + 1), told + "480 ms" + rest },
        { "a page of the stream after its end mark", pages + numbered(slice(pages, mid, mid + 1), 0, juce::uint32(n)),
          pages, told + "3.0 seconds" + rest },
        { "the first page of audio damaged in its header", flipped(first, 6), {}, beforeFirst },
        { "the first page of audio damaged in its audio", flipped(first, pages[first].getSize() / 2), {}, beforeFirst },
        { "the first page of audio damaged in its last byte",
          flipped(first, pages[first].getSize() - 1),
          {},
          beforeFirst },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LearnCurve reference;
        bool made = false;
        const juce::String text = analyse(fileOf("damaged.ogg", c.file), reference, made);
        EXPECT_EQ(text.upToFirstOccurrenceOf(" The reference rests on only ", false, false), c.text);
        EXPECT_EQ(made, ! c.before.empty());
        if (c.before.empty() || ! made)
            continue;
        // The pages before the damage alone (a file cut short there) give the same reference.
        LearnCurve alone;
        bool aloneMade = false;
        const juce::String aloneText = analyse(fileOf("before.ogg", c.before), alone, aloneMade);
        ASSERT_TRUE(aloneMade) << aloneText;
        EXPECT_FALSE(aloneText.contains("damaged")) << aloneText;
        EXPECT_TRUE(reference == alone);
    }

    // The whole file, and the two streams joined whole, are no damage.
    for (const auto& whole : { pages, pages + secondOfOneSerial })
    {
        LearnCurve reference;
        bool made = false;
        EXPECT_EQ(analyse(fileOf("whole.ogg", whole), reference, made), "");
        EXPECT_TRUE(made);
    }
}

// A stream server hands a listener who joins late the stream's header pages, then the live pages
// as the source numbered them: one jump in the numbers right after the headers, the audio after it
// whole. A file that lost its first page of audio has the same shape. The audio after the jump is
// analysed as the same pages numbered on from the headers are, and the user is told the beginning
// is missing. A jump after the audio has begun, or a second one, stays damage; and the numbers are
// counted as libogg counts them, which sees a hole where they wrap from 0xFFFFFFFF to 0.
TEST(OggPageDamage, AStreamJoinedPartWayIsAnalysedFromWhereItWasJoinedAndTold)
{
    using namespace oggpagedamage;
    const std::vector<juce::MemoryBlock> pages = pagesOf(noiseStream(20 * 44100, 43));
    const size_t first = firstAudioPage(pages), third = pages.size() / 3, n = pages.size();
    ASSERT_GT(third, first + 2);
    const juce::String joined = "The file's beginning is missing: its audio starts part way into its stream, as in a "
                                "stream joined part way or a file that lost its first page of audio.";
    const juce::String made = " The reference was made from the audio it holds.";
    const juce::String damaged = " of audio: what follows is not whole, or not the stream it continues. The "
                                 "reference was made from the audio before the damage.";
    const auto capture = slice(pages, 0, first) + slice(pages, third, n);
    const auto captureRunningOn = numbered(capture, first, juce::uint32(first));
    const auto lostFirst = slice(pages, 0, first) + slice(pages, first + 1, n);
    const auto lostFirstRunningOn = numbered(lostFirst, first, juce::uint32(first));
    // A capture whose source numbered its pages up to the last number and on from 0.
    const auto captureWrapping = numbered(capture, first, 0xffffffffu - 3);
    const auto wrappingBeforeIt = slice(numbered(capture, first, juce::uint32(first)), 0, first + 4);
    // The whole stream numbered to wrap in its middle.
    const size_t mid = n / 2;
    const auto wholeWrapping = numbered(pages, 0, juce::uint32(0xffffffffu - (mid - 1)));
    const auto twoJumps = numbered(capture, first + 2, juce::uint32(third + 10));
    // A second stream captured part way after a whole one: the jump is in a later link, where
    // no capture begins, so it is damage.
    const std::vector<juce::MemoryBlock> second = pagesOf(noiseStream(6 * 44100, 44));
    const size_t secondFirst = firstAudioPage(second);
    const auto secondJoined = pages + slice(second, 0, secondFirst) + slice(second, second.size() / 3, second.size());
    struct Case
    {
        const char* what;
        std::vector<juce::MemoryBlock> file;
        std::vector<juce::MemoryBlock> oracle; // analysed alone, it gives the same reference
        juce::String text;                     // up to the notice of too little audio, if any
    };
    const std::vector<Case> cases = {
        { "the headers, then the pages from a third on", capture, captureRunningOn, joined + made },
        { "the first page of audio lost", lostFirst, lostFirstRunningOn, joined + made },
        { "a capture whose numbers wrap after four pages", captureWrapping, wrappingBeforeIt,
          joined + " The file is damaged after " },
        { "the whole stream's numbers wrapping in its middle", wholeWrapping, slice(pages, 0, mid),
          "The file is damaged after " },
        { "a capture with a second jump after its audio began", twoJumps,
          numbered(slice(capture, 0, first + 2), first, juce::uint32(first)), joined + " The file is damaged after " },
        { "a whole stream, then a second one joined part way", secondJoined, pages,
          "The file is damaged after 20.0 seconds" },
        // The numbers jump, but the granule positions count the audio after the jump from 0:
        // nothing is missing.
        { "a whole stream whose numbers jump after its headers", numbered(pages, first, juce::uint32(first + 100)),
          pages, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LearnCurve reference;
        bool madeOne = false;
        const juce::String text = analyse(fileOf("joined.ogg", c.file), reference, madeOne);
        ASSERT_TRUE(madeOne) << text;
        EXPECT_TRUE(text.startsWith(c.text)) << text;
        EXPECT_EQ(text.contains("beginning"), c.text.contains("beginning")) << text;
        EXPECT_EQ(text.contains("The file is damaged after "), c.text.contains("damaged")) << text;
        if (c.text.contains("damaged"))
        {
            EXPECT_TRUE(text.contains(damaged)) << text;
        }
        LearnCurve alone;
        bool aloneMade = false;
        const juce::String aloneText = analyse(fileOf("oracle.ogg", c.oracle), alone, aloneMade);
        ASSERT_TRUE(aloneMade) << aloneText;
        EXPECT_FALSE(aloneText.contains("beginning") || aloneText.contains("damaged")) << aloneText;
        EXPECT_TRUE(reference == alone);
    }
}
