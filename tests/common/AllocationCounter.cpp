#include "common/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> count{ 0 };
// Zero-initialised, so reading it never allocates.
thread_local long threadCount = 0;
} // namespace

long orvtest::allocationCount() { return count.load(); }
long orvtest::threadAllocationCount() { return threadCount; }

void* operator new(std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The engine's aligned blocks use the non-throwing form; a sanitizer's runtime would otherwise
// serve it itself, unseen by the count and unpaired with the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
    return std::malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size) { return operator new(size); }

// GCC cannot see that these pair with the replacements above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }

void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

void operator delete[](void* p) noexcept { std::free(p); }

void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
