/*
 * Runs kBands second-order bands as a parallel bank: a boost adds (g - 1) times its band's output,
 * and a cut divides by 1 plus (1/g - 1) times its inverse section's output, solved sample by
 * sample. Settings and filter memory are kept apart: reset and assignSettings handle coefficients
 * and gains, while resetState and carryStateFrom handle memory only. Boost methods run before cut
 * methods, or processBoostsAndCuts does both. activeBands is rebuilt on every call from gain and
 * isActive, and responseAt gives the matching frequency response.
 */
#include "dsp/stages/BandUnit.h"

#include <cmath>
#include <cstring>

#include "dsp/filters/CutLoop.h"
#include "dsp/filters/FilterResponse.h"
#include "dsp/filters/ParallelBoosts.h"

namespace orv
{
namespace
{
bool isZero(double v) { return v == 0.0; }
bool isZero(S_Sample v) { return v == S_Sample(0.0); }

// Compares bit patterns rather than values, so +0 and -0 differ and a NaN matches an identical
// NaN. The idle check below relies on exactly that.
template <typename T> bool sameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
} // namespace

template <typename T> void BandUnitOf<T>::reset()
{
    // Returns every band to its defaults: off, gain 1, fresh sections, and a legacy saturation
    // redesigned at its default rate. rate itself is left as it was, while analogRate goes back to
    // 44100.
    for (int b = 0; b < kBands; ++b)
    {
        bandOn[b] = 0;
        gainSection[b] = BandSectionOf<T>{};
        inverseSection[b] = SecondOrderSection<T>{};
        inverseAnalog[b] = AnalogSection{};
        activeSection[b] = SecondOrderSection<T>{};
        gain[b] = 1.0;
        legacySat[b] = LegacySatFilterSetOf<T>{};
        legacySat[b].design();
        highBand[b] = 0;
        legacyBand[b] = LegacyBandSetting{};
    }
    legacyMask = 0;
    analogRate = 44100.0;
}

template <typename T> void BandUnitOf<T>::resetState()
{
    // Clears only filter memory; coefficients, gains and band switches stay as they are.
    for (int b = 0; b < kBands; ++b)
    {
        gainSection[b].section.clearState();
        inverseSection[b].clearState();
        activeSection[b].clearState();
        legacySat[b].resetState();
    }
}

template <typename T> void BandUnitOf<T>::assignSettings(const BandUnitOf& source)
{
    // Copies each setting of source band by band. Filter memory is carried separately by
    // carryStateFrom.
    for (int b = 0; b < kBands; ++b)
    {
        bandOn[b] = source.bandOn[b];
        highBand[b] = source.highBand[b];
        gainSection[b].section.setCoefficients(source.gainSection[b].section);
        gainSection[b].analog = source.gainSection[b].analog;
        inverseSection[b].setCoefficients(source.inverseSection[b]);
        inverseAnalog[b] = source.inverseAnalog[b];
        activeSection[b].setCoefficients(source.activeSection[b]);
        gain[b] = source.gain[b];
        q[b] = source.q[b];
        legacyBand[b] = source.legacyBand[b];
        legacySat[b].assignSettings(source.legacySat[b]);
    }
    legacyMask = source.legacyMask;
    analogRate = source.analogRate;
    rate = source.rate;
}

template <typename T> void BandUnitOf<T>::carryStateFrom(const BandUnitOf& source)
{
    auto copyState = [](auto& to, const auto& from) {
        to.x1 = from.x1;
        to.x2 = from.x2;
        to.y1 = from.y1;
        to.y2 = from.y2;
    };
    // The legacy saturation's filters and smoothers keep one past input and output each, so only
    // those are copied, plus the hysteresis state.
    auto copyFirst = [](auto& to, const auto& from) {
        to.x1 = from.x1;
        to.y1 = from.y1;
    };
    for (int b = 0; b < kBands; ++b)
    {
        copyState(gainSection[b].section, source.gainSection[b].section);
        copyState(inverseSection[b], source.inverseSection[b]);
        copyState(activeSection[b], source.activeSection[b]);
        auto& to = legacySat[b];
        const auto& from = source.legacySat[b];
        copyFirst(to.shapeFilter1, from.shapeFilter1);
        copyFirst(to.shapeFilter2, from.shapeFilter2);
        copyFirst(to.shapeFilter3, from.shapeFilter3);
        copyFirst(to.cornerHighpass, from.cornerHighpass);
        copyFirst(to.driveSmoother, from.driveSmoother);
        copyFirst(to.biasSmoother, from.biasSmoother);
        to.hysteresisInput = from.hysteresisInput;
        to.hysteresisMemory = from.hysteresisMemory;
    }
}

template <typename T> void BandUnitOf<T>::setRate(double newRate)
{
    rate = newRate;
    // Only the legacy saturation filters are redesigned at the new rate here; the band sections
    // keep their coefficients.
    for (int b = 0; b < kBands; ++b)
    {
        legacySat[b].rate = newRate;
        legacySat[b].design();
    }
    analogRate = newRate;
}

template <typename T> typename BandUnitOf<T>::ActiveBands BandUnitOf<T>::activeBands()
{
    ActiveBands bands;
    for (int b = 0; b < kBands; ++b)
    {
        if (! isActive(b))
            continue;
        // A gain of 2 gives a boost factor of 1, and a gain of 0.5 gives a cut factor of 1/0.5 - 1
        // = 1. A gain of exactly 1 marks the band for idle ticking, and a NaN gain takes none of
        // the branches.
        const double g = gain[b];
        if (g > 1.0)
        {
            bands.boosts[bands.boostCount] = &activeSection[b];
            bands.boostFactors[bands.boostCount] = g - 1.0;
            ++bands.boostCount;
        }
        else if (g < 1.0)
        {
            bands.cuts[bands.cutCount] = &activeSection[b];
            bands.cutFactors[bands.cutCount] = 1.0 / g - 1.0;
            ++bands.cutCount;
        }
        else if (g == 1.0)
        {
            bands.anyUnity = true;
        }
    }
    // den adds each cut's factor times its section's b0 to its starting value. That sum is the
    // share of the current output fed straight back through the cut sections, which the cut loops
    // divide by.
    for (int c = 0; c < bands.cutCount; ++c)
        bands.den += bands.cutFactors[c] * bands.cuts[c]->b0;
    return bands;
}

template <typename T> void BandUnitOf<T>::processBoosts(SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide)
{
    const int n = x.count;
    wide.count = n;
    for (int i = 0; i < n; ++i)
        wide.frames[i] = T{};
    SampleBlock<T> t;
    for (int b = 0; b < kBands; ++b)
    {
        // The widening signal comes from the unit's input, ahead of the boosts.
        if (isActive(b) && ((widenMask >> b) & 1u))
        {
            for (int i = 0; i < n; ++i)
                t.frames[i] = x.frames[i];
            gainSection[b].section.run(t.frames, n);
            for (int i = 0; i < n; ++i)
                wide.frames[i] += gain[b] * t.frames[i];
        }
    }
    // The boosts then act on x in place; the widening signal has already been taken from the
    // unboosted input.
    ActiveBands bands = activeBands();
    runBoostBands(bands.boostCount, bands.boosts, bands.boostFactors, x);
}

template <typename T>
void BandUnitOf<T>::processBoostsLegacy(SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide)
{
    const int n = x.count;
    wide.count = n;
    SampleBlock<T> acc;
    SampleBlock<T> s;
    SampleBlock<T> w;
    for (int i = 0; i < n; ++i)
    {
        wide.frames[i] = T{};
        acc.frames[i] = x.frames[i];
    }
    for (int b = 0; b < kBands; ++b)
    {
        if (! isActive(b))
            continue;
        const double g = gain[b];
        // Each band filters the original input, not the running sum, so the bands act in parallel.
        for (int i = 0; i < n; ++i)
            s.frames[i] = x.frames[i];
        gainSection[b].section.run(s.frames, n);
        const bool saturated = ((legacyMask >> b) & 1u) != 0;
        // Saturation applies only to bands set in legacyMask whose legacy setting is mode 0.
        if (saturated && legacyBand[b].mode == 0)
            legacySat[b].saturate(s.frames, w.frames, n);
        else
            for (int i = 0; i < n; ++i)
                w.frames[i] = s.frames[i];
        // A boost adds (g - 1) times the band, saturated or not. A saturated cut subtracts only
        // what the saturator added, k(w - s), and leaves the cut itself to processCutsLegacy.
        if (g > 1.0)
        {
            for (int i = 0; i < n; ++i)
                acc.frames[i] += (g - 1.0) * w.frames[i];
        }
        else if (g < 1.0 && saturated)
        {
            const double k = 1.0 / g - 1.0;
            for (int i = 0; i < n; ++i)
                acc.frames[i] -= k * (w.frames[i] - s.frames[i]);
        }
        // Here the widening signal takes each active band after saturation.
        if ((widenMask >> b) & 1u)
            for (int i = 0; i < n; ++i)
                wide.frames[i] += g * w.frames[i];
    }
    for (int i = 0; i < n; ++i)
        x.frames[i] = acc.frames[i];
}

template <typename T> void BandUnitOf<T>::runIdleBands(int count)
{
    for (int b = 0; b < kBands; ++b)
    {
        // Only active bands at exactly unity gain are ticked here; boosts and cuts advance inside
        // their own loops.
        if (! isActive(b) || gain[b] != 1.0)
            continue;
        auto& s = activeSection[b];
        // A band switched on at 0 dB would tick zeros forever. Once its state has come to rest
        // (zero, or a value deep in the subnormals that rounding holds in place: one tick on
        // zeros leaves every bit as it was), further ticks cannot change it either, so the rest
        // of the chunk is skipped and the band resumes from exactly that state. Only a state
        // with zero inputs behind it and equal outputs can be at rest, which is cheap to see.
        for (int i = 0; i < count; ++i)
        {
            if (isZero(s.x1) && isZero(s.x2) && sameBits(s.y1, s.y2))
            {
                // A copy taken before the tick shows whether the tick changed anything.
                const SecondOrderSection<T> before = s;
                s.tick(T{});
                if (sameBits(before.x1, s.x1) && sameBits(before.x2, s.x2) && sameBits(before.y1, s.y1)
                    && sameBits(before.y2, s.y2))
                    break;
                // The state moved, so it is not yet at rest and ticking continues.
                continue;
            }
            s.tick(T{});
        }
    }
}

template <typename T> void BandUnitOf<T>::processCuts(SampleBlock<T>& x)
{
    ActiveBands bands = activeBands();
    if (bands.cutCount > 0)
    {
        // Multiplying by 1/den rounds as dividing by den only when den is a power of two.
        int exponent = 0;
        // frexp returns 0.5 exactly for powers of two. den = 2 gives 0.5 with exponent 2, so the
        // loop multiplies by 0.5, while den = 3 gives 0.75, so the loop divides by 3.
        if (std::frexp(bands.den, &exponent) == 0.5)
        {
            const T scale(1.0 / bands.den);
            runCutLoop(
                bands.cutCount, bands.cuts, bands.cutFactors, [scale](T v) { return v * scale; }, x);
        }
        else
        {
            const T divisor(bands.den);
            runCutLoop(
                bands.cutCount, bands.cuts, bands.cutFactors, [divisor](T v) { return v / divisor; }, x);
        }
    }
    // Unity-gain bands are ticked with zero input over as many frames as the block holds.
    if (bands.anyUnity)
        runIdleBands(x.count);
}

template <typename T> void BandUnitOf<T>::collectWide(const SampleBlock<T>& x, uint64_t widenMask, SampleBlock<T>& wide)
{
    SecondOrderSection<T>* sections[kBands];
    double gains[kBands];
    int count = 0;
    // Gathers the gain sections and gains of the active, widened bands, then sums their outputs on
    // x into wide; x itself is only read.
    for (int b = 0; b < kBands; ++b)
    {
        if (! isActive(b) || ((widenMask >> b) & 1u) == 0)
            continue;
        sections[count] = &gainSection[b].section;
        gains[count++] = gain[b];
    }
    wide.count = x.count;
    sumSections(count, sections, gains, x.frames, wide.frames, x.count);
}

template <typename T> void BandUnitOf<T>::processBoostsAndCuts(SampleBlock<T>& x, BoostCutExtra<T> between)
{
    ActiveBands bands = activeBands();
    // Multiplying by 1/den rounds as dividing by den only when den is a power of two.
    int exponent = 0;
    // With no cuts, the multiply form is chosen whatever den is.
    if (bands.cutCount == 0 || std::frexp(bands.den, &exponent) == 0.5)
    {
        const T scale(1.0 / bands.den);
        runBoostsThenCuts(
            bands.boostCount, bands.boosts, bands.boostFactors, bands.cutCount, bands.cuts, bands.cutFactors,
            [scale](T v) { return v * scale; }, between, x);
    }
    else
    {
        const T divisor(bands.den);
        runBoostsThenCuts(
            bands.boostCount, bands.boosts, bands.boostFactors, bands.cutCount, bands.cuts, bands.cutFactors,
            [divisor](T v) { return v / divisor; }, between, x);
    }
    if (bands.anyUnity)
        runIdleBands(x.count);
}

template <typename T> void BandUnitOf<T>::processCutsLegacy(SampleBlock<T>& x)
{
    double k[kBands] = {};
    // den starts at 1, the input's own share of the output.
    double den = 1.0;
    for (int b = 0; b < kBands; ++b)
    {
        if (isActive(b) && gain[b] < 1.0)
        {
            k[b] = 1.0 / gain[b] - 1.0;
            den += k[b] * inverseSection[b].b0;
        }
    }
    T p[kBands] = {};
    for (int i = 0; i < x.count; ++i)
    {
        T sum{};
        for (int b = 0; b < kBands; ++b)
        {
            if (! isActive(b))
                continue;
            const auto& s = inverseSection[b];
            // p[b] is the section's output without its b0 term, which is everything known before
            // this sample's output y.
            p[b] = s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
            if (k[b] != 0.0)
                sum += k[b] * p[b];
        }
        // Solving y = x - Σ k(b0·y + p) for y gives y = (x - Σ k·p) / (1 + Σ k·b0), and that
        // denominator is den. With one cut at g = 0.5 (k = 1) and b0 = 0.5, den is 1.5.
        const T y = (x.frames[i] - sum) / T(den);
        // Every active band's inverse section tracks the output, cut or not.
        for (int b = 0; b < kBands; ++b)
        {
            if (! isActive(b))
                continue;
            auto& s = inverseSection[b];
            s.x2 = s.x1;
            s.x1 = y;
            s.y2 = s.y1;
            // Adds back the b0·y term that p left out, giving the section's full output.
            s.y1 = s.b0 * y + p[b];
        }
        x.frames[i] = y;
    }
}

template <typename T>
std::complex<double> BandUnitOf<T>::responseAt(std::complex<double> u, double omega, bool analog) const
{
    std::complex<double> boosts(1.0, 0.0);
    std::complex<double> cuts(1.0, 0.0);
    for (int b = 0; b < kBands; ++b)
    {
        // Bands count here through bandOn. The digital form skips bands marked highBand, while the
        // analog form includes them.
        if (! bandOn[b] || (! analog && highBand[b]))
            continue;
        const double g = gain[b];
        if (g > 1.0)
        {
            const auto h =
                analog ? gainSection[b].analog.responseAt(omega) : biquadResponseAt(gainSection[b].section, u);
            boosts += (g - 1.0) * h;
        }
        else if (g < 1.0)
        {
            const auto h = analog ? inverseAnalog[b].responseAt(omega) : biquadResponseAt(inverseSection[b], u);
            cuts += (1.0 / g - 1.0) * h;
        }
    }
    // Boosts sum in parallel on top of 1 and cuts divide by their own parallel sum, as in the
    // processing: (1 + Σ(g - 1)H) / (1 + Σ(1/g - 1)H_inverse).
    return boosts / cuts;
}

template struct BandUnitOf<double>;
template struct BandUnitOf<S_Sample>;
} // namespace orv
