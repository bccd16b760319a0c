/*
 * Turns windowed sample frames into power spectra, integrates them over a fine log-frequency
 * display grid and a coarser curve grid, and smooths each display band once per hop. prepare sizes
 * everything for a sample rate and must run before any sample is pushed. The push methods copy
 * each completed frame into completed1/completed2 and raise newFrame, which processFrame consumes
 * at its next hop. The stage methods do the same conversion piecewise into staged buffers that
 * processFrame swaps in. accumulateStatistics feeds a running mean, a peak hold and optional level
 * histograms on the curve grid, which the getters read back in dB.
 */
#include "dsp/analyser/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

#include "dsp/FftSize.h"

namespace orv
{
namespace
{
const double kPi = 3.14159265358979323846;
}

SpectrumAnalyser::SpectrumAnalyser(double gain)
{
    displayGrid_.build(kDisplayPoints);
    curveGrid_.build(kCurvePoints);
    currentBands_.assign(kDisplayPoints, 0.0);
    displayBands_.assign(kDisplayPoints, 0.0);
    stagedBands_.assign(kDisplayPoints, 0.0);
    smoothers_.assign(kDisplayPoints, Biquad());
    // gain is an amplitude factor and the bands are powers, so they scale by its square: gain 0.5
    // gives 0.25.
    powerGain = gain * gain;
    // Called only to build the static table here, so that its first use in accumulateStatistics
    // does not allocate it.
    levelTable();
    sizeStatistics();
}

const std::vector<double>& SpectrumAnalyser::levelTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(kHistogramBins);
        for (int j = 0; j < kHistogramBins; ++j)
            t[std::size_t(j)] = std::pow(10.0, (j / 10.0 - 60.0) / 10.0);
        return t;
    }();
    return table;
}

void SpectrumAnalyser::LevelHistogram::clear()
{
    std::fill(counts.begin(), counts.end(), 0u);
    total = 0;
    sum = 0.0;
}

void SpectrumAnalyser::sizeStatistics()
{
    // Falls back to the display point count when the curve grid is empty. resize keeps earlier
    // sums and histograms, while assign restarts every peak at -200.
    const std::size_t points = std::size_t(curveGrid_.size() > 0 ? curveGrid_.size() : kDisplayPoints);
    curveBands_.resize(points, 0.0);
    sums_.resize(points, 0.0);
    peaks_.assign(points, -200.0);
    histograms_.resize(points);
}

void SpectrumAnalyser::buildBinSmoothing()
{
    const std::size_t bins = powerSpectrum_.size();
    binB0_.assign(bins, 1.0);
    binB1_.assign(bins, 0.0);
    binF1_.assign(bins, 0.0);
    binFiltered_.assign(bins, 0);
    smoothedBins_.assign(bins, 0.0);
    // A quarter of the CurveGrid step: the smoothing width grows with frequency, so the
    // sparse low bins stay as they are and the dense high bins are averaged over a band.
    const double s = curveGrid_.step / 4.0;
    if (! (s > 0.0))
        return;
    for (std::size_t i = 1; i < bins; ++i)
    {
        // v is the cutoff in cycles per bin, falling as 1/i. With s = 0.01, v = 50/i: bins up to
        // 100 pass untouched, and bin 200 has v = 0.25, so c = 1, b0 = b1 = 0.5 and f1 = 0.
        const double v = 0.5 / (double(i) * s);
        if (v > 0.5)
            continue;
        binFiltered_[i] = 1;
        // At exactly v = 0.5 the bin is marked filtered but keeps b0 = 1, b1 = f1 = 0, so its
        // value is unchanged while the pass still carries state through it.
        if (v < 0.5)
        {
            const double c = 1.0 / std::tan(kPi * v);
            binB0_[i] = binB1_[i] = 1.0 / (c + 1.0);
            binF1_[i] = (c - 1.0) / (c + 1.0);
        }
    }
}

uint32_t SpectrumAnalyser::frameSizeFor(double sampleRate)
{
    // Bins per half rate at 4.5 Hz spacing: 48000 gives ceil(5333.3) = 5334. The 4e9 cap keeps the
    // cast within uint32_t, and a non-positive or NaN result becomes 0 and then 32.
    const double m = std::ceil(sampleRate * 0.5 / 4.5);
    const uint32_t target = m > 0.0 ? uint32_t(std::min(m, 4.0e9)) : 0u;
    // Below 32 no transform of the required form exists; 32 keeps the analyser running at
    // very low rates instead of leaving it without frames.
    if (target <= 32)
        return 32;
    return FftSize(target);
}

void SpectrumAnalyser::prepare(double sampleRate)
{
    // A non-positive or NaN rate would break the window and hop arithmetic, so it falls back to
    // 44100.
    if (! (sampleRate > 0.0))
        sampleRate = 44100.0;
    const uint32_t n = frameSizeFor(sampleRate);
    frameSize_ = n;
    for (AnalyserChannel* channel : { &channel1, &channel2 })
    {
        channel->frames[0].setSize(n);
        channel->frames[1].setSize(n);
        // Starting one channel frame half a frame late gives the half-overlapped frame pairs.
        channel->startDelay = n / 2;
    }
    completed1.assign(n, 0.0f);
    completed2.assign(n, 0.0f);
    sampleRate_ = sampleRate;

    window_.assign(n, 0.0f);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // x runs from 0 to 1 inclusive, so the window is symmetric with equal end values; n is at
        // least 32, so n - 1 is never zero.
        const double x = double(i) / double(n - 1);
        window_[i] = float(0.358750287312166 - 0.4882901074726 * std::cos(2.0 * kPi * x)
                           + 0.141279712970519 * std::cos(4.0 * kPi * x) - 0.011679892244715 * std::cos(6.0 * kPi * x));
        sum += window_[i];
    }
    powerSpectrum_.assign(n / 2 + 1, 0.0);
    stagedPowers_.assign(n / 2 + 1, 0.0);
    const float meanWindow = std::sqrt(sum / float(n));
    // Divides by the square root of the window's mean and applies a fixed 37.184 dB amplitude
    // factor on top of the 2/n single-sided scaling.
    binScale_ = (2.0 / double(n)) / double(meanWindow) * std::pow(10.0, 37.184 / 20.0);

    resetPositions();
    buildBinSmoothing();

    uint32_t h0 = uint32_t(sampleRate / hopRateTarget_);
    if (h0 == 0)
        h0 = 1;
    const uint32_t half = n / 2;
    // Divides half a frame into a whole number of hops near rate/100. Example: n = 4096 at 44100
    // gives h0 = 441, 2048 / 441 = 4 and a hop of 512. When half a frame is no longer than h0, the
    // hop is half a frame.
    hopLength_ = half > h0 ? half / (half / h0) : half;
    hopDuration_ = double(hopLength_) / sampleRate;

    // The smoother cutoff in cycles per hop, hopDuration / smoothingTime: 512 samples at 44100
    // give about 0.0284. At 0.5 or above, the smoothers stay default-constructed.
    const double v = (1.0 / smoothingTime_) / (1.0 / hopDuration_);
    for (Biquad& s : smoothers_)
    {
        s = Biquad();
        if (v < 0.5)
        {
            // Two equal first-order bilinear low-passes in one section, already divided by its
            // a0: critically damped, so a falling level never undershoots on the display.
            const double c = 1.0 / std::tan(kPi * v);
            const double g = 1.0 / (c * c + 2.0 * c + 1.0);
            s.setCoefficients(g, 2.0 * g, g, 2.0 * (c * c - 1.0) * g, -(c * c - 2.0 * c + 1.0) * g);
        }
    }
    // Runs again because the curve grid may now be sized; this restarts the peaks.
    sizeStatistics();
}

void SpectrumAnalyser::resetPositions()
{
    // Also empties the band powers and smoother states, so the smoothed display restarts from
    // zero. Any waiting staged frame is dropped, while statistics and displayBands_ stay as they
    // are.
    channel1.resetPositions();
    channel2.resetPositions();
    std::fill(currentBands_.begin(), currentBands_.end(), 0.0);
    for (Biquad& s : smoothers_)
        s.clearState();
    hopCounter = 0;
    stagedWaiting_ = false;
}

void SpectrumAnalyser::copyCompleted(std::vector<float>& to, const float* from)
{
    if (from != nullptr)
        std::copy(from, from + std::min<std::size_t>(to.size(), frameSize_), to.begin());
}

bool SpectrumAnalyser::pushStereoSample(float s1, float s2)
{
    // Only channel 1's result is used. Both channels are sized and reset together, so they
    // complete on the same sample.
    const bool completed = channel1.pushSample(window_.data(), s1);
    channel2.pushSample(window_.data(), s2);
    if (completed)
    {
        copyCompleted(completed1, channel1.completedSpectrum());
        copyCompleted(completed2, channel2.completedSpectrum());
        twoChannels = true;
        newFrame = true;
    }
    return completed;
}

bool SpectrumAnalyser::pushMonoSample(float s)
{
    const bool completed = channel1.pushSample(window_.data(), s);
    if (completed)
    {
        copyCompleted(completed1, channel1.completedSpectrum());
        twoChannels = false;
        newFrame = true;
    }
    return completed;
}

void SpectrumAnalyser::addBinPowers(const std::vector<float>& spectrum, bool accumulate, std::vector<double>& to)
{
    const std::size_t half = frameSize_ / 2;
    const double s = binScale_;
    // The spectrum is packed: [0] is the DC real part, [1] the half-rate real part, and 2k, 2k+1
    // the real and imaginary parts of bin k. Entries past the vector's end read as 0.
    auto value = [&](std::size_t i) { return i < spectrum.size() ? double(spectrum[i]) : 0.0; };
    for (std::size_t k = 0; k <= half; ++k)
    {
        double p;
        if (k == 0)
            p = (s * value(0)) * (s * value(0));
        else if (k == half)
            p = (s * value(1)) * (s * value(1));
        else
            p = (s * value(2 * k)) * (s * value(2 * k)) + (s * value(2 * k + 1)) * (s * value(2 * k + 1));
        // With accumulate set, the second channel is averaged with the first: powers 4 and 2 give
        // 3.
        to[k] = accumulate ? (to[k] + p) * 0.5 : p;
    }
}

void SpectrumAnalyser::processFrame()
{
    // A staged frame takes priority and also clears newFrame, so it is shown instead of any frame
    // pushed meanwhile.
    if (stagedWaiting_)
    {
        // Converted beforehand: the staged powers and bands become the current ones.
        std::swap(powerSpectrum_, stagedPowers_);
        std::swap(currentBands_, stagedBands_);
        stagedWaiting_ = false;
        newFrame = false;
    }
    else if (newFrame && frameSize_ >= 2)
    {
        addBinPowers(completed1, false, powerSpectrum_);
        if (twoChannels)
            addBinPowers(completed2, true, powerSpectrum_);
        // The edge bins are halved after the channel average, exactly as stagePowers does with
        // `last`, so both paths give identical numbers.
        powerSpectrum_[0] *= 0.5;
        powerSpectrum_[frameSize_ / 2] *= 0.5;
        newFrame = false;
        integrateBandsInterpolated(powerSpectrum_.data(), currentBands_.data(), int(powerSpectrum_.size()),
                                   displayGrid_, sampleRate_);
    }
    if (rawDisplay)
    {
        displayBands_ = currentBands_;
    }
    else
    {
        // Runs on every hop, even without a new frame, so the smoothed bands keep moving toward
        // the last converted ones.
        for (std::size_t i = 0; i < displayBands_.size(); ++i)
            displayBands_[i] = smoothers_[i].tick(currentBands_[i]);
    }
}

void SpectrumAnalyser::stagePowers(int channel, bool last)
{
    // Skipped before prepare. Channel 2 averages into channel 1's powers, so stagePowers(1, false)
    // must come before stagePowers(2, true).
    if (frameSize_ < 2 || stagedPowers_.size() != frameSize_ / 2 + 1)
        return;
    addBinPowers(channel == 2 ? completed2 : completed1, channel == 2, stagedPowers_);
    if (last)
    {
        stagedPowers_[0] *= 0.5;
        stagedPowers_[frameSize_ / 2] *= 0.5;
    }
}

void SpectrumAnalyser::stageBands(int from, int to)
{
    if (stagedPowers_.empty())
        return;
    // The upper end is clamped to the band count here; the lower end is clamped in
    // integrateBandRange.
    integrateBandRange(stagedPowers_.data(), stagedBands_.data(), int(stagedPowers_.size()), displayGrid_, sampleRate_,
                       from, std::min(to, int(stagedBands_.size())));
}

const std::vector<double>& SpectrumAnalyser::computeCurveBands()
{
    const std::size_t bins = powerSpectrum_.size();
    // Before prepare, or with mismatched sizes, the curve reads all zeros.
    if (bins < 2 || smoothedBins_.size() != bins)
    {
        std::fill(curveBands_.begin(), curveBands_.end(), 0.0);
        return curveBands_;
    }
    std::copy(powerSpectrum_.begin(), powerSpectrum_.end(), smoothedBins_.begin());
    double* p = smoothedBins_.data();
    auto pass = [&](std::size_t i, double& x1, double& y1) {
        const double x = p[i];
        if (binFiltered_[i])
        {
            const double y = binB0_[i] * x + binB1_[i] * x1 + binF1_[i] * y1;
            p[i] = y;
            x1 = x;
            y1 = y;
        }
        else
        {
            // An unfiltered bin passes through and resets the state to its own value, so filtering
            // only starts from the last unfiltered bin.
            x1 = y1 = x;
        }
    };
    // Bin 0 is never filtered; it only seeds the forward state.
    double x1 = p[0], y1 = p[0];
    for (std::size_t i = 1; i < bins; ++i)
        pass(i, x1, y1);
    // The backward pass cancels the forward pass's delay; it starts from silence, which pulls
    // the bins just below half the rate down.
    x1 = y1 = 0.0;
    for (std::size_t i = bins - 1; i >= 1; --i)
        pass(i, x1, y1);

    integrateBandsInterpolated(p, curveBands_.data(), int(bins), curveGrid_, sampleRate_);
    if (powerGain != 1.0)
        for (double& band : curveBands_)
            band *= powerGain;
    return curveBands_;
}

void SpectrumAnalyser::accumulateStatistics()
{
    const std::vector<double>& bands = computeCurveBands();
    const std::size_t points = bands.size();
    bool audible = false;
    // A frame counts toward the mean only if some band exceeds 1e-9, so silence does not dilute
    // it. The peak hold takes every frame.
    for (double p : bands)
        audible = audible || p > 1e-9;
    if (audible)
    {
        for (std::size_t k = 0; k < points; ++k)
            sums_[k] += bands[k];
        count_ += 1.0;
    }
    for (std::size_t k = 0; k < points; ++k)
        peaks_[k] = std::max(peaks_[k], bands[k]);
    if (! histogramOn)
        return;
    const std::vector<double>& table = levelTable();
    for (std::size_t k = 0; k < points; ++k)
    {
        if (! (bands[k] >= 1e-6))
            continue;
        const double level = std::min(10.0 * std::log10(bands[k]), 60.0);
        // Levels below -60 dB are skipped and those above +60 dB are clamped. Example: power 0.01
        // is -20 dB, so j = floor(400.5) = 400 and table[400] = 0.01.
        const int j = std::clamp(int(std::floor((level + 60.0) * 10.0 + 0.5)), 0, kHistogramBins - 1);
        LevelHistogram& h = histograms_[k];
        ++h.counts[std::size_t(j)];
        ++h.total;
        // The sum adds the bin's quantised power, not the exact band power.
        h.sum += table[std::size_t(j)];
    }
}

namespace
{
// Anything below 1e-10 reads as a -100 dB floor.
double powerToDb(double p) { return p < 1e-10 ? -100.0 : 10.0 * std::log10(p); }
} // namespace

void SpectrumAnalyser::getMeanSpectrumDb(double* out) const
{
    if (out == nullptr)
        return;
    for (std::size_t k = 0; k < sums_.size(); ++k)
        out[k] = count_ > 0.0 ? powerToDb(sums_[k] / count_) : 0.0;
}

void SpectrumAnalyser::getPeakOrGatedSpectrumDb(double* out) const
{
    if (out == nullptr)
        return;
    if (! histogramOn)
    {
        for (std::size_t k = 0; k < peaks_.size(); ++k)
            out[k] = powerToDb(peaks_[k]);
        return;
    }
    const std::vector<double>& table = levelTable();
    for (std::size_t k = 0; k < histograms_.size(); ++k)
    {
        const LevelHistogram& h = histograms_[k];
        out[k] = -200.0;
        if (h.total == 0)
            continue;
        // Entries more than 10 dB below the mean level are pauses and quiet passages: they
        // would pull the learned level down.
        const double meanLevel = 10.0 * std::log10(h.sum / double(h.total));
        // Example: a mean power of 0.01 is -20 dB, so the gate sits at -30 dB, bin floor(300.5) =
        // 300, and only bins from 300 up are averaged.
        const int gate = std::clamp(int(std::floor((meanLevel - 10.0 + 60.0) * 10.0 + 0.5)), 0, kHistogramBins - 1);
        double power = 0.0, entries = 0.0;
        for (int j = gate; j < kHistogramBins; ++j)
        {
            power += table[std::size_t(j)] * double(h.counts[std::size_t(j)]);
            entries += double(h.counts[std::size_t(j)]);
        }
        if (entries > 0.0)
            out[k] = 10.0 * std::log10(power / entries);
    }
}

void SpectrumAnalyser::clearHistograms()
{
    for (LevelHistogram& h : histograms_)
        h.clear();
}

void SpectrumAnalyser::resetStatistics()
{
    // powerSpectrum_ is not cleared by resetPositions, so the seed below is the last frame's
    // curve, counted as one frame. Peaks restart at 0.
    resetPositions();
    clearHistograms();
    const std::vector<double>& bands = computeCurveBands();
    std::copy(bands.begin(), bands.end(), sums_.begin());
    count_ = 1.0;
    std::fill(peaks_.begin(), peaks_.end(), 0.0);
}

void SpectrumAnalyser::integrateBandsInterpolated(const double* p, double* bands, int binCount,
                                                  const LogFrequencyGrid& grid, double sampleRate)
{
    integrateBandRange(p, bands, binCount, grid, sampleRate, 0, grid.size());
}

void SpectrumAnalyser::integrateBandRange(const double* p, double* bands, int binCount, const LogFrequencyGrid& grid,
                                          double sampleRate, int from, int to)
{
    const double nyquist = sampleRate / 2.0;
    const double bins = double(binCount);
    auto at = [&](long i) { return i >= 0 && i < binCount ? p[i] : 0.0; };
    // Linear interpolation between whole positions; positions at or beyond the bin count read 0.
    auto interpolate = [&](double x) {
        const long i = long(std::floor(x));
        const double frac = x - double(i);
        return at(i) * (1.0 - frac) + at(i + 1) * frac;
    };
    const bool edgesKnown = grid.lowEdges.size() == grid.logs.size() && grid.highEdges.size() == grid.logs.size();
    for (int k = std::max(from, 0); k < std::min(to, grid.size()); ++k)
    {
        const double c = grid.logs[k];
        // Without explicit edge arrays, each band spans half a step either side of its centre in
        // natural-log frequency.
        const double lo = edgesKnown ? grid.lowEdges[k] : std::exp(c - grid.step / 2.0);
        const double hi = edgesKnown ? grid.highEdges[k] : std::exp(c + grid.step / 2.0);
        // Band edges in Hz become fractional bin positions, clamped to the bin range. A band
        // wholly above the range gets b <= a and reads 0.
        const double a = std::max(lo / nyquist * bins, 0.0);
        const double b = std::min(hi / nyquist * bins, bins);
        if (! (b > a))
        {
            bands[k] = 0.0;
            continue;
        }
        const double ca = std::ceil(a);
        const double fb = std::floor(b);
        double sum = 0.0;
        // Integrates the linearly interpolated spectrum by trapezoids. Example: a = 2.2, b = 2.7
        // lie within one bin gap, so one trapezoid is used. For a = 2.5, b = 4.2 there are three
        // pieces: 2.5 to 3, 3 to 4 and 4 to 4.2.
        if (fb < ca)
        {
            sum = (b - a) * (interpolate(a) + interpolate(b)) / 2.0;
        }
        else
        {
            if (ca > a)
                sum += (ca - a) * (interpolate(a) + at(long(ca))) / 2.0;
            for (long j = long(ca); j < long(fb); ++j)
                sum += (at(j) + at(j + 1)) / 2.0;
            if (b > fb)
                sum += (b - fb) * (at(long(fb)) + interpolate(b)) / 2.0;
        }
        bands[k] = sum;
    }
}
} // namespace orv
