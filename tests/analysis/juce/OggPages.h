#pragma once

// An Ogg stream taken apart into its pages and put together again, for tests that build damaged,
// joined or renumbered streams out of a whole one.

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

#include <cstring>
#include <vector>

namespace orvtest::oggpages
{
using Pages = std::vector<juce::MemoryBlock>;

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
