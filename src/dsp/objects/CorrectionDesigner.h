#pragma once

// The design workspace of an engine object and the two FIR design cores that run on it. The
// grid holds M + 1 frequencies from DC to half the rate (N = 2M); responses handed to the cores
// are sampled on that grid. Both cores lock the workspace for their whole run, so two refreshes
// of one object design one after the other.

#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/filters/ResponseGrid.h"

namespace orv
{
class CorrectionDesigner
{
public:
    struct MinimumPhaseResult
    {
        std::vector<double> coefficients; // M values
        uint32_t taps = 0;
    };

    struct PhaseDifferenceResult
    {
        std::vector<double> coefficients; // N values, centred on index M
        uint32_t start = 0;
        uint32_t length = 0;
    };

    // Sets the workspace for a transform of size `fftSize` (made even) at `rate`. Allocates and
    // plans: call it off the audio thread.
    void prepare(uint32_t fftSize, double rate);

    uint32_t halfSize() const { return half_; }
    uint32_t fftSize() const { return 2 * half_; }
    const ResponseGrid& grid() const { return grid_; }

    // Minimum-phase FIR whose magnitude is |B|/|A| on the grid (A the response to remove, B the
    // response to reach), cut after the first zero crossing past its last significant sample.
    MinimumPhaseResult designMinimumPhaseFir(const Response& a, const Response& b);
    // The same into a result whose storage is reused: no allocation once it has held M values.
    void designMinimumPhaseFir(const Response& a, const Response& b, MinimumPhaseResult& result);
    // Linear-phase-centred FIR with unit magnitude and phase arg B − arg A, Hann-windowed and
    // trimmed symmetrically about index M.
    PhaseDifferenceResult designPhaseDifferenceFir(const Response& a, const Response& b);
    // The same into a reused result: no allocation once it has held N values.
    void designPhaseDifferenceFir(const Response& a, const Response& b, PhaseDifferenceResult& result);

private:
    std::recursive_mutex mutex_;
    uint32_t half_ = 0;
    ResponseGrid grid_;
    RealFft<double> fft_;
    std::vector<double> input_, output_, work_;
};
} // namespace orv
