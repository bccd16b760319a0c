#pragma once

// One analyser unit: windowed, half-overlapped real FFTs whose bin powers are integrated into
// 400 log-spaced display bands and smoothed at the hop rate.

#include <cstdint>
#include <vector>

#include "dsp/analyser/AnalyserChannel.h"
#include "dsp/analyser/LogFrequencyGrid.h"
#include "dsp/filters/Biquad.h"

namespace orv
{
class SpectrumAnalyser
{
public:
    static constexpr int kDisplayPoints = 400;
    static constexpr int kCurvePoints = 50;

    explicit SpectrumAnalyser(double gain);
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Frame size, window, scale, hop and smoother for a rate. Allocates: never on the audio
    // thread.
    void prepare(double sampleRate);
    // True when a frame completed with this sample.
    bool pushStereoSample(float s1, float s2);
    bool pushMonoSample(float s);
    // One hop of the display path.
    void processFrame();

    // The conversion of processFrame in steps, for an owner that spreads a completed frame's
    // work over the blocks that fill the next one: the bin powers of completed1 (channel 2:
    // averaged with completed2; `last` halves the two edge bins), then the display bands in
    // ranges, then stagedReady. The next hop shows the staged frame as processFrame would have
    // shown the completed one, bit for bit, and the statistics take it from there.
    void stagePowers(int channel, bool last);
    void stageBands(int from, int to);
    void stagedReady() { stagedWaiting_ = true; }
    bool convertedFrameWaiting() const { return newFrame || stagedWaiting_; }
    const float* window() const { return window_.data(); }
    // Positions, band powers, smoother states and hop counter back to the start.
    void resetPositions();
    // Long-term statistics of the latest converted frame, while learning: running mean, peak
    // hold and (histogram flag on) a level histogram per CurveGrid point.
    void accumulateStatistics();
    // The last power spectrum, smoothed across bins in proportion to frequency and integrated
    // over the CurveGrid, times the power gain.
    const std::vector<double>& computeCurveBands();
    // 50 levels in dB; nothing happens when out is null.
    void getMeanSpectrumDb(double* out) const;
    void getPeakOrGatedSpectrumDb(double* out) const;
    // Restarts the statistics from the most recent frame.
    void resetStatistics();
    // Empties the histograms and keeps mean and peaks (the engine's reset).
    void clearHistograms();

    static void integrateBandsInterpolated(const double* binPowers, double* bands, int binCount,
                                           const LogFrequencyGrid& grid, double sampleRate);
    // The same for the grid points from .. to-1 only.
    static void integrateBandRange(const double* binPowers, double* bands, int binCount, const LogFrequencyGrid& grid,
                                   double sampleRate, int from, int to);
    // Frame size for a rate: the smallest 2^a·3^b·5^c (a ≥ 5) covering half a second at 4.5 Hz
    // resolution, never below 32.
    static uint32_t frameSizeFor(double sampleRate);

    uint32_t frameSize() const { return frameSize_; }
    uint32_t hopLength() const { return hopLength_; }
    double hopDuration() const { return hopDuration_; }
    double binScale() const { return binScale_; }
    double sampleRate() const { return sampleRate_; }
    const std::vector<double>& displayBandPowers() const { return displayBands_; }
    const LogFrequencyGrid& displayGrid() const { return displayGrid_; }
    const LogFrequencyGrid& curveGrid() const { return curveGrid_; }
    double statisticsCount() const { return count_; }
    const std::vector<double>& curveBandPowers() const { return curveBands_; }

    // Settings the owner chooses before the first prepare.
    bool rawDisplay = false;
    bool statisticsOn = true;
    bool histogramOn = false;
    int integrationMode = 1;
    double powerGain = 1.0;

    // Hand-over of completed frames to processFrame, also taken by the bank for the units that do
    // not transform. Samples are pushed and frames processed on one thread (the audio thread,
    // or a file analysis's own), so a completed frame waits here without any lock: the audio
    // thread never blocks on it.
    AnalyserChannel channel1;
    AnalyserChannel channel2;
    std::vector<float> completed1;
    std::vector<float> completed2;
    bool newFrame = false;
    bool twoChannels = false;
    uint32_t hopCounter = 0;

private:
    void copyCompleted(std::vector<float>& to, const float* from);
    void addBinPowers(const std::vector<float>& spectrum, bool accumulate, std::vector<double>& to);

    std::vector<float> window_;
    double sampleRate_ = 44100.0;
    uint32_t frameSize_ = 0;
    std::vector<double> powerSpectrum_;
    LogFrequencyGrid displayGrid_;
    LogFrequencyGrid curveGrid_;
    std::vector<double> currentBands_;
    std::vector<double> displayBands_;
    // One low-pass per display band, run once per hop.
    std::vector<Biquad> smoothers_;
    // A frame converted in steps, waiting for the next hop.
    std::vector<double> stagedPowers_;
    std::vector<double> stagedBands_;
    bool stagedWaiting_ = false;
    double binScale_ = 1.0;
    double smoothingTime_ = 0.409;
    double hopRateTarget_ = 100.0;
    uint32_t hopLength_ = 0;
    double hopDuration_ = 0.01;

    // Statistics. Histogram bins are 0.1 dB from -60 dB to +60 dB.
    static constexpr int kHistogramBins = 1201;
    struct LevelHistogram
    {
        std::vector<uint32_t> counts = std::vector<uint32_t>(kHistogramBins, 0u);
        uint32_t total = 0;
        double sum = 0.0;
        void clear();
    };
    static const std::vector<double>& levelTable();
    void buildBinSmoothing();
    void sizeStatistics();

    std::vector<double> curveBands_;
    std::vector<double> sums_;
    double count_ = 0.0;
    std::vector<double> peaks_;
    std::vector<LevelHistogram> histograms_;
    // One-pole smoothing across bins, made in prepare so that accumulation never allocates.
    std::vector<double> binB0_, binB1_, binF1_;
    std::vector<uint8_t> binFiltered_;
    std::vector<double> smoothedBins_;
};
} // namespace orv
