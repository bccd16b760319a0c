/*
 * Samples go into two channel accumulators; when the first completes a frame, both finished
 * spectra are copied under frameLock and flagged as new. processFrame turns them into bin powers,
 * averages the two channels when stereo and integrates the powers over log-spaced display bands.
 * It then passes each band through its own smoother unless the raw display is on. prepare sizes
 * every buffer and builds the window, level scale, hop and smoother coefficients; resetPositions
 * clears running state but keeps those.
 */
#include "analysis/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

#include "dsp/FftSize.h"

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
    smoothers_.assign(kDisplayPoints, DisplaySmoother());
    powerGain = gain * gain;
}

uint32_t SpectrumAnalyser::frameSizeFor(double sampleRate)
{
    // The target grows with the rate: at 44100 Hz it is ceil(22050 / 4.5) = 4900, which is then
    // passed to FftSize.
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
    // Written negated so that NaN also falls back to 44100.
    if (!(sampleRate > 0.0))
        sampleRate = 44100.0;
    const uint32_t n = frameSizeFor(sampleRate);
    frameSize_ = n;
    for (AnalyserChannel* channel : {&channel1, &channel2})
    {
        channel->frames[0].setSize(n);
        channel->frames[1].setSize(n);
        channel->startDelay = n / 2;
    }
    completed1.assign(n, 0.0f);
    completed2.assign(n, 0.0f);
    sampleRate_ = sampleRate;

    window_.assign(n, 0.0f);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const double x = double(i) / double(n - 1);
        window_[i] = float(0.358750287312166 - 0.4882901074726 * std::cos(2.0 * kPi * x) +
                           0.141279712970519 * std::cos(4.0 * kPi * x) -
                           0.011679892244715 * std::cos(6.0 * kPi * x));
        sum += window_[i];
    }
    powerSpectrum_.assign(n / 2 + 1, 0.0);
    const float meanWindow = std::sqrt(sum / float(n));
    // Scales bins by 2/n, divided by the square root of the mean window value, times a fixed gain
    // given in dB.
    binScale_ = (2.0 / double(n)) / double(meanWindow) * std::pow(10.0, 37.184 / 20.0);

    resetPositions();

    uint32_t h0 = uint32_t(sampleRate / hopRateTarget_);
    if (h0 == 0)
        h0 = 1;
    const uint32_t half = n / 2;
    // The hop is at least h0 and at most half a frame: with half at 2048 and h0 at 300, 2048 / 6
    // gives 341.
    hopLength_ = half > h0 ? half / (half / h0) : half;
    hopDuration_ = double(hopLength_) / sampleRate;

    const double v = (1.0 / smoothingTime_) / (1.0 / hopDuration_);
    for (DisplaySmoother& s : smoothers_)
    {
        s = DisplaySmoother();
        // c = cot(pi v), and b0 + b1 + b2 and 1 - f1 - f2 both work out to 4g. At v of 0.5 or more
        // the default-constructed values stay.
        if (v < 0.5)
        {
            const double c = 1.0 / std::tan(kPi * v);
            const double g = 1.0 / (c * c + 2.0 * c + 1.0);
            s.b0 = g;
            s.b1 = 2.0 * g;
            s.b2 = g;
            s.f1 = 2.0 * (c * c - 1.0) * g;
            s.f2 = -(c * c - 2.0 * c + 1.0) * g;
        }
    }
}

void SpectrumAnalyser::resetPositions()
{
    channel1.resetPositions();
    channel2.resetPositions();
    std::fill(currentBands_.begin(), currentBands_.end(), 0.0);
    // Clears the smoother history, but the coefficients from prepare stay.
    for (DisplaySmoother& s : smoothers_)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    hopCounter = 0;
}

void SpectrumAnalyser::copyCompleted(std::vector<float>& to, const float* from)
{
    // A null spectrum leaves the previous copy in place, and at most one frame is copied.
    if (from != nullptr)
        std::copy(from, from + std::min<std::size_t>(to.size(), frameSize_), to.begin());
}

bool SpectrumAnalyser::pushStereoSample(float s1, float s2)
{
    // Only the first channel decides completion; the second is pushed in step and its spectrum is
    // copied along with it.
    const bool completed = channel1.pushSample(window_.data(), s1);
    channel2.pushSample(window_.data(), s2);
    if (completed)
    {
        std::lock_guard<std::recursive_mutex> guard(frameLock);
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
        std::lock_guard<std::recursive_mutex> guard(frameLock);
        copyCompleted(completed1, channel1.completedSpectrum());
        twoChannels = false;
        newFrame = true;
    }
    return completed;
}

void SpectrumAnalyser::addBinPowers(const std::vector<float>& spectrum, bool accumulate)
{
    const std::size_t half = frameSize_ / 2;
    const double s = binScale_;
    auto value = [&](std::size_t i) { return i < spectrum.size() ? double(spectrum[i]) : 0.0; };
    for (std::size_t k = 0; k <= half; ++k)
    {
        double p;
        // Reads a packed layout: index 0 holds the DC value, index 1 the value at half the frame,
        // and the pair 2k, 2k + 1 the two parts of bin k.
        if (k == 0)
            p = (s * value(0)) * (s * value(0));
        else if (k == half)
            p = (s * value(1)) * (s * value(1));
        else
            p = (s * value(2 * k)) * (s * value(2 * k)) + (s * value(2 * k + 1)) * (s * value(2 * k + 1));
        // The second call averages with the first channel's power instead of summing.
        powerSpectrum_[k] = accumulate ? (powerSpectrum_[k] + p) * 0.5 : p;
    }
}

void SpectrumAnalyser::processFrame()
{
    if (newFrame && frameSize_ >= 2)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(frameLock);
            addBinPowers(completed1, false);
            if (twoChannels)
                addBinPowers(completed2, true);
            // The two edge bins are halved after the channels are combined.
            powerSpectrum_[0] *= 0.5;
            powerSpectrum_[frameSize_ / 2] *= 0.5;
            newFrame = false;
        }
        integrateBandsInterpolated(powerSpectrum_.data(), currentBands_.data(), int(powerSpectrum_.size()),
                                   displayGrid_, sampleRate_);
    }
    if (rawDisplay)
    {
        displayBands_ = currentBands_;
    }
    else
    {
        // The smoothers tick on every call, with or without a new frame, so the display settles
        // toward the last bands.
        for (std::size_t i = 0; i < displayBands_.size(); ++i)
            displayBands_[i] = smoothers_[i].tick(currentBands_[i]);
    }
}

void SpectrumAnalyser::accumulateStatistics()
{
    ++statisticsFrames_;
}

void SpectrumAnalyser::integrateBandsInterpolated(const double* p, double* bands, int binCount,
                                                  const LogFrequencyGrid& grid, double sampleRate)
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
    for (int k = 0; k < grid.size(); ++k)
    {
        const double c = grid.logs[k];
        // Each band spans half a grid step on either side of its centre in natural log, because
        // the edges come from exp.
        const double lo = std::exp(c - grid.step / 2.0);
        const double hi = std::exp(c + grid.step / 2.0);
        const double a = std::max(lo / nyquist * bins, 0.0);
        const double b = std::min(hi / nyquist * bins, bins);
        // A band that is empty after clamping, such as one lying wholly above Nyquist, gives 0.
        if (!(b > a))
        {
            bands[k] = 0.0;
            continue;
        }
        const double ca = std::ceil(a);
        const double fb = std::floor(b);
        double sum = 0.0;
        // Both edges fall inside one bin gap: for example, a = 2.3 and b = 2.7 give one trapezoid,
        // 0.4 × (p(2.3) + p(2.7)) / 2.
        if (fb < ca)
        {
            sum = (b - a) * (interpolate(a) + interpolate(b)) / 2.0;
        }
        else
        {
            // For a = 2.5 and b = 5.25: a partial step of 0.5 × (p(2.5) + p3) / 2, whole steps 3–4
            // and 4–5, then 0.25 × (p5 + p(5.25)) / 2.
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
