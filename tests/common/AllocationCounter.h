#pragma once

// Counts every allocation a test program makes through the global operator new. Linking
// orv_test_allocation_counter replaces the global operators; reading the count pulls them in.

namespace orvtest
{
long allocationCount();
// The allocations made so far by the calling thread alone, so a test can watch one thread (an
// audio thread) while others (a window) allocate as they please.
long threadAllocationCount();
} // namespace orvtest
