/*
 * Reads a ZIP archive's central directory, refusing anything it cannot account for, then unpacks
 * single entries with their sizes and checksums verified. open finds the end record, walks each
 * directory entry, cross-checks it against its local header and rejects entries whose bytes
 * overlap. entries holds a list only after Status::ok. extract relies on the dataStart,
 * compressedSize, size and crc of such an entry, and reads from the same input stream open used.
 */
#include "ui/frame/settings/CheckedZipReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orv
{
namespace
{
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr int kLocalHeaderBytes = 30;
constexpr int kDirectoryEntryBytes = 46;
constexpr int kEndBytes = 22;
constexpr int kMaxCommentBytes = 0xffff;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;

// Fields are little-endian: the bytes 0x34, 0x12 read as 0x1234.
std::uint16_t read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Built on the first call and reused; as a function-local static it is built exactly once, even
// across threads.
const std::array<std::uint32_t, 256>& crcTable()
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Fails when the position cannot be reached or fewer than size bytes arrive, so a truncated
// archive shows as a short read.
bool readExactly(juce::InputStream& in, std::int64_t position, void* target, int size)
{
    return in.setPosition(position) && in.read(target, size) == size;
}
} // namespace

// crc is the running value from an earlier call, 0 to start, so data can be fed in pieces:
// crc32(crc32(0, a), b) equals the checksum of a followed by b.
std::uint32_t CheckedZipReader::crc32(std::uint32_t crc, const void* data, std::size_t size)
{
    const auto& table = crcTable();
    const auto* p = static_cast<const std::uint8_t*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

CheckedZipReader::CheckedZipReader(const juce::File& archive) : in(archive) {}

// Clears entries first and again on any failure, so no partial list survives a failed open; a
// stream that did not open reports notAZip.
CheckedZipReader::Status CheckedZipReader::open(int maxEntries)
{
    entries.clear();
    const auto status = in.openedOk() ? readDirectory(maxEntries) : Status::notAZip;
    if (status != Status::ok)
        entries.clear();
    return status;
}

CheckedZipReader::Status CheckedZipReader::readDirectory(int maxEntries)
{
    const std::int64_t fileSize = in.getTotalLength();
    if (fileSize < kEndBytes)
        return Status::notAZip;

    // The end record sits at the very end, followed only by its comment.
    const int tailSize = int(std::min<std::int64_t>(fileSize, kEndBytes + kMaxCommentBytes));
    // Reads at most the record plus the longest comment: all 100 bytes of a 100-byte file, the
    // last 65557 bytes of a large one.
    std::vector<std::uint8_t> tail(std::size_t(tailSize), 0);
    if (! readExactly(in, fileSize - tailSize, tail.data(), tailSize))
        return Status::damaged;
    int end = -1;
    bool signatureSeen = false;
    // A signature too near the end for a whole record still tells of an archive cut short.
    for (int i = tailSize - 4; i >= 0; --i)
    {
        if (read32(&tail[std::size_t(i)]) != kEndSignature)
            continue;
        signatureSeen = true;
        // A record counts only when it fits and its comment ends exactly at the file's end. In a
        // 100-byte file with no comment, only a signature at i = 78 qualifies. The backward scan
        // meets the last candidate first.
        if (i + kEndBytes <= tailSize && i + kEndBytes + read16(&tail[std::size_t(i) + 20]) == tailSize)
        {
            end = i;
            break;
        }
    }
    if (end < 0)
        return signatureSeen ? Status::damaged : Status::notAZip;

    const std::uint8_t* e = &tail[std::size_t(end)];
    // The record's position in the whole file; the directory must end exactly here.
    const std::int64_t endStart = fileSize - tailSize + end;
    const int entriesHere = read16(e + 8), entryCount = read16(e + 10);
    const std::int64_t directorySize = read32(e + 12), directoryStart = read32(e + 16);
    // One disk only, and no 64-bit extension (the data folder never comes near its limits).
    if (read16(e + 4) != 0 || read16(e + 6) != 0 || entriesHere != entryCount || entryCount == 0xffff
        || directorySize == 0xffffffff || directoryStart == 0xffffffff)
        return Status::damaged;
    // Checked before the directory buffer is allocated, and reported apart from damage.
    if (entryCount > maxEntries)
        return Status::tooLarge;
    if (directorySize > kMaxDirectoryBytes)
        return Status::damaged;
    if (directoryStart + directorySize != endStart)
        return Status::damaged;

    std::vector<std::uint8_t> directory(std::size_t(directorySize) + 1, 0);
    if (directorySize > 0 && ! readExactly(in, directoryStart, directory.data(), int(directorySize)))
        return Status::damaged;

    std::size_t pos = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        // This check and the one after it keep every read through d inside the buffer: first the
        // fixed 46 bytes, then those bytes with the name, extra field and comment.
        if (std::int64_t(pos) + kDirectoryEntryBytes > directorySize)
            return Status::damaged;
        const std::uint8_t* d = &directory[pos];
        if (read32(d) != kDirectorySignature)
            return Status::damaged;
        const std::uint16_t madeBy = read16(d + 4);
        const std::uint16_t flags = read16(d + 8);
        const int nameBytes = read16(d + 28), extraBytes = read16(d + 30), commentBytes = read16(d + 32);
        const std::int64_t entryBytes = kDirectoryEntryBytes + nameBytes + extraBytes + commentBytes;
        if (std::int64_t(pos) + entryBytes > directorySize)
            return Status::damaged;

        Entry entry;
        entry.method = read16(d + 10);
        entry.crc = read32(d + 16);
        entry.compressedSize = read32(d + 20);
        entry.size = read32(d + 24);
        entry.headerStart = read32(d + 42);
        entry.name.assign(reinterpret_cast<const char*>(d + kDirectoryEntryBytes), std::size_t(nameBytes));
        // A folder is recognised only by a trailing slash in its name.
        entry.isFolder = ! entry.name.empty() && entry.name.back() == '/';
        // The file type sits in the upper half of the attributes when a Unix-like system wrote
        // them; only plain files and folders are unpacked.
        const std::uint32_t type = (read32(d + 38) >> 16) & 0xf000u;
        // Attributes written by any other system count as plain, so only entries from Unix-like
        // systems can be filtered out.
        entry.isPlainFileOrFolder = (madeBy >> 8) != 3 || type == 0 || type == 0x8000u || type == 0x4000u;
        // Encrypted entries are refused as damaged, not skipped.
        if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 || read16(d + 34) != 0)
            return Status::damaged;
        // Only stored (0) and deflated (8) data can be unpacked by extract.
        if (entry.method != 0 && entry.method != 8)
            return Status::damaged;
        // All-ones values mark the 64-bit extension, which is not read.
        if (entry.compressedSize == 0xffffffff || entry.size == 0xffffffff || entry.headerStart == 0xffffffff)
            return Status::damaged;
        if (entry.method == 0 && entry.compressedSize != entry.size)
            return Status::damaged;

        // The local header must describe the same entry; the data follows it.
        std::uint8_t local[kLocalHeaderBytes];
        // Both the local header and the entry's data must end before the directory starts.
        if (entry.headerStart + kLocalHeaderBytes > directoryStart
            || ! readExactly(in, entry.headerStart, local, kLocalHeaderBytes) || read32(local) != kLocalHeaderSignature)
            return Status::damaged;
        const std::uint16_t localFlags = read16(local + 6);
        if (read16(local + 8) != entry.method || read16(local + 26) != nameBytes
            || (localFlags & kFlagDataDescriptor) != (flags & kFlagDataDescriptor))
            return Status::damaged;
        const std::uint32_t localCrc = read32(local + 14);
        const std::int64_t localCompressed = read32(local + 18), localSize = read32(local + 22);
        // With a data descriptor the local header may leave the three values zero.
        const bool deferred = (localFlags & kFlagDataDescriptor) != 0;
        const auto agrees = [deferred](std::int64_t localValue, std::int64_t value) {
            return localValue == value || (deferred && localValue == 0);
        };
        if (! agrees(localCrc, entry.crc) || ! agrees(localCompressed, entry.compressedSize)
            || ! agrees(localSize, entry.size))
            return Status::damaged;
        std::string localName(std::size_t(nameBytes), '\0');
        if (nameBytes > 0
            && (! readExactly(in, entry.headerStart + kLocalHeaderBytes, localName.data(), nameBytes)
                || localName != entry.name))
            return Status::damaged;
        // The local extra field's length may differ from the directory's, so it is taken from the
        // local header.
        entry.dataStart = entry.headerStart + kLocalHeaderBytes + nameBytes + read16(local + 28);
        if (entry.dataStart + entry.compressedSize > directoryStart)
            return Status::damaged;

        entries.push_back(std::move(entry));
        pos += std::size_t(entryBytes);
    }
    // The declared directory size must be used up exactly; trailing bytes count as damage.
    if (std::int64_t(pos) != directorySize)
        return Status::damaged;

    // No two entries may claim the same bytes.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    spans.reserve(entries.size());
    for (const auto& entry : entries)
        spans.emplace_back(entry.headerStart, entry.dataStart + entry.compressedSize);
    // Sorted by start, each span must begin at or after the previous one's end: [0,100) followed
    // by [90,200) fails because 90 < 100.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return Status::damaged;
    return Status::ok;
}

// Writes one entry's data to out, inflating it when deflated, and is true only when exactly size
// bytes came out with the directory's checksum. On failure, out may already hold part of the data.
bool CheckedZipReader::extract(const Entry& entry, juce::OutputStream& out)
{
    // Confines reads to this entry's compressed bytes; the reader keeps ownership of in.
    juce::SubregionStream stored(&in, entry.dataStart, entry.compressedSize, false);
    std::unique_ptr<juce::GZIPDecompressorInputStream> inflater;
    if (entry.method == 8)
        inflater = std::make_unique<juce::GZIPDecompressorInputStream>(
            &stored, false, juce::GZIPDecompressorInputStream::deflateFormat, entry.size);
    juce::InputStream& source = inflater != nullptr ? static_cast<juce::InputStream&>(*inflater) : stored;

    std::uint32_t crc = 0;
    std::int64_t done = 0;
    char buffer[16384];
    for (;;)
    {
        // Asks for one byte more than promised, so an entry that holds more is caught.
        const int wanted = int(std::min<std::int64_t>(std::int64_t(sizeof(buffer)), entry.size - done + 1));
        const int n = source.read(buffer, wanted);
        if (n <= 0)
            break;
        // For size 10 the first request asks for 11 bytes: if 11 arrive, done is 11 > 10 and
        // extraction fails; if 10 arrive, the next request asks for 1 and must get nothing.
        done += n;
        if (done > entry.size)
            return false;
        crc = crc32(crc, buffer, std::size_t(n));
        if (! out.write(buffer, std::size_t(n)))
            return false;
    }
    // A short entry fails on the count, and altered bytes fail on the checksum.
    return done == entry.size && crc == entry.crc;
}
} // namespace orv
