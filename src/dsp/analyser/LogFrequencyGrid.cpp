/*
 * Fills the grid's evenly spaced logarithms, their frequencies and band edges.
 */
#include "dsp/analyser/LogFrequencyGrid.h"

#include <cmath>

namespace orv
{
void LogFrequencyGrid::build(int count)
{
    frequencies.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
    logs.assign(frequencies.size(), 0.0);
    lowEdges.assign(frequencies.size(), 0.0);
    highEdges.assign(frequencies.size(), 0.0);
    // A single point gets step 0, so its band edges collapse onto its frequency; a negative count
    // leaves every vector empty.
    step = count > 1 ? kLogSpan / (count - 1) : 0.0;
    for (int k = 0; k < count; ++k)
    {
        logs[k] = kFirstLog + k * step;
        frequencies[k] = std::exp(logs[k]);
        lowEdges[k] = std::exp(logs[k] - step / 2.0);
        highEdges[k] = std::exp(logs[k] + step / 2.0);
    }
}
} // namespace orv
