#pragma once

// Four analyser units fed together: [0] both channels (mean power), [1] channel 1, [2] channel 2,
// [3] the side, half the difference of the channels. Only unit 0 transforms; the others take
// copies of its completed frames.

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "dsp/analyser/LearnCurve.h"
#include "dsp/analyser/SlicedFrameTransform.h"
#include "dsp/analyser/SpectrumAnalyser.h"
#include "dsp/SampleTypes.h"

namespace orv
{
class SpectrumAnalyserBank
{
public:
    explicit SpectrumAnalyserBank(double gain);

    // The level trim of a bank fed with both channels of a stereo signal; a mono bank runs at
    // unity. The live chain and the file analyser share it, so their curves compare.
    static constexpr double stereoTrimDb = -10.063;
    static double inputGainFor(bool stereo) { return stereo ? std::pow(10.0, stereoTrimDb / 20.0) : 1.0; }

    // Whether a completed frame's transforms and conversions are spread over the blocks that fill
    // the next frame (the bank then shows each frame half a frame later than it completed),
    // instead of all running in the block where it completed. For banks fed on the audio
    // thread, where one block carrying all of it would set how many instances fit; a bank fed
    // from a file keeps the immediate path. Set before prepare.
    void setSpreadFrameWork(bool on);
    bool spreadsFrameWork() const { return spread_; }

    // Sizes the units and plans their transforms. With stopRequest raised it gives up between
    // the units and returns false, the bank left to be prepared again.
    bool prepare(double sampleRate, const std::atomic<bool>* stopRequest = nullptr);
    void processStereoBlock(const SampleBlock<S_Sample>& block);
    void processMonoBlock(const SampleBlock<double>& block);
    void computeSideFrame();
    void reset();
    void setStatistics(bool on);
    // Which units show their band powers raw rather than smoothed, for the stereo mode the
    // display draws (0 off, 1 width, 2 balance): the channel units are smoothed under balance,
    // the side unit under width, and the joint unit is raw only under balance while not
    // learning.
    void setStereoDisplayMode(int mode, bool learning);
    void resetStatistics();

    // The bank's long-term statistics as a curve: after mono feeding every point is unit 0's
    // peak-or-gated level; after stereo feeding the channels' levels are their means and the
    // joint and side levels are peak-or-gated.
    void getLearnedCurve(LearnCurve& curve) const;

    SpectrumAnalyser& unit(int i) { return *units_[static_cast<std::size_t>(i)]; }
    const SpectrumAnalyser& unit(int i) const { return *units_[static_cast<std::size_t>(i)]; }

    bool sideOn = false;
    bool fedByMono = false;
    // Raised whenever the display levels or the statistics change, so whoever hands them to
    // another thread copies them only after a change.
    uint32_t displayUpdates = 0;
    uint32_t statisticsUpdates = 0;

private:
    void runHops(SpectrumAnalyser& unit, int frames);
    // The hops of a stereo block: the channel units, the joint unit, the side unit when it runs.
    void runStereoHops(int frames, bool sideOn);
    bool spreading() const { return spread_ && transform_.ready() && transform_.size() == unit(0).frameSize(); }
    // The spread path: a frame completed (the one before it is finished and handed to the
    // display path first), and the share of the work that falls on a block.
    void frameCompleted(bool mono);
    void runStagedShare();
    void runStagedWork(int upTo);
    void runStagedStep(int step);
    void abandonStagedWork() { stagedActive_ = false; }

    bool spread_ = false;
    SlicedFrameTransform transform_;
    bool stagedActive_ = false;
    bool stagedMono_ = false;
    bool stagedSide_ = false;
    int stagedDone_ = 0;
    int stagedSteps_ = 0;
    uint32_t stagedElapsed_ = 0;

    std::array<std::unique_ptr<SpectrumAnalyser>, 4> units_;
};
} // namespace orv
