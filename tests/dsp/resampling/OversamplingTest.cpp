/*
 * Checks the oversampling building blocks. First, the lowpass kernels from makeLowpassKernel are
 * held to pass-band, corner and stop-band figures. Then the PolyphaseSet and HalfbandPair built
 * from those kernels are checked for their phase and tap shapes. Each set's up stage writes factor
 * samples per input sample and its down stage reduces them back, so roundTrip pairs the two in
 * blocks of 32 and the delay of an impulse is read as the set's latency. The sets must also pass a
 * constant at unit gain and treat each lane of a stereo sample as a separate mono signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/SignalTestSupport.h"
#include "dsp/resampling/HalfbandPair.h"
#include "dsp/resampling/LowpassKernel.h"
#include "dsp/resampling/PolyphaseSet.h"

using namespace orv;

using signaltest::magnitudeDbAt;

namespace
{
// One kernel to check: its tap count and the divisor that, halved, gives how many times the base
// rate it runs at.
struct KernelCase
{
    uint32_t taps;
    double divisor;
};
} // namespace

// Frequencies below are fractions of the base rate; the kernel runs at base × divisor / 2.
TEST(Oversampling, PolyphaseKernelsMeetPassAndStopBand)
{
    // 689 taps with divisor 8 run at 4× the base rate, and 1377 taps with divisor 16 at 8×; both
    // must meet the same figures.
    for (const KernelCase c : { KernelCase{ 689, 8 }, KernelCase{ 1377, 16 } })
    {
        const std::vector<double> h = makeLowpassKernel(c.taps, c.divisor);
        // Dividing a base-rate fraction by this factor gives a fraction of the kernel's own rate:
        // the base Nyquist, 0.5, becomes 0.125 at 4×.
        const double factor = c.divisor / 2.0;
        // At the base Nyquist the kernel must sit at half amplitude, -6.0206 dB.
        EXPECT_NEAR(magnitudeDbAt(h, 0.5 / factor), -6.0206, 0.01) << c.taps;
        for (double f = 0.0; f <= 0.45; f += 0.015)
            EXPECT_NEAR(magnitudeDbAt(h, f / factor), 0.0, 1e-7) << c.taps << " at " << f;
        // The stop band runs up to factor / 2, the kernel's own Nyquist as a base-rate fraction
        // (2.0 at 4×), and must lie below -190 dB throughout.
        for (double f = 0.55; f < factor / 2.0; f += 0.0371)
            EXPECT_LT(magnitudeDbAt(h, f / factor), -190.0) << c.taps << " at " << f;
    }
}

TEST(Oversampling, ShortKernelsMeetTheirCornerFigures)
{
    struct Case
    {
        uint32_t taps;
        double divisor, at09, at09Tolerance;
    };
    // Short kernels give up a flat top: 93 and 47 taps lose about 2.1 dB at 0.45 of the base rate,
    // and 33 taps about 3 dB.
    const Case cases[] = { { 93, 8, -2.1, 0.1 }, { 47, 4, -2.1, 0.1 }, { 33, 4, -3.0, 0.1 } };
    for (const Case& c : cases)
    {
        const std::vector<double> h = makeLowpassKernel(c.taps, c.divisor);
        const double factor = c.divisor / 2.0;
        EXPECT_NEAR(magnitudeDbAt(h, 0.45 / factor), c.at09, c.at09Tolerance) << c.taps;
        // The 33-tap kernel is held only to its 0.45 figure and to DC, not to the -6.02 dB
        // midpoint.
        if (c.taps != 33)
        {
            EXPECT_NEAR(magnitudeDbAt(h, 0.5 / factor), -6.02, 0.02) << c.taps;
        }
        // Frequency 0 needs no scaling; the DC response must be unity within 1e-12 dB.
        EXPECT_NEAR(magnitudeDbAt(h, 0.0), 0.0, 1e-12) << c.taps;
    }
}

TEST(Oversampling, PolyphaseConstructionShapes)
{
    PolyphaseSet<double> x4, x8, x493;
    ASSERT_TRUE(x4.init(689, 8, 4));
    ASSERT_TRUE(x8.init(1377, 16, 8));
    ASSERT_TRUE(x493.init(93, 8, 4));
    // Each of the 4 phases holds 172 taps; 4 × 172 = 688 is the down filter's length, one fewer
    // than the 689 requested.
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(x4.up.phase(p).taps(), 172u) << p;
    EXPECT_EQ(x4.down.filter().taps(), 688u);
    // Phase 0 of the long sets is a pure delay, and its single tap is 1.0.
    EXPECT_TRUE(x4.up.phase0IsDelay());
    EXPECT_NEAR(x4.up.centreTap(), 1.0, 1e-9);
    EXPECT_TRUE(x8.up.phase0IsDelay());
    EXPECT_EQ(x8.down.filter().taps(), 1376u);
    // The 93-tap set splits unevenly, 24 + 23 + 22 + 23 = 92; its phase 0 is not a pure delay, and
    // its down filter keeps all 93 taps.
    const uint32_t counts93[] = { 24, 23, 22, 23 };
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(x493.up.phase(p).taps(), counts93[p]) << p;
    EXPECT_FALSE(x493.up.phase0IsDelay());
    EXPECT_EQ(x493.down.filter().taps(), 93u);
    // Both long sets report 172 base-rate samples, the same figure as 688 / 4 and 1376 / 8.
    EXPECT_EQ(x4.latency(), 172u);
    EXPECT_EQ(x8.latency(), 172u);
    EXPECT_EQ(x493.latency(), 23u);

    HalfbandPair<double> x247, x233;
    ASSERT_TRUE(x247.init(47));
    ASSERT_TRUE(x233.init(33));
    EXPECT_EQ(x247.down.filter().taps(), 24u);
    EXPECT_EQ(x247.evenDelay.length(), 11u);
    EXPECT_EQ(x233.down.filter().taps(), 16u);
    EXPECT_EQ(x233.evenDelay.length(), 7u);
    EXPECT_EQ(x247.latency(), 23u);
    EXPECT_EQ(x233.latency(), 15u);
}

namespace
{
// Runs a signal through up- and down-sampling in chunks of 32, as the holder does.
template <typename Set, typename Up>
std::vector<double> roundTrip(Set& set, uint32_t factor, const std::vector<double>& in, Up up)
{
    // The output has one sample per input sample, and wide holds one block of 32 after up-sampling
    // by factor.
    std::vector<double> out(in.size());
    std::vector<double> wide(32 * factor);
    for (std::size_t start = 0; start < in.size(); start += 32)
    {
        // The last block can be short: 40 input samples would run as 32 and then 8.
        const int n = int(std::min<std::size_t>(32, in.size() - start));
        up(set, in.data() + start, wide.data(), n);
        // A half-band pair reduces through its own processDown, a polyphase set through its down
        // member.
        if constexpr (std::is_same_v<Set, HalfbandPair<double>>)
            set.processDown(wide.data(), out.data() + start, n);
        else
            set.down.process(wide.data(), out.data() + start, n);
    }
    return out;
}

// Centre of mass of the energy of a response, in samples.
double energyCentre(const std::vector<double>& y)
{
    // Each sample is weighted by its energy y², so the result is the mean index of the energy; a
    // response symmetric about sample k gives exactly k.
    double weighted = 0.0, total = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        weighted += double(i) * y[i] * y[i];
        total += y[i] * y[i];
    }
    return weighted / total;
}
} // namespace

TEST(Oversampling, ImpulseDelayMatchesTheLatencyInBothUpForms)
{
    std::vector<double> impulse(800, 0.0);
    // The impulse sits at index 5, so output is expected at 5 + latency.
    impulse[5] = 1.0;
    // Both lambdas pick the up path of either set type at compile time, which keeps roundTrip
    // generic over the two types.
    auto filtered = [](auto& set, const double* x, double* y, int n) {
        if constexpr (std::is_same_v<std::decay_t<decltype(set)>, HalfbandPair<double>>)
            set.up.processUp(x, y, n);
        else
            set.up.process(x, y, n);
    };
    auto zeroInserted = [](auto& set, const double* x, double* y, int n) {
        if constexpr (std::is_same_v<std::decay_t<decltype(set)>, HalfbandPair<double>>)
            set.up.processUpByZeroInsertion(x, y, n);
        else
            set.up.processByZeroInsertion(x, y, n);
    };

    PolyphaseSet<double> x4, x8, x493;
    x4.init(689, 8, 4);
    x8.init(1377, 16, 8);
    x493.init(93, 8, 4);
    HalfbandPair<double> x247, x233;
    x247.init(47);
    x233.init(33);

    auto check = [&](auto& set, uint32_t factor, uint32_t latency, const char* name) {
        for (int form = 0; form < 2; ++form)
        {
            // Clears the filters' history so the second form does not see the tail of the first.
            set.reset();
            const std::vector<double> y =
                form == 0 ? roundTrip(set, factor, impulse, filtered) : roundTrip(set, factor, impulse, zeroInserted);
            // The energy centre and the largest sample must both land at 5 + latency, for example
            // at 177 for the 172-sample sets.
            EXPECT_NEAR(energyCentre(y), 5.0 + latency, 1e-6) << name << " form " << form;
            double peak = 0.0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < y.size(); ++i)
                if (std::fabs(y[i]) > peak)
                    peak = std::fabs(y[i]), at = i;
            EXPECT_EQ(at, 5 + latency) << name << " form " << form;
        }
    };
    check(x4, 4, 172, "x4-689");
    check(x8, 8, 172, "x8-1377");
    check(x493, 4, 23, "x4-93");
    check(x247, 2, 23, "x2-47");
    check(x233, 2, 15, "x2-33");
}

TEST(Oversampling, ConstantPassesEveryPhaseWithUnitGain)
{
    PolyphaseSet<double> x4, x493;
    x4.init(689, 8, 4);
    x493.init(93, 8, 4);
    HalfbandPair<double> x247;
    x247.init(47);
    std::vector<double> ones(32, 1.0), wide(128);
    // Twelve blocks of 32 (384 input samples) let the 172-tap phases fill before the last block is
    // read, so no start-up transient remains in wide.
    for (int block = 0; block < 12; ++block)
    {
        x4.up.process(ones.data(), wide.data(), 32);
    }
    for (double v : wide)
        EXPECT_NEAR(v, 1.0, 2e-9);
    for (int block = 0; block < 4; ++block)
        x493.up.process(ones.data(), wide.data(), 32);
    for (double v : wide)
        EXPECT_NEAR(v, 1.0, 2e-9);
    for (int block = 0; block < 4; ++block)
        x247.up.processUp(ones.data(), wide.data(), 32);
    // The half-band pair turns 32 samples into 64, so only the first 64 entries of wide hold its
    // output; the rest still hold the 93-tap set's samples.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(wide[i], 1.0, 2e-9);
}

TEST(Oversampling, StereoTwinMatchesMonoOnEachLane)
{
    PolyphaseSet<double> mono;
    PolyphaseSet<S_Sample> stereo;
    mono.init(93, 8, 4);
    stereo.init(93, 8, 4);
    std::vector<double> in(96), wide(128), out(96);
    std::vector<S_Sample> sin(96), swide(128), sout(96);
    for (int i = 0; i < 96; ++i)
    {
        in[i] = std::sin(0.3 * i);
        // The right lane carries -2 times the left, so per-lane filtering must give -2 times the
        // mono output there.
        sin[i] = S_Sample(in[i], -2.0 * in[i]);
    }
    // Up and down run in step for both sets, so the state carries across the three blocks in the
    // same way.
    for (int b = 0; b < 3; ++b)
    {
        mono.up.process(in.data() + 32 * b, wide.data(), 32);
        mono.down.process(wide.data(), out.data() + 32 * b, 32);
        stereo.up.process(sin.data() + 32 * b, swide.data(), 32);
        stereo.down.process(swide.data(), sout.data() + 32 * b, 32);
    }
    for (int i = 0; i < 96; ++i)
    {
        EXPECT_NEAR(sout[i].left(), out[i], 1e-12);
        EXPECT_NEAR(sout[i].right(), -2.0 * out[i], 1e-12);
    }
}
