#pragma once

// Asked between sweeps of the long fits: true when the owner wants the thread to end (for
// example while its processor is being destroyed). An empty function never asks.

#include <functional>

namespace orv
{
using ExitCheck = std::function<bool()>;

inline bool exitRequested(const ExitCheck& check) { return check && check(); }
} // namespace orv
