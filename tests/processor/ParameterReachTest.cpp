// Every parameter reaches the engine: one row per parameter, each with the setup it needs, the
// value it moves to and an observable measured on the processed signal (or, for the parameters
// that only steer the display and the analyser, the state they drive).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ProductTestSupport.h"

using namespace producttest;
namespace EqParam = orv::EqParam;
namespace DataRequest = orv::DataRequest;

namespace
{
constexpr double kReachRate = 48000.0;
constexpr int kReachBlock = 1024; // large enough for the engine objects to refresh on the audio thread
constexpr int kSettle = 9600;
constexpr int kWindow = 4800; // 100 ms: every multiple of 10 Hz fits whole cycles
constexpr double kPi = juce::MathConstants<double>::pi;

enum class Feed
{
    mid,  // the same sine on both sides
    side, // opposite signs
};

struct Tone
{
    double left, right, mid, side, residualDb;
};

// Runs a sine through and returns the level of the fundamental on each output (dB re the input
// amplitude) and the level of everything else relative to the fundamental.
Tone measureTone(OrvanelTessalyMAudioProcessor& p, double hz, Feed feed, double amplitude = 0.1)
{
    const int total = kSettle + kWindow;
    juce::AudioBuffer<double> buffer(2, kReachBlock);
    std::vector<double> outL((size_t) total), outR((size_t) total);
    for (int start = 0; start < total; start += kReachBlock)
    {
        const int n = std::min(kReachBlock, total - start);
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const double s = amplitude * std::sin(2.0 * kPi * hz * (double) (start + i) / kReachRate);
            buffer.setSample(0, i, s);
            buffer.setSample(1, i, feed == Feed::mid ? s : -s);
        }
        process(p, buffer);
        for (int i = 0; i < n; ++i)
        {
            outL[(size_t) (start + i)] = buffer.getSample(0, i);
            outR[(size_t) (start + i)] = buffer.getSample(1, i);
        }
    }
    auto fundamental = [&](auto&& sample, double& residual) {
        double c = 0.0, s = 0.0, energy = 0.0;
        for (int i = kSettle; i < total; ++i)
        {
            const double x = sample((size_t) i);
            const double phase = 2.0 * kPi * hz * (double) i / kReachRate;
            c += x * std::cos(phase);
            s += x * std::sin(phase);
            energy += x * x;
        }
        const double a = 2.0 * std::sqrt(c * c + s * s) / kWindow;
        const double fundamentalEnergy = a * a * 0.5 * kWindow;
        residual = 10.0 * std::log10(std::max(energy - fundamentalEnergy, 1e-30) / fundamentalEnergy);
        return 20.0 * std::log10(std::max(a, 1e-15) / amplitude);
    };
    Tone t{};
    double r = 0.0;
    t.left = fundamental([&](size_t i) { return outL[i]; }, t.residualDb);
    t.right = fundamental([&](size_t i) { return outR[i]; }, r);
    t.mid = fundamental([&](size_t i) { return 0.5 * (outL[i] + outR[i]); }, r);
    t.side = fundamental([&](size_t i) { return 0.5 * (outL[i] - outR[i]); }, r);
    return t;
}

// Delay of an impulse's peak on the left output.
int measuredDelay(OrvanelTessalyMAudioProcessor& p)
{
    const int latency = p.getLatencySamples();
    std::vector<double> impulse((size_t) latency + 4096, 0.0);
    impulse[0] = 1.0;
    return (int) peakIndex(run(p, impulse, 2, kReachBlock));
}

double db(double linear) { return 20.0 * std::log10(linear); }

// Left and right balance gains (dB) of a balance given in dB.
std::pair<double, double> balanceDb(double balance)
{
    const double b4 = std::pow(10.0, 4.0 * balance / 20.0);
    return { db(std::sqrt(2.0 / (b4 + 1.0))), db(std::sqrt(2.0 / (1.0 / b4 + 1.0))) };
}

// Flat and predictable: bands off, no filters or nonlinearities, no automatic gain, Precise
// without Mixed Phase, no fixed latency.
void neutral(OrvanelTessalyMAudioProcessor& p)
{
    for (int band = 1; band <= EqParam::numBands; ++band)
        setValue(p, EqParam::bandIndex(band, EqParam::bandOn), 0.0);
    for (int i : { EqParam::highPassOn, EqParam::lfElliptical, EqParam::lpBypassParam, EqParam::centerFilterOn,
                   EqParam::nonlinearityLowOn, EqParam::nonlinearityHighOn, EqParam::lfExciterOn, EqParam::hfExciterOn,
                   EqParam::autoGainParam, EqParam::bypassParam, EqParam::qualityParam, EqParam::mixedPhaseParam,
                   EqParam::fixedLatencyParam, EqParam::newNonlinearity })
        setValue(p, i, 0.0);
    setValue(p, EqParam::channelParam, 1.0);
    setValue(p, EqParam::eqRange, 100.0);
}

// Band n on as a bell at hz with a gain.
void bell(OrvanelTessalyMAudioProcessor& p, int band, double hz, double gainDb)
{
    setValue(p, EqParam::bandIndex(band, EqParam::bandOn), 1.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandShape), 0.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandFreq), hz);
    setValue(p, EqParam::bandIndex(band, EqParam::bandGain), gainDb);
    setValue(p, EqParam::bandIndex(band, EqParam::bandQ), 2.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandStereoWidth), 0.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandStereoBalance), 0.0);
}

using Proc = OrvanelTessalyMAudioProcessor;

struct Row
{
    int index;
    std::function<void(Proc&)> setup;
    double value;
    // Measures before and after the change and checks what the change did.
    std::function<void(Proc&, const std::function<void()>& change)> check;
};

// Checks of the common kinds: a tone's level before and after the change.
auto toneCheck(double hz, Feed feed, std::function<void(const Tone& before, const Tone& after)> expect)
{
    return [=](Proc& p, const std::function<void()>& change) {
        const Tone before = measureTone(p, hz, feed);
        change();
        const Tone after = measureTone(p, hz, feed);
        SCOPED_TRACE(testing::Message() << "before L " << before.left << " R " << before.right << " M " << before.mid
                                        << " S " << before.side << " res " << before.residualDb << " | after L "
                                        << after.left << " R " << after.right << " M " << after.mid << " S "
                                        << after.side << " res " << after.residualDb);
        expect(before, after);
    };
}

// The mid level after the change, against an expected value.
auto midBecomes(double hz, double expectedDb, double tolerance = 0.1)
{
    return toneCheck(hz, Feed::mid, [=](const Tone& before, const Tone& after) {
        EXPECT_GT(std::fabs(after.mid - before.mid), 0.5);
        EXPECT_NEAR(after.mid, expectedDb, tolerance);
    });
}

// The level at a frequency drops by at least `dropDb`.
auto levelDrops(double hz, Feed feed, double dropDb)
{
    return toneCheck(hz, feed, [=](const Tone& before, const Tone& after) {
        const double b = feed == Feed::mid ? before.mid : before.side;
        const double a = feed == Feed::mid ? after.mid : after.side;
        EXPECT_LT(a, b - dropDb);
    });
}

// The tone picks up at least `riseDb` more distortion.
auto distortionRises(double hz, double riseDb, double amplitude = 0.5)
{
    return [=](Proc& p, const std::function<void()>& change) {
        const Tone before = measureTone(p, hz, Feed::mid, amplitude);
        change();
        const Tone after = measureTone(p, hz, Feed::mid, amplitude);
        EXPECT_GT(after.residualDb, before.residualDb + riseDb)
            << "residual before " << before.residualDb << " after " << after.residualDb;
    };
}

// Runs silence first, then the check: the high legacy saturation's bias rises from zero over
// about a second after a reset, and its fading offset would count as residual.
auto afterSilence(double seconds, std::function<void(Proc&, const std::function<void()>&)> check)
{
    return [=](Proc& p, const std::function<void()>& change) {
        juce::AudioBuffer<double> silence(2, kReachBlock);
        for (int done = 0; done < (int) (seconds * kReachRate); done += kReachBlock)
        {
            silence.clear();
            process(p, silence);
        }
        check(p, change);
    };
}

std::vector<Row> bandRows()
{
    std::vector<Row> rows;
    for (int band = 1; band <= EqParam::numBands; ++band)
    {
        const bool low = band <= 3;
        auto index = [band](EqParam::BandOffset offset) { return EqParam::bandIndex(band, offset); };
        // Off to on: the bell's full gain appears at its centre.
        rows.push_back({ index(EqParam::bandOn),
                         [=](Proc& p) {
                             bell(p, band, 1000.0, 6.0);
                             setValue(p, index(EqParam::bandOn), 0.0);
                         },
                         1.0, midBecomes(1000.0, 6.0) });
        // Bell to shelf: the gain reaches far below (low shelf) or far above (high shelf).
        rows.push_back({ index(EqParam::bandShape), [=](Proc& p) { bell(p, band, 1000.0, 6.0); }, 1.0,
                         midBecomes(low ? 100.0 : 10000.0, 6.0, 0.3) });
        // The bell moves to where it is measured.
        rows.push_back(
            { index(EqParam::bandFreq), [=](Proc& p) { bell(p, band, 250.0, 6.0); }, 2000.0, midBecomes(2000.0, 6.0) });
        rows.push_back(
            { index(EqParam::bandGain), [=](Proc& p) { bell(p, band, 1000.0, 0.0); }, -5.0, midBecomes(1000.0, -5.0) });
        // Steeper: the centre keeps its gain, an octave away loses most of it.
        rows.push_back({ index(EqParam::bandQ), [=](Proc& p) { bell(p, band, 1000.0, 6.0); }, 0.0,
                         toneCheck(2000.0, Feed::mid, [](const Tone& before, const Tone& after) {
                             EXPECT_LT(after.mid, before.mid - 1.0);
                         }) });
        // Width scales the side around the band, the mid stays.
        rows.push_back({ index(EqParam::bandStereoWidth), [=](Proc& p) { bell(p, band, 1000.0, 0.0); }, 6.0,
                         toneCheck(1000.0, Feed::side, [](const Tone&, const Tone& after) {
                             // Plus the widening path's copy 40 dB down, which at 1 kHz returns
                             // in phase through its 15 ms ring.
                             EXPECT_NEAR(after.side, 6.104, 0.002);
                         }) });
        // Balance: equal-power left and right gains around the band.
        rows.push_back({ index(EqParam::bandStereoBalance), [=](Proc& p) { bell(p, band, 1000.0, 0.0); }, 3.0,
                         toneCheck(1000.0, Feed::mid, [](const Tone&, const Tone& after) {
                             const auto [l, r] = balanceDb(3.0);
                             EXPECT_NEAR(after.left, l, 0.1);
                             EXPECT_NEAR(after.right, r, 0.1);
                         }) });
    }
    return rows;
}

// Same output, bit for bit, as a twin processor that did not see the change.
auto leavesAudioAlone()
{
    return [](Proc& p, const std::function<void()>& change) {
        Proc twin;
        neutral(twin);
        bell(twin, 2, 1000.0, 6.0);
        twin.setBusesLayout(layoutOf(2));
        twin.setRateAndBufferSizeDetails(kReachRate, kReachBlock);
        twin.prepareToPlay(kReachRate, kReachBlock);
        juce::AudioBuffer<double> silence(2, kReachBlock);
        silence.clear();
        process(twin, silence);
        change();
        std::vector<double> noise(8192);
        juce::Random random(7);
        for (auto& x : noise)
            x = random.nextDouble() - 0.5;
        EXPECT_EQ(run(p, noise, 2, kReachBlock), run(twin, noise, 2, kReachBlock));
    };
}

std::vector<Row> otherRows()
{
    using namespace EqParam;
    auto none = [](Proc&) {};
    auto withBand = [](Proc& p) { bell(p, 2, 1000.0, 6.0); };
    auto latencyFollows = [](Proc& p, const std::function<void()>& change) {
        const int before = p.getLatencySamples();
        change();
        completeChainSwitch(p, 2, kReachBlock);
        EXPECT_NE(p.getLatencySamples(), before);
        EXPECT_EQ(p.getLatencySamples(), p.getProcessingLatency());
        EXPECT_EQ(measuredDelay(p), p.getLatencySamples());
    };
    auto centerOn = [](Proc& p) {
        setValue(p, centerFilterType, 0.0);
        setValue(p, centerFilterAmount, 4.0);
    };
    return {
        { highPassOn,
          [](Proc& p) {
              setValue(p, highPassQ, 3.0);
              setValue(p, hpFreqParam, 100.0);
          },
          2.0, levelDrops(30.0, Feed::mid, 20.0) },
        { highPassQ,
          [](Proc& p) {
              setValue(p, highPassOn, 2.0);
              setValue(p, highPassQ, 0.0);
              setValue(p, hpFreqParam, 100.0);
          },
          3.0, levelDrops(30.0, Feed::mid, 10.0) },
        { hpFreqParam,
          [](Proc& p) {
              setValue(p, highPassOn, 2.0);
              setValue(p, highPassQ, 3.0);
              setValue(p, hpFreqParam, 10.0);
          },
          300.0, levelDrops(100.0, Feed::mid, 15.0) },
        // The elliptical filter narrows the lows to mono: the side goes, the mid stays.
        { lfElliptical, [](Proc& p) { setValue(p, lfEllipticalFreq, 200.0); }, 1.0,
          levelDrops(40.0, Feed::side, 10.0) },
        { lfEllipticalFreq,
          [](Proc& p) {
              setValue(p, lfElliptical, 1.0);
              setValue(p, lfEllipticalFreq, 10.0);
          },
          300.0, levelDrops(60.0, Feed::side, 10.0) },
        { lpBypassParam,
          [](Proc& p) {
              setValue(p, lowPassQ, 3.0);
              setValue(p, lowPassFreq, 2500.0);
          },
          1.0, levelDrops(10000.0, Feed::mid, 20.0) },
        { lowPassQ,
          [](Proc& p) {
              setValue(p, lpBypassParam, 1.0);
              setValue(p, lowPassQ, 0.0);
              setValue(p, lowPassFreq, 2500.0);
          },
          3.0, levelDrops(10000.0, Feed::mid, 10.0) },
        { lowPassFreq,
          [](Proc& p) {
              setValue(p, lpBypassParam, 1.0);
              setValue(p, lowPassQ, 3.0);
              setValue(p, lowPassFreq, 60000.0);
          },
          2500.0, levelDrops(10000.0, Feed::mid, 20.0) },
        { centerFilterOn, centerOn, 1.0,
          toneCheck(10000.0, Feed::mid,
                    [](const Tone& b, const Tone& a) { EXPECT_GT(std::fabs(a.mid - b.mid), 0.5); }) },
        { centerFilterType,
          [=](Proc& p) {
              centerOn(p);
              setValue(p, centerFilterOn, 1.0);
          },
          1.0,
          toneCheck(10000.0, Feed::mid,
                    [](const Tone& b, const Tone& a) { EXPECT_GT(std::fabs(a.mid - b.mid), 0.3); }) },
        { centerFilterAmount,
          [](Proc& p) {
              setValue(p, centerFilterOn, 1.0);
              setValue(p, centerFilterAmount, 0.0);
          },
          4.0,
          toneCheck(10000.0, Feed::mid,
                    [](const Tone& b, const Tone& a) { EXPECT_GT(std::fabs(a.mid - b.mid), 0.5); }) },
        // The legacy saturation acts inside the bands of its range, so a band must be on.
        { nonlinearityLowOn,
          [](Proc& p) {
              bell(p, 1, 100.0, 6.0);
              setValue(p, nonlinearityLowAmount, 18.0);
          },
          1.0, distortionRises(100.0, 10.0) },
        { nonlinearityLowAmount,
          [](Proc& p) {
              bell(p, 1, 100.0, 6.0);
              setValue(p, nonlinearityLowOn, 1.0);
              setValue(p, nonlinearityLowAmount, -18.0);
          },
          18.0, distortionRises(100.0, 10.0) },
        { nonlinearityHighOn,
          [](Proc& p) {
              bell(p, 5, 5000.0, 6.0);
              setValue(p, nonlinearityHighAmount, 18.0);
          },
          1.0, distortionRises(5000.0, 10.0) },
        { nonlinearityHighAmount,
          [](Proc& p) {
              bell(p, 5, 5000.0, 6.0);
              setValue(p, nonlinearityHighOn, 1.0);
              setValue(p, nonlinearityHighAmount, -18.0);
          },
          18.0, afterSilence(1.5, distortionRises(5000.0, 10.0)) },
        { outGainParam, none, 6.0, midBecomes(1000.0, 6.0, 0.01) },
        { outWidthParam, none, 6.0,
          toneCheck(1000.0, Feed::side, [](const Tone&, const Tone& a) { EXPECT_NEAR(a.side, 6.0, 0.01); }) },
        { outBalanceParam, none, 3.0,
          toneCheck(1000.0, Feed::mid,
                    [](const Tone&, const Tone& a) {
                        const auto [l, r] = balanceDb(3.0);
                        EXPECT_NEAR(a.left, l, 0.01);
                        EXPECT_NEAR(a.right, r, 0.01);
                    }) },
        { eqRange, withBand, 50.0, midBecomes(1000.0, 3.0) },
        // The range reaches the center filter only in "Full": 4 dB at half range sounds as 2 dB.
        { eqRangeMode,
          [=](Proc& p) {
              centerOn(p);
              setValue(p, centerFilterOn, 1.0);
              setValue(p, eqRange, 50.0);
              setValue(p, eqRangeMode, 0.0);
          },
          1.0,
          [=](Proc& p, const std::function<void()>& change) {
              Proc reference;
              neutral(reference);
              centerOn(reference);
              setValue(reference, centerFilterOn, 1.0);
              setValue(reference, centerFilterAmount, 2.0);
              reference.setBusesLayout(layoutOf(2));
              reference.setRateAndBufferSizeDetails(kReachRate, kReachBlock);
              reference.prepareToPlay(kReachRate, kReachBlock);
              const Tone expected = measureTone(reference, 10000.0, Feed::mid);
              const Tone before = measureTone(p, 10000.0, Feed::mid);
              change();
              const Tone after = measureTone(p, 10000.0, Feed::mid);
              EXPECT_GT(std::fabs(after.mid - before.mid), 0.3);
              EXPECT_NEAR(after.mid, expected.mid, 0.05);
          } },
        // Automatic gain pulls a boost back towards unity.
        { autoGainParam, withBand, 1.0,
          toneCheck(1000.0, Feed::mid, [](const Tone& b, const Tone& a) { EXPECT_LT(a.mid, b.mid - 0.3); }) },
        { bypassParam, withBand, 1.0, midBecomes(1000.0, 0.0, 0.01) },
        // "Left": only the left side runs through the bands.
        { channelParam, withBand, 4.0,
          toneCheck(1000.0, Feed::mid,
                    [](const Tone&, const Tone& a) {
                        EXPECT_NEAR(a.left, 6.0, 0.1);
                        EXPECT_NEAR(a.right, 0.0, 0.1);
                    }) },
        { qualityParam, none, 3.0, latencyFollows },
        { displayScaleParam, withBand, 3.0, leavesAudioAlone() },
        { analyzerScaleParam, withBand, 1.0, leavesAudioAlone() },
        { showFreqMagnitudeParam, withBand, 1.0, leavesAudioAlone() },
        { analyzerSourceParam, none, 2.0,
          [](Proc& p, const std::function<void()>& change) {
              change();
              ASSERT_TRUE(p.request(DataRequest::AnalyzerSource));
              EXPECT_EQ((int) p.getResult(DataRequest::AnalyzerSource), 2);
          } },
        // The legacy automatic gain also levels the side; the new one leaves the side alone.
        { newAutoGainParam,
          [](Proc& p) {
              bell(p, 2, 1000.0, 0.0);
              setValue(p, bandIndex(2, bandStereoWidth), 6.0);
              setValue(p, autoGainParam, 1.0);
              setValue(p, newAutoGainParam, 0.0);
          },
          1.0,
          toneCheck(1000.0, Feed::side,
                    [](const Tone& b, const Tone& a) { EXPECT_GT(std::fabs(a.side - b.side), 0.3); }) },
        { newNonlinearity,
          [](Proc& p) {
              setValue(p, lfExciterOn, 1.0);
              setValue(p, lfExciterAmount, 200.0);
          },
          1.0, distortionRises(100.0, 10.0) },
        { lfExciterOn,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, lfExciterAmount, 200.0);
          },
          1.0, distortionRises(100.0, 10.0) },
        { lfExciterAmount,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, lfExciterOn, 1.0);
              setValue(p, lfExciterAmount, 10.0);
          },
          200.0, distortionRises(100.0, 10.0) },
        { lfExciterFreq,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, lfExciterOn, 1.0);
              setValue(p, lfExciterAmount, 200.0);
              setValue(p, lfExciterFreq, 30.0);
          },
          500.0, distortionRises(300.0, 3.0) },
        { hfExciterOn,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, hfExciterAmount, 200.0);
          },
          1.0, distortionRises(5000.0, 10.0) },
        { hfExciterAmount,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, hfExciterOn, 1.0);
              setValue(p, hfExciterAmount, 10.0);
          },
          200.0, distortionRises(5000.0, 10.0) },
        { hfExciterFreq,
          [](Proc& p) {
              setValue(p, newNonlinearity, 1.0);
              setValue(p, hfExciterOn, 1.0);
              setValue(p, hfExciterAmount, 200.0);
              setValue(p, hfExciterFreq, 12000.0);
          },
          1000.0, distortionRises(2000.0, 3.0) },
        // "Bal.": the two channel analysers smooth, the overall and the side analysers show raw.
        { analyzerStereoMode, none, 2.0,
          [](Proc& p, const std::function<void()>& change) {
              change();
              auto& bank = p.getDsp().stereo.analysers;
              EXPECT_TRUE(bank.unit(0).rawDisplay);
              EXPECT_FALSE(bank.unit(1).rawDisplay);
              EXPECT_FALSE(bank.unit(2).rawDisplay);
              EXPECT_TRUE(bank.unit(3).rawDisplay);
          } },
        { mixedPhaseParam, none, 3.0, latencyFollows },
        { fixedLatencyParam, none, 1.0, latencyFollows },
    };
}
} // namespace

namespace
{
std::vector<Row> allRows()
{
    auto rows = bandRows();
    for (auto& r : otherRows())
        rows.push_back(std::move(r));
    return rows;
}
} // namespace

TEST(ParameterReach, EveryParameterHasARow)
{
    std::vector<bool> covered(EqParam::numParams, false);
    for (const auto& row : allRows())
        covered[(size_t) row.index] = true;
    for (int i = 0; i < EqParam::numParams; ++i)
        EXPECT_TRUE(covered[(size_t) i]) << "no row for parameter " << i;
}

// The rows in four parts (every fourth row), each a test of its own, so that they run side by
// side.
constexpr int kReachParts = 4;

class ParameterReachRows : public testing::TestWithParam<int>
{
};

TEST_P(ParameterReachRows, EveryParameterDrivesTheEngine)
{
    const auto rows = allRows();
    for (size_t r = (size_t) GetParam(); r < rows.size(); r += kReachParts)
    {
        const auto& row = rows[r];
        Proc p;
        const std::string id = p.getParamManager().getParameter(row.index).getId().toStdString();
        SCOPED_TRACE(testing::Message() << "parameter " << row.index << " " << id);
        neutral(p);
        row.setup(p);
        p.setBusesLayout(layoutOf(2));
        p.setRateAndBufferSizeDetails(kReachRate, kReachBlock);
        p.prepareToPlay(kReachRate, kReachBlock);
        // Through the same road a host or the window takes: the value and its change bits, then
        // the next block's hand-over.
        auto change = [&] {
            setValue(p, row.index, row.value);
            juce::AudioBuffer<double> silence(2, kReachBlock);
            silence.clear();
            process(p, silence);
        };
        row.check(p, change);
    }
}

INSTANTIATE_TEST_SUITE_P(Part, ParameterReachRows, testing::Range(0, kReachParts));
