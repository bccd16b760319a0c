#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "params/RegularFileInputStream.h"

namespace orv
{
// Reads a zip archive from outside the process without taking any of it on trust. Before a byte
// is unpacked, the end record, the central directory and every entry's local header must agree
// (name, method, checksum and sizes), and no two entries may share bytes; while an entry is
// unpacked, its size and CRC-32 are checked against what the directory promised. Names stay raw
// bytes: the caller decides whether they are acceptable text before building a String from them.
class CheckedZipReader
{
public:
    enum class Status
    {
        ok,
        notAZip, // no end record at all: not an archive (or cut short before its directory)
        damaged, // an archive whose parts contradict each other, or that uses what is not read here
        tooLarge // more entries than the caller takes
    };

    struct Entry
    {
        std::string name; // as stored, unchecked
        bool isFolder = false;
        bool isPlainFileOrFolder = true; // false for links and other special files
        int method = 0;                  // 0 stored, 8 deflated
        std::uint32_t crc = 0;
        std::int64_t compressedSize = 0;
        std::int64_t size = 0;
        std::int64_t headerStart = 0;
        std::int64_t dataStart = 0;
    };

    explicit CheckedZipReader(const juce::File& archive);

    // Reads and cross-checks the directory; an archive with more than maxEntries entries is
    // refused as tooLarge before its directory is read.
    Status open(int maxEntries);

    const std::vector<Entry>& getEntries() const { return entries; }

    // Unpacks one entry into out. False when its bytes are not exactly what the directory
    // promised; out may then hold part of them and must be discarded.
    bool extract(const Entry& entry, juce::OutputStream& out);

    static std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

    // Far beyond any directory of the data folder: a larger one is refused unread.
    static constexpr std::int64_t kMaxDirectoryBytes = 16 * 1024 * 1024;

private:
    Status readDirectory(int maxEntries);

    RegularFileInputStream in; // a named pipe or device is no archive, and is not waited for
    std::vector<Entry> entries;
};
} // namespace orv
