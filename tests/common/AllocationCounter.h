#pragma once

// Counts every allocation and every free a test program makes: the C allocator (malloc, calloc,
// realloc, posix_memalign, aligned_alloc, memalign, free) and the global operator new, which
// goes through it. Linking orv_test_allocation_counter replaces them; reading the count pulls
// them in. Under a sanitizer, whose runtime owns the C allocator, only operator new is counted,
// except under clang's ThreadSanitizer, whose runtime's hooks count every allocation and free.

namespace orvtest
{
long allocationCount();
// The allocations and frees made so far by the calling thread alone, so a test can watch one
// thread (an audio thread) while others (a window) allocate as they please.
long threadAllocationCount();
// Whether the C allocator is counted too (false in sanitizer builds but clang's ThreadSanitizer).
bool countsCAllocator();
} // namespace orvtest
