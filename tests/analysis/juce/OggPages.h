#pragma once

// An Ogg stream taken apart into its pages and put together again, for tests that build damaged,
// joined or renumbered streams out of a whole one.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvtest::oggpages
{
using Pages = std::vector<juce::MemoryBlock>;

// The audio as an Ogg Vorbis stream of the given serial, encoded by libvorbisenc at `quality`
// into pages of about `pageBytes` (small pages leave packets that run on from one page to the
// next, as a stream server's often do). Its channels go in as they are: in Vorbis's order.
inline juce::MemoryBlock vorbisStream(const juce::AudioBuffer<float>& audio, double rate, int serial,
                                      int pageBytes = 1500, float quality = 0.3f)
{
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, long(rate), quality) != 0)
        return {};
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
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
    for (int done = 0;;)
    {
        const int n = std::min(1024, frames - done);
        if (n > 0)
        {
            float** in = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                std::memcpy(in[c], audio.getReadPointer(c, done), sizeof(float) * size_t(n));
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

// The stream's pages, each as its bytes.
inline Pages pagesOf(const juce::MemoryBlock& bytes)
{
    Pages pages;
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    for (size_t at = 0; at + 27 <= bytes.getSize() && std::memcmp(b + at, "OggS", 4) == 0;)
    {
        size_t size = 27 + b[at + 26];
        for (size_t i = 0; i < b[at + 26]; ++i)
            size += b[at + 27 + i];
        pages.emplace_back(b + at, size);
        at += size;
    }
    return pages;
}

inline ogg_page asPage(const juce::MemoryBlock& bytes)
{
    auto* b = static_cast<unsigned char*>(const_cast<void*>(bytes.getData()));
    const long header = 27 + b[26];
    return { b, header, b + header, long(bytes.getSize()) - header };
}

// The first page after the headers: the first whose granule position is past 0.
inline size_t firstAudioPage(const Pages& pages)
{
    for (size_t page = 0; page < pages.size(); ++page)
        if (const ogg_page header = asPage(pages[page]); ogg_page_granulepos(&header) != 0)
            return page;
    return pages.size();
}

// Pages `from` up to `to` (not included).
inline Pages slice(const Pages& pages, size_t from, size_t to)
{
    return { pages.begin() + long(from), pages.begin() + long(to) };
}

// The audio as a WAV file of floats, in place of the file: a decode by the codec's own library,
// analysed as a file of its own.
inline juce::File oracleWavOf(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), rate, unsigned(audio.getNumChannels()), 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

// The pages as the bytes of one file.
inline juce::MemoryBlock bytesOf(const Pages& pages)
{
    juce::MemoryBlock bytes;
    for (const juce::MemoryBlock& page : pages)
        bytes.append(page.getData(), page.getSize());
    return bytes;
}

inline Pages operator+(Pages a, const Pages& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes `value` little-endian into `bytes` bytes of the page's header at `at`, and sets the
// page's checksum anew.
inline void setField(juce::MemoryBlock& page, int at, juce::uint64 value, int bytes)
{
    auto* b = static_cast<unsigned char*>(page.getData());
    for (int i = 0; i < bytes; ++i)
        b[at + i] = (unsigned char) (value >> (8 * i));
    ogg_page header = asPage(page);
    ogg_page_checksum_set(&header);
}

// The pages from `from` on numbered on from `number` in their stream, their checksums set anew.
inline Pages numbered(Pages pages, size_t from, juce::uint32 number)
{
    for (size_t page = from; page < pages.size(); ++page, ++number)
        setField(pages[page], 18, number, 4);
    return pages;
}
} // namespace orvtest::oggpages
