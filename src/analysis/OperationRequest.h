#pragma once

// What the smart operations panel posts with an operation: 37 numbers, all 0.0 unless set.
// Fields 15 to 36 carry nothing but still take part in the cache key, so that a later panel
// that uses them never gets a stale answer.

#include <array>

namespace orv
{
struct OperationRequest
{
    static constexpr int kFields = 37;

    enum Field
    {
        lowestHz = 0,
        highestHz = 1,
        amount = 2,        // fraction: the panel's percent / 100
        matchLoudness = 3, // 1.0 on
        firstBand = 4,     // bands 1..6 are fields 4..9
        centerFilter = 10,
        highPass = 11,
        lowPass = 12,
        pan = 13,
        width = 14
    };

    std::array<double, kFields> fields{};

    double& operator[](int i) { return fields[static_cast<std::size_t>(i)]; }
    double operator[](int i) const { return fields[static_cast<std::size_t>(i)]; }
};

// Entry i tells whether request field i is used by an operation.
struct OperationControlMask
{
    std::array<bool, OperationRequest::kFields> entries{};

    bool operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
};
} // namespace orv
