#include "common/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// GCC names a sanitizer with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORV_SANITIZED 1
#endif
#endif

// clang links its ThreadSanitizer runtime whole into the program, its operator new and delete
// included, so a replacement here would be defined twice: that runtime's allocation hooks count
// instead (every allocation and free, the C allocator's too).
#if defined(ORV_SANITIZED) && defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_COUNT_WITH_HOOKS 1
#endif
#endif
#ifndef ORV_COUNT_WITH_HOOKS
#define ORV_COUNT_WITH_HOOKS 0
#endif

#if defined(ORV_SANITIZED)
#define ORV_COUNT_C_ALLOCATOR 0
#else
#define ORV_COUNT_C_ALLOCATOR 1
#endif

#if ORV_COUNT_WITH_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
std::atomic<long> count{ 0 };
// Zero-initialised in the program's own static TLS, so touching it inside malloc never
// allocates.
thread_local long threadCount = 0;

void counted()
{
    count.fetch_add(1, std::memory_order_relaxed);
    ++threadCount;
}
} // namespace

long orvtest::allocationCount() { return count.load(); }
long orvtest::threadAllocationCount() { return threadCount; }
bool orvtest::countsCAllocator() { return ORV_COUNT_C_ALLOCATOR != 0 || ORV_COUNT_WITH_HOOKS != 0; }

#if ORV_COUNT_WITH_HOOKS
namespace
{
void countAllocation(const volatile void*, std::size_t) { counted(); }
void countFree(const volatile void* p)
{
    if (p != nullptr)
        counted();
}
// Installed while the program starts, before any test starts a thread.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&countAllocation, &countFree);
} // namespace
#else

#if ORV_COUNT_C_ALLOCATOR
// glibc's own entry points: the replacements below count, then hand over to them. A library
// that allocates with malloc (FFTW, the C++ runtime, the framework) is counted like our code.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void __libc_free(void*);
    void* __libc_memalign(std::size_t, std::size_t);

    void* malloc(std::size_t size)
    {
        counted();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t n, std::size_t size)
    {
        counted();
        return __libc_calloc(n, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        counted();
        return __libc_realloc(p, size);
    }

    void free(void* p)
    {
        if (p != nullptr)
            counted();
        __libc_free(p);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        counted();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        counted();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        counted();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
#endif

void* operator new(std::size_t size)
{
#if ! ORV_COUNT_C_ALLOCATOR
    counted();
#endif
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The engine's aligned blocks use the non-throwing form; a sanitizer's runtime would otherwise
// serve it itself, unseen by the count and unpaired with the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
#if ! ORV_COUNT_C_ALLOCATOR
    counted();
#endif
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
#endif
