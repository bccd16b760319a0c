#pragma once

#include <cstdint>

namespace orv
{
// Smallest transform size 2^a·3^b·5^c ≥ t with a ≥ 5 (its power of two at least 32); for t below
// 32, and when no such size lies below it, the power of two strictly above t. t = 0 counts as 1.
uint32_t FftSize(uint32_t t);
} // namespace orv
