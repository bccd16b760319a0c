/*
 * Adds a synthetic distortion signal to the block from a band-pass bank, for a high and a low
 * exciter. Each block first settles the band indices and may start a crossfade. Then every band in
 * range runs through its section and a saturating shaper, and the weighted residuals form two
 * sums, one for the current selection and one for the target selection. crossfadeSums merges the
 * two sums, and the result is added to the dry signal. The make-up functions rebuild the same band
 * weighting from linearised band responses. That way the loudness gain follows the selection that
 * was last requested.
 */
#include "dsp/stages/ExciterKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <emmintrin.h>

namespace orv
{
namespace
{
// Where the even-term polynomial below has zero slope; beyond it the term would turn back.
constexpr double kEvenTermLimit = 5.890085499823;
constexpr double kTwoOverPi = 0.6366197723675814;

// Scalar and two-lane overloads, so the templates below can clamp either sample type.
inline double clampSymmetric(double x, double limit) { return std::min(std::max(x, -limit), limit); }
inline S_Sample clampSymmetric(S_Sample x, double limit)
{
    return _mm_min_pd(_mm_max_pd(x.v, _mm_set1_pd(-limit)), _mm_set1_pd(limit));
}

// Clamps before the polynomial, so an input beyond the limit gives the term's peak value and no
// lower one. The result is odd in y, so its square in the high exciter is an even function of the
// band signal.
template <typename T> inline T evenTerm(T y)
{
    const T u = clampSymmetric(y, kEvenTermLimit);
    const T u2 = u * u;
    const T poly = T(1.02603) + u2 * (T(-0.092258) + u2 * (T(0.005265) + u2 * (T(-0.0001399201) + u2 * 1.364427e-06)));
    return 0.5 * u * poly;
}

// A new request is taken only while no crossfade is pending (current == target). A request made
// during a crossfade waits for a later block.
template <typename T> void takeRequest(ExciterStage<T>& stage)
{
    if (stage.currentIndex == stage.targetIndex && stage.requestedIndex != stage.currentIndex)
    {
        stage.targetIndex = stage.requestedIndex;
        stage.targetWeight = stage.requestedWeight;
    }
}

// Needs n >= 1. The callers ensure this by returning early on an empty bank.
int32_t clampIndex(int32_t i, int32_t n) { return std::min(std::max(i, 0), n - 1); }

// Keeps the band indices inside a bank of n bands, then takes a pending request unless a
// crossfade is still running.
template <typename T> void settleIndices(ExciterStage<T>& stage, int32_t n)
{
    stage.currentIndex = clampIndex(stage.currentIndex, n);
    stage.targetIndex = clampIndex(stage.targetIndex, n);
    stage.requestedIndex = clampIndex(stage.requestedIndex, n);
    takeRequest(stage);
}

// How much band k adds when `index` and `weight` select the bands: on the low side the bands up
// to index fully and the next one by weight, on the high side the bands above index fully and
// index itself by weight.
inline double bandWeight(int32_t k, int32_t index, double weight, bool lowSide)
{
    // Example with index 3 and weight 0.4. The low side gives bands 0-3 a weight of 1, band 4 a
    // weight of 0.4, and the rest 0. The high side gives bands 4 and up a weight of 1, band 3 a
    // weight of 0.4, and the rest 0.
    if (lowSide)
        return k <= index ? 1.0 : (k == index + 1 ? weight : 0.0);
    return k > index ? 1.0 : (k == index ? weight : 0.0);
}

// Runs bands first ... last over the block and sums their excitation twice: into a with the
// current selection's weights, into b with the target's (b stays silent without a crossfade).
template <typename T, typename Excite>
void sumExcitedBands(ExciterStage<T>& stage, const SampleBlock<T>& block, int count, int32_t first, int32_t last,
                     bool lowSide, Excite&& excite, SampleBlock<T>& a, SampleBlock<T>& b)
{
    const int32_t current = stage.currentIndex;
    const int32_t target = stage.targetIndex;
    // The current sum uses the requested weight, so a weight change within the same band takes
    // effect at once without a crossfade.
    const double currentWeight = stage.requestedWeight;
    const double targetWeight = stage.targetWeight;
    for (int i = 0; i < count; ++i)
        a[i] = b[i] = T(0.0);
    for (int32_t k = first; k <= last; ++k)
    {
        // A local copy of the band keeps its state in registers while the sums are written.
        auto& band = stage.bank.sections[size_t(k)];
        auto section = band;
        const double gainA = bandWeight(k, current, currentWeight, lowSide);
        // When no crossfade is pending, gainB stays 0 and b stays all zeros.
        const double gainB = current == target ? 0.0 : bandWeight(k, target, targetWeight, lowSide);
        for (int i = 0; i < count; ++i)
        {
            // The section ticks on every frame, even when both gains are zero. This keeps the
            // state of the band continuous for a later selection.
            const T e = excite(section.tick(block[i]));
            if (gainA != 0.0)
                a[i] += gainA * e;
            if (gainB != 0.0)
                b[i] += gainB * e;
        }
        // Only the state is copied back, and the band's coefficients are left as they are.
        band.x1 = section.x1;
        band.x2 = section.x2;
        band.y1 = section.y1;
        band.y2 = section.y2;
    }
}

// Crossfades sum a (current band) into sum b (target band) frame by frame; when the crossfade
// completes the target becomes current and later frames take b.
template <typename T> void crossfadeSums(ExciterStage<T>& stage, SampleBlock<T>& a, const SampleBlock<T>& b, int count)
{
    if (stage.currentIndex == stage.targetIndex)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Example with a length of 4: t takes the values 0, 0.25, 0.5 and 0.75. After the fourth
        // frame the target becomes current. With a length of 0, every frame takes the else branch
        // and gets b at once.
        if (stage.crossfadePosition < stage.crossfadeLength)
        {
            const double t = double(stage.crossfadePosition) / double(stage.crossfadeLength);
            a[i] = b[i] * t + a[i] * (1.0 - t);
            if (++stage.crossfadePosition == stage.crossfadeLength)
                stage.currentIndex = stage.targetIndex;
        }
        else
        {
            a[i] = b[i];
            stage.currentIndex = stage.targetIndex;
        }
    }
}
} // namespace

// Example with bands at 1000 and 1189.2 Hz and f = 1050. ln(1.05)/ln(1.1892) ≈ 0.28, so the low
// side gets weight 0.28 and the high side gets 0.72. A NaN f fails every comparison, so found
// stays -1.
void requestExciterBand(const std::vector<double>& frequencies, double f, bool lowSide, int32_t& index, double& weight)
{
    const int32_t n = int32_t(frequencies.size());
    int32_t found = -1;
    for (int32_t k = 0; k < n; ++k)
        if (frequencies[size_t(k)] <= f)
            found = k;
    if (found < 0)
        return;
    index = found;
    // At the top band there is no neighbour to interpolate toward, so the weight is 0.
    if (found >= n - 1)
    {
        weight = 0.0;
        return;
    }
    const double lo = std::log(frequencies[size_t(found)]);
    const double hi = std::log(frequencies[size_t(found) + 1]);
    const double lf = std::log(f);
    weight = lowSide ? (lf - lo) / (hi - lo) : (hi - lf) / (hi - lo);
}

template <typename T> std::complex<double> exciterBandResponse(const SecondOrderSection<T>& s, std::complex<double> u)
{
    // The coefficient sign convention matches the one used in design: a1 and a2 enter the
    // denominator with a minus sign.
    const std::complex<double> u2 = u * u;
    return (s.b0 + s.b1 * u + s.b2 * u2) / (1.0 - s.a1 * u - s.a2 * u2);
}

template <typename T> void processHighExciter(ExciterStage<T>& stage, SampleBlock<T>& block)
{
    const int32_t n = int32_t(stage.bank.sections.size());
    const int count = block.count;
    if (n == 0 || count <= 0)
        return;
    settleIndices(stage, n);
    const int32_t current = stage.currentIndex;
    const int32_t target = stage.targetIndex;
    // A crossfade starts only when none is running (position == length). Otherwise the old one
    // keeps going.
    if (current != target && stage.crossfadePosition == stage.crossfadeLength)
    {
        stage.crossfadePosition = 0;
        // Bands that join the sum start from rest.
        if (target < current)
            for (int32_t k = target; k < current; ++k)
                stage.bank.sections[size_t(k)].clearState();
    }

    // The weight goes with the square of the drive. An amount of 1 gives a drive of 2.7 and w =
    // 0.27² = 0.0729. An amount of 0.5 gives w ≈ 0.0182.
    const double drive = 2.7 * stage.amount;
    const double w = (0.1 * drive) * (0.1 * drive);
    SampleBlock<T> sumA, sumB;
    // The range starts at the lower of the two indices, so it covers every band that either
    // selection weights on the high side.
    sumExcitedBands(
        stage, block, count, std::min(current, target), n - 1, false,
        [&](T y) {
            const T s = evenTerm(y);
            // Subtracting y leaves only what the clipper adds beyond the clean band signal.
            return T(w * (exciterSoftClip(drive * y + 0.3 * s * s) - y));
        },
        sumA, sumB);
    crossfadeSums(stage, sumA, sumB, count);
    if (stage.hasDcBlocker)
    {
        // Run on a local copy, as the exciter bands above.
        auto blocker = stage.dcBlocker;
        for (int i = 0; i < count; ++i)
            block[i] += blocker.tick(sumA[i]);
        stage.dcBlocker = blocker;
    }
    else
    {
        for (int i = 0; i < count; ++i)
            block[i] += sumA[i];
    }
}

template <typename T> void processLowExciter(ExciterStage<T>& stage, StageFade& fade, SampleBlock<T>& block)
{
    const int32_t n = int32_t(stage.bank.sections.size());
    const int count = block.count;
    if (fade.skipped() || n == 0 || count <= 0)
        return;
    // The pre-exciter signal is kept for the switch-fade blend at the end.
    SampleBlock<T> dry;
    for (int i = 0; i < count; ++i)
        dry[i] = block[i];

    settleIndices(stage, n);
    const int32_t current = stage.currentIndex;
    const int32_t target = stage.targetIndex;
    if (current != target && stage.crossfadePosition == stage.crossfadeLength)
    {
        stage.crossfadePosition = 0;
        // On the low side, raising the index brings in bands above current. Those bands are
        // cleared here before they join the sum.
        if (current < target)
            for (int32_t k = current + 1; k <= target; ++k)
                stage.bank.sections[size_t(k)].clearState();
    }
    // The band just above the higher index is included, because it carries the fractional weight.
    int32_t highest = std::max(current, target);
    if (highest < n - 1)
        ++highest;

    const double drive = 2.8 * stage.amount;
    const double w = (0.1 * drive) * (0.1 * drive);
    SampleBlock<T> sumA, sumB;
    sumExcitedBands(
        stage, block, count, 0, highest, true, [&](T y) { return T(w * (exciterSoftClip(drive * y) - y)); }, sumA,
        sumB);
    crossfadeSums(stage, sumA, sumB, count);
    for (int i = 0; i < count; ++i)
        block[i] += sumA[i];

    // While the fade is resting, the wet result stands as it is.
    if (fade.resting())
        return;
    for (int i = 0; i < count; ++i)
    {
        const double t = fade.gain();
        // The fade gain is read and stepped once per frame, so the blend moves sample by sample.
        block[i] = block[i] * t + dry[i] * (1.0 - t);
        fade.step();
    }
}

namespace
{
template <typename T>
double makeupFromBands(const ExciterStage<T>& stage, const AutoGainPoints& points, const ResponseGrid& grid, double m,
                       bool lowSide)
{
    const int32_t n = int32_t(stage.bank.sections.size());
    const int count = std::min<int>(int(points.count), grid.size());
    std::array<std::complex<double>, 64> h;
    // A zero slope, an empty bank, no points, or more points than h holds (64) all give a neutral
    // gain of 1.
    if (m == 0.0 || n == 0 || count <= 0 || count > int(h.size()))
        return 1.0;
    // This uses the requested selection, not the current one, so the gain already matches a change
    // while the crossfade is still running.
    const int32_t ri = clampIndex(stage.requestedIndex, n);
    const double rw = stage.requestedWeight;
    for (int p = 0; p < count; ++p)
    {
        const std::complex<double> u = grid.points[size_t(p)];
        // The dry path contributes 1. Each weighted band adds its scaled band-pass response in
        // parallel.
        std::complex<double> sum(1.0, 0.0);
        for (int32_t k = 0; k < n; ++k)
        {
            const double g = bandWeight(k, ri, rw, lowSide);
            if (g != 0.0)
                sum += g * m * exciterBandResponse(stage.bank.sections[size_t(k)], u);
        }
        h[size_t(p)] = sum;
    }
    const double level = integrateWeightedPower(points, h.data());
    // A non-finite or non-positive level gives a neutral gain of 1 and not a division by it.
    return (std::isfinite(level) && level > 0.0) ? 1.0 / level : 1.0;
}
} // namespace

template <typename T>
double highExciterMakeupGain(const ExciterStage<T>& stage, const AutoGainPoints& points, const ResponseGrid& grid)
{
    const double drive = 2.7 * stage.amount;
    const double w = (0.1 * drive) * (0.1 * drive);
    // The clipper's slope at 0 is 1, so for small signals the residual is about (drive - 1)·w·y.
    // With amount 1 this gives m = 1.7·0.0729·2/π ≈ 0.079.
    return makeupFromBands(stage, points, grid, (drive - 1.0) * w * kTwoOverPi, false);
}

template <typename T>
double lowExciterMakeupGain(const ExciterStage<T>& stage, const AutoGainPoints& points, const ResponseGrid& grid)
{
    const double drive = 2.8 * stage.amount;
    const double w = (0.1 * drive) * (0.1 * drive);
    // The low exciter has no even term and no 2/π factor. With amount 1 this gives m = 1.8·0.0784
    // ≈ 0.141.
    return makeupFromBands(stage, points, grid, (drive - 1.0) * w, true);
}

// The explicit instantiations for the scalar and two-lane sample types, so the templates can stay
// in this file.
template std::complex<double> exciterBandResponse(const SecondOrderSection<double>&, std::complex<double>);
template std::complex<double> exciterBandResponse(const SecondOrderSection<S_Sample>&, std::complex<double>);
template void processHighExciter(ExciterStage<double>&, SampleBlock<double>&);
template void processHighExciter(ExciterStage<S_Sample>&, SampleBlock<S_Sample>&);
template void processLowExciter(ExciterStage<double>&, StageFade&, SampleBlock<double>&);
template void processLowExciter(ExciterStage<S_Sample>&, StageFade&, SampleBlock<S_Sample>&);
template double highExciterMakeupGain(const ExciterStage<double>&, const AutoGainPoints&, const ResponseGrid&);
template double highExciterMakeupGain(const ExciterStage<S_Sample>&, const AutoGainPoints&, const ResponseGrid&);
template double lowExciterMakeupGain(const ExciterStage<double>&, const AutoGainPoints&, const ResponseGrid&);
template double lowExciterMakeupGain(const ExciterStage<S_Sample>&, const AutoGainPoints&, const ResponseGrid&);
} // namespace orv
