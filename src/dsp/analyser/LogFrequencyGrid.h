#pragma once

// Log-spaced frequencies from 9.290681 Hz to 45.25 kHz, the range every curve of the product
// shares.

#include <vector>

namespace orv
{
struct LogFrequencyGrid
{
    static constexpr double kFirstLog = 2.229011854767727;
    static constexpr double kLogSpan = 8.49105303661972;

    std::vector<double> frequencies;
    std::vector<double> logs;
    // Each point's band edges, half a step below and above it in the logarithm: the analyser
    // integrates over them every frame, so they are computed once here.
    std::vector<double> lowEdges;
    std::vector<double> highEdges;
    double step = 0.0;

    void build(int count);
    int size() const { return static_cast<int>(frequencies.size()); }
};
} // namespace orv
