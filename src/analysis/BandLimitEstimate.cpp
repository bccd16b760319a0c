/*
 * Fits the two-corner model by a coordinate pattern search. Each sweep tries one step up and one
 * down on each level, corner and slope of the current model, then moves to whichever candidate
 * lowers the squared error most. It stops when no step helps or after 1000 sweeps.
 */
#include "analysis/BandLimitEstimate.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// One octave spans this much on the log10 axis; it turns octave distances into log10 distances.
const double kLog2 = 0.30102999566398120; // log10 2
// A corner step of about 0.156 octave in log10 units.
const double kCornerStep = 0.046875;
// A level step in dB.
const double kLevelStep = 0.25;
const int kMaxSweeps = 1000;
} // namespace

constexpr double BandLimitModel::kSlopes[4];

double BandLimitModel::levelAt(double x) const
{
    // Below the low corner the level falls by the slope per octave: one octave under xl with sl =
    // 1 gives ll − 12 dB.
    if (x < xl)
        return ll + ((x - xl) / kLog2) * kSlopes[sl];
    if (x > xh)
        return lh - ((x - xh) / kLog2) * kSlopes[sh];
    // Between the corners the level is interpolated linearly in log frequency.
    return ll + (lh - ll) * (x - xl) / (xh - xl);
}

double BandLimitModel::error(const std::vector<FrequencyLevel>& points) const
{
    double sum = 0.0;
    for (const FrequencyLevel& p : points)
    {
        const double d = levelAt(std::log10(p.frequency)) - p.level;
        sum += d * d;
    }
    return sum;
}

void estimateBandLimits(const std::vector<FrequencyLevel>& input, double& lowHz, int& lowSlope, double& highHz,
                        int& highSlope, bool widen)
{
    std::vector<FrequencyLevel> points(input);
    // Only the quiet tail goes (a rate-limited top end); a quiet point inside the band stays.
    while (! points.empty() && points.back().level <= -60.0)
        points.pop_back();
    // A point at a frequency of zero or below has no place on a log axis.
    points.erase(
        std::remove_if(points.begin(), points.end(), [](const FrequencyLevel& p) { return ! (p.frequency > 0.0); }),
        points.end());
    if (points.empty())
    {
        lowHz = 10.0;
        lowSlope = 0;
        highHz = 60000.0;
        highSlope = 0;
        return;
    }

    double mean = 0.0;
    for (const FrequencyLevel& p : points)
        mean += p.level;
    mean /= double(points.size());

    BandLimitModel model;
    // The search starts flat at the mean level, with corners at 20 Hz and 20 kHz and 12 dB per
    // octave skirts.
    model.xl = 1.3010299956639813; // log10 20
    model.xh = 4.301029995663981;  // log10 20000
    model.ll = model.lh = mean;
    model.sl = model.sh = 1;
    double currentError = model.error(points);

    for (int sweep = 0; sweep < kMaxSweeps; ++sweep)
    {
        BandLimitModel best = model;
        double bestError = currentError;
        // Only strict improvements are kept, so on a tie the candidate tried first wins; the order
        // of the calls below sets that.
        auto consider = [&](const BandLimitModel& candidate) {
            const double e = candidate.error(points);
            if (e < bestError)
            {
                bestError = e;
                best = candidate;
            }
        };
        auto level = [&](double BandLimitModel::*field) {
            for (double step : { kLevelStep, -kLevelStep })
            {
                BandLimitModel m = model;
                m.*field += step;
                consider(m);
            }
        };
        auto corner = [&](double BandLimitModel::*field, double lo, double hi) {
            for (double step : { kCornerStep, -kCornerStep })
            {
                const double value = model.*field;
                // A step is skipped only when the corner already sits at its bound; otherwise the
                // clamp stops a step that would overshoot.
                if ((step > 0.0 && value >= hi) || (step < 0.0 && value <= lo))
                    continue;
                BandLimitModel m = model;
                m.*field = std::clamp(value + step, lo, hi);
                consider(m);
            }
        };
        auto slope = [&](int BandLimitModel::*field) {
            for (int step : { 1, -1 })
            {
                const int value = model.*field + step;
                // Slope indices stay within kSlopes, 0 to 3.
                if (value < 0 || value > 3)
                    continue;
                BandLimitModel m = model;
                m.*field = value;
                consider(m);
            }
        };
        level(&BandLimitModel::ll);
        corner(&BandLimitModel::xl, BandLimitModel::kLowMin, BandLimitModel::kLowMax);
        slope(&BandLimitModel::sl);
        level(&BandLimitModel::lh);
        corner(&BandLimitModel::xh, BandLimitModel::kHighMin, BandLimitModel::kHighMax);
        slope(&BandLimitModel::sh);
        // Each accepted move strictly lowers the error; the loop ends when a sweep finds no lower
        // error.
        if (! (bestError < currentError))
            break;
        model = best;
        currentError = bestError;
    }

    if (widen)
    {
        // 3 dB of the slope is 3 / slope octaves: at 12 dB per octave that is a quarter octave, so
        // the low corner moves down by 0.075 in log10, about ×0.84 in Hz.
        model.xl -= 3.0 * kLog2 / BandLimitModel::kSlopes[model.sl];
        model.xh += 3.0 * kLog2 / BandLimitModel::kSlopes[model.sh];
    }
    lowHz = std::pow(10.0, model.xl);
    lowSlope = model.sl;
    highHz = std::pow(10.0, model.xh);
    highSlope = model.sh;
}
} // namespace orv
