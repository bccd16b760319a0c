#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv
{
// The events of an LV2 atom sequence as a host hands it to the plug-in's event input, read so
// that nothing outside the sequence is touched whatever its sizes say. The LV2 client walks its
// input with this, and a fuzz target feeds it raw bytes, so both reach the same reading.
//
// A sequence is an atom header (size, type: 4 bytes each), a body header (unit, padding: 4 bytes
// each) and then its events, each an 8-byte time and an atom (header and body), padded to 8
// bytes; the atom's size counts everything after its own header. A host's buffer may be aligned
// to 4 bytes only (Ardour's is), and so its events, whose time needs 8: every header is copied out
// by its bytes, and each event's atom, whose parts need 4, is handed over where it lies.
//
// Malformed sequences read as empty or up to their last whole event: a size too small for the
// body header (0 to 7), an event whose body runs past the sequence, and a sequence running past
// the bytes the host said its buffer holds. A port left unconnected reads as empty.
class Lv2EventSequence
{
public:
    // The bound used when the host named no size for the port's buffer: the sequence's own size
    // is all there is to go by.
    static constexpr size_t kUnknownBufferBytes = SIZE_MAX;

    // Calls callback(frames, atom) for each whole event of the sequence at port (a buffer of at
    // least bufferBytes, or null), in order, when its type is sequenceType. atom points to the
    // event's atom header; its header and its body both lie inside the sequence and the buffer.
    template <typename Callback>
    static void forEachEvent(const void* port, size_t bufferBytes, uint32_t sequenceType, Callback&& callback)
    {
        if (port == nullptr || bufferBytes < kAtomHeaderBytes)
            return;

        const auto* bytes = static_cast<const unsigned char*>(port);
        const uint32_t size = readU32(bytes);
        const uint32_t type = readU32(bytes + 4);
        if (type != sequenceType)
            return;

        // Counted from the buffer's start; a size the host's buffer cannot hold stops at its end.
        const size_t end =
            (size_t) size < bufferBytes - kAtomHeaderBytes ? kAtomHeaderBytes + (size_t) size : bufferBytes;
        size_t at = kAtomHeaderBytes + kSequenceBodyHeaderBytes;

        // `at` may pass `end` only by the last event's padding, and then the loop ends: the
        // distance between them is never taken while it would be negative.
        while (at <= end && end - at >= kEventHeaderBytes)
        {
            int64_t frames = 0;
            std::memcpy(&frames, bytes + at, sizeof(frames));
            const uint32_t bodySize = readU32(bytes + at + kTimeBytes);
            if ((size_t) bodySize > end - at - kEventHeaderBytes)
                return;

            callback(frames, static_cast<const void*>(bytes + at + kTimeBytes));
            at += kEventHeaderBytes + padded((size_t) bodySize);
        }
    }

private:
    static constexpr size_t kAtomHeaderBytes = 8;
    static constexpr size_t kSequenceBodyHeaderBytes = 8;
    static constexpr size_t kTimeBytes = 8;
    static constexpr size_t kEventHeaderBytes = kTimeBytes + kAtomHeaderBytes;

    static uint32_t readU32(const unsigned char* at) noexcept
    {
        uint32_t value = 0;
        std::memcpy(&value, at, sizeof(value));
        return value;
    }

    static size_t padded(size_t size) noexcept { return (size + 7) & ~(size_t) 7; }
};
} // namespace orv
