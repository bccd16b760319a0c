#pragma once

// Counts every allocation a test program makes through the global operator new. Linking
// orv_test_allocation_counter replaces the global operators; reading the count pulls them in.

namespace orvtest
{
long allocationCount();
} // namespace orvtest
