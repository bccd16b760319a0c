// A host's LV2 event input into the walk the LV2 client reads it with (the same header). The
// input is a flags byte, the buffer size the host names (2 bytes, little-endian) and then the
// port's buffer itself, copied into an allocation of exactly its length, so a read past it stops
// the address sanitizer. The walk is run with the named size (held to the buffer: a host naming
// more than it gives is beyond help) and with the whole buffer. Every event handed out must lie
// whole inside the sequence, the named size and the buffer, each after the one before.
#include "processor/Lv2EventSequence.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kSequenceType = 3;

void walk(const uint8_t* port, size_t bufferBytes)
{
    uint32_t sequenceSize = 0;
    if (port != nullptr && bufferBytes >= 4)
        std::memcpy(&sequenceSize, port, sizeof(sequenceSize));
    const uint8_t* next = port == nullptr ? nullptr : port + 16 + 8;
    unsigned sum = 0;
    orv::Lv2EventSequence::forEachEvent(port, bufferBytes, kSequenceType, [&](int64_t, const void* atom) {
        const auto* at = static_cast<const uint8_t*>(atom);
        uint32_t size = 0;
        std::memcpy(&size, at, sizeof(size));
        const size_t end = (size_t) (at - port) + 8 + size;
        if (at < next || end > bufferBytes || end > 8 + (size_t) sequenceSize)
            std::abort();
        // Every byte of the event's atom is read, as a reader of the body may.
        for (size_t i = 0; i < 8 + (size_t) size; ++i)
            sum += at[i];
        next = at + 16 + size;
    });
    // Keeps the reads.
    volatile unsigned sink = sum;
    (void) sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
    {
        walk(nullptr, 0);
        return 0;
    }
    // Ardour's buffers are aligned to 4 bytes only: the flag puts the port 4 bytes past an 8-byte
    // boundary, at the end of its allocation.
    const size_t offset = (data[0] & 1) != 0 ? 4 : 0;
    const size_t named = (size_t) data[1] | (size_t) data[2] << 8;
    const size_t length = size - 3;
    std::vector<uint8_t> buffer(offset + length);
    if (length > 0)
        std::memcpy(buffer.data() + offset, data + 3, length);
    const uint8_t* port = buffer.data() + offset;
    walk(port, named < length ? named : length);
    walk(port, length);
    return 0;
}
