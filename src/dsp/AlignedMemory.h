#pragma once

// Zeroed, aligned blocks for the engine's buffers. The raw allocation pointer is kept in the
// pointer-sized slot just before the aligned block, so a block is released from its aligned
// address alone. A failed allocation gives nullptr; callers keep their old buffer then. Blocks
// come from the non-throwing operator new, so every allocation of the engine goes through one
// place (and through a test program's replacement of it).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace orv
{
inline void* alignedAllocZeroed(std::size_t bytes, std::size_t alignment)
{
    if (bytes == 0)
        bytes = alignment;
    const std::size_t total = bytes + alignment + sizeof(void*);
    void* raw = ::operator new(total, std::nothrow);
    if (raw == nullptr)
        return nullptr;
    std::memset(raw, 0, total);
    auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (start + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    void* block = reinterpret_cast<void*>(aligned);
    std::memcpy(reinterpret_cast<char*>(block) - sizeof(void*), &raw, sizeof(void*));
    return block;
}

inline void alignedFree(void* block)
{
    if (block == nullptr)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, reinterpret_cast<char*>(block) - sizeof(void*), sizeof(void*));
    ::operator delete(raw);
}

template <typename T> T* alignedArray(std::size_t count, std::size_t alignment = 16)
{
    return static_cast<T*>(alignedAllocZeroed(count * sizeof(T), alignment));
}

inline std::size_t roundUpTo(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace orv
