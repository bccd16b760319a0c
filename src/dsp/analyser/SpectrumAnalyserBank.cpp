/*
 * Feeds four analysers from one input. Unit 0 takes the samples and is the only one that
 * transforms. Units 1 to 3 take copies of its completed frames (channel 1, channel 2, half their
 * difference), and each unit hops on its own counter. On the immediate path a completed frame is
 * converted within its block. On the spread path a SlicedFrameTransform and the units' stage
 * methods run as numbered steps over the following half frame, and the staged frames are marked
 * ready when the next frame completes. prepare must run first, and prepare, reset and
 * resetStatistics drop any unfinished staged work.
 */
#include "dsp/analyser/SpectrumAnalyserBank.h"

#include <algorithm>

namespace orv
{
SpectrumAnalyserBank::SpectrumAnalyserBank(double gain)
{
    for (auto& unit : units_)
        unit = std::make_unique<SpectrumAnalyser>(gain);
    // Units 1 to 3 start raw; unit 0 is smoothed until setStereoDisplayMode says otherwise.
    for (int i = 1; i < 4; ++i)
        unit(i).rawDisplay = true;
}

void SpectrumAnalyserBank::setSpreadFrameWork(bool on) { spread_ = on; }

bool SpectrumAnalyserBank::prepare(double sampleRate, const std::atomic<bool>* stopRequest)
{
    // Dropped first so that no staged step runs on buffers that prepare resizes.
    abandonStagedWork();
    for (auto& unit : units_)
    {
        if (stopRequest != nullptr && stopRequest->load())
            return false;
        unit->prepare(sampleRate);
    }
    if (stopRequest != nullptr && stopRequest->load())
        return false;
    if (spread_)
        transform_.setSize(unit(0).frameSize());
    else
        transform_.release();
    // Where the sliced transform could not be made, the frames transform themselves as before.
    const bool defer = spreading();
    for (AnalyserChannel* channel : { &unit(0).channel1, &unit(0).channel2 })
        for (AnalyserFrame& frame : channel->frames)
            frame.deferTransform = defer;
    ++displayUpdates;
    ++statisticsUpdates;
    return true;
}

void SpectrumAnalyserBank::setStatistics(bool on)
{
    for (auto& unit : units_)
        unit->statisticsOn = on;
}

void SpectrumAnalyserBank::setStereoDisplayMode(int mode, bool learning)
{
    unit(0).rawDisplay = ! learning && mode >= 2;
    unit(1).rawDisplay = mode != 2;
    unit(2).rawDisplay = mode != 2;
    unit(3).rawDisplay = mode != 1;
}

void SpectrumAnalyserBank::runHops(SpectrumAnalyser& u, int frames)
{
    if (u.hopLength() == 0)
        return;
    // Several hops can fall in one block: with a hop of 512, a 1200-sample block from counter 0
    // runs two and leaves 176.
    u.hopCounter += uint32_t(frames);
    while (u.hopCounter >= u.hopLength())
    {
        // Read before processFrame clears the flags, so that statistics only take hops that
        // consumed a converted frame.
        const bool converted = u.convertedFrameWaiting();
        u.processFrame();
        ++displayUpdates;
        u.hopCounter -= u.hopLength();
        if (converted && u.statisticsOn)
        {
            u.accumulateStatistics();
            ++statisticsUpdates;
        }
    }
}

void SpectrumAnalyserBank::processStereoBlock(const SampleBlock<S_Sample>& block)
{
    SpectrumAnalyser& both = unit(0);
    if (spreading())
    {
        const float* window = both.window();
        int lastCompletion = -1;
        for (int i = 0; i < block.count; ++i)
        {
            // The channels are fed directly, not through pushStereoSample, because on this path
            // completed1/completed2 are filled by the transform slices.
            const bool completed = both.channel1.pushSample(window, float(block.frames[i].left()));
            both.channel2.pushSample(window, float(block.frames[i].right()));
            if (completed)
            {
                frameCompleted(false);
                lastCompletion = i;
            }
        }
        // Counts only the samples after the last completion, because frameCompleted restarts the
        // count. A 256-sample block completing at sample 100 adds 155.
        stagedElapsed_ += uint32_t(lastCompletion >= 0 ? block.count - 1 - lastCompletion : block.count);
        runStereoHops(block.count, sideOn);
        runStagedShare();
        return;
    }
    bool completed = false;
    for (int i = 0; i < block.count; ++i)
        completed |= both.pushStereoSample(float(block.frames[i].left()), float(block.frames[i].right()));
    if (completed)
    {
        // Units 1 to 3 are fed on this thread only, so they take their copies without locking.
        unit(1).completed1 = both.completed1;
        unit(1).twoChannels = false;
        unit(1).newFrame = true;
        unit(2).completed1 = both.completed2;
        unit(2).twoChannels = false;
        unit(2).newFrame = true;
        both.twoChannels = true;
        both.newFrame = true;
        if (sideOn)
            computeSideFrame();
    }
    runStereoHops(block.count, sideOn);
}

void SpectrumAnalyserBank::runStereoHops(int frames, bool sideOn)
{
    runHops(unit(1), frames);
    runHops(unit(2), frames);
    runHops(unit(0), frames);
    if (sideOn)
        runHops(unit(3), frames);
    // Records stereo feeding for getLearnedCurve.
    fedByMono = false;
}

void SpectrumAnalyserBank::processMonoBlock(const SampleBlock<double>& block)
{
    SpectrumAnalyser& both = unit(0);
    if (spreading())
    {
        const float* window = both.window();
        int lastCompletion = -1;
        for (int i = 0; i < block.count; ++i)
            if (both.channel1.pushSample(window, float(block.frames[i])))
            {
                frameCompleted(true);
                lastCompletion = i;
            }
        stagedElapsed_ += uint32_t(lastCompletion >= 0 ? block.count - 1 - lastCompletion : block.count);
        runHops(both, block.count);
        fedByMono = true;
        runStagedShare();
        return;
    }
    for (int i = 0; i < block.count; ++i)
        both.pushMonoSample(float(block.frames[i]));
    runHops(both, block.count);
    fedByMono = true;
}

namespace
{
// After the transform slices: one step for the copies to the channel and side units, then per
// unit one step of bin powers (two for the joint unit's two channels) and kBandSteps of bands.
constexpr int kCopyStep = 1;
constexpr int kBandSteps = 2;
} // namespace

void SpectrumAnalyserBank::frameCompleted(bool mono)
{
    SpectrumAnalyser& both = unit(0);
    if (stagedActive_)
    {
        // The frame before is finished (normally it already is) and shown from the next hop.
        runStagedWork(stagedSteps_);
        if (stagedMono_)
        {
            both.stagedReady();
        }
        else
        {
            // Marks the same units that were staged: three, or four when the side was on at that
            // completion.
            for (int u = 0; u < (stagedSide_ ? 4 : 3); ++u)
                unit(u).stagedReady();
        }
        ++displayUpdates;
    }
    stagedActive_ = true;
    stagedMono_ = mono;
    stagedSide_ = ! mono && sideOn;
    stagedDone_ = 0;
    stagedElapsed_ = 0;
    transform_.start(both.channel1.completedSamples(), mono ? nullptr : both.channel2.completedSamples());
    const int perUnit = 1 + kBandSteps;
    // Mono needs the slices plus one power step and two band steps. Stereo needs the slices, the
    // copy step, three steps per unit and one more for unit 0's second channel. With 8 slices and
    // the side on, that is 8 + 1 + 12 + 1 = 22.
    stagedSteps_ = transform_.sliceCount() + (mono ? perUnit : kCopyStep + (stagedSide_ ? 4 : 3) * perUnit + 1);
}

void SpectrumAnalyserBank::runStagedShare()
{
    // In proportion to the samples since the frame completed, so that the work is done by the
    // time the next frame completes and each block carries about the same part of it.
    const uint32_t span = std::max<uint32_t>(unit(0).frameSize() / 2, 1);
    const uint32_t elapsed = std::min(stagedElapsed_, span);
    // Rounds up: 22 steps, a span of 2048 and 512 elapsed give ceil(5.5) = 6.
    runStagedWork(int((uint64_t(stagedSteps_) * elapsed + span - 1) / span));
}

void SpectrumAnalyserBank::runStagedWork(int upTo)
{
    if (! stagedActive_)
        return;
    upTo = std::min(upTo, stagedSteps_);
    // Steps run strictly in order and never repeat, as stagedDone_ only advances.
    while (stagedDone_ < upTo)
        runStagedStep(stagedDone_++);
}

void SpectrumAnalyserBank::runStagedStep(int step)
{
    SpectrumAnalyser& both = unit(0);
    const int slices = transform_.sliceCount();
    if (step < slices)
    {
        transform_.runSlice(step, both.completed1.data(), stagedMono_ ? nullptr : both.completed2.data());
        return;
    }
    step -= slices;
    // Each unit converts like processFrame: its bin powers, then its bands.
    auto convert = [](SpectrumAnalyser& u, int s, bool twoChannels) {
        const int powerSteps = twoChannels ? 2 : 1;
        if (s < powerSteps)
        {
            u.stagePowers(s + 1, s + 1 == powerSteps);
            return;
        }
        s -= powerSteps;
        const int points = SpectrumAnalyser::kDisplayPoints;
        // The two band steps cover points 0 to 199 and 200 to 399.
        u.stageBands(points * s / kBandSteps, points * (s + 1) / kBandSteps);
    };
    if (stagedMono_)
    {
        convert(both, step, false);
        return;
    }
    if (step < kCopyStep)
    {
        // The channel units and the side take their spectra from the joint unit's, as the
        // immediate path does.
        unit(1).completed1 = both.completed1;
        unit(2).completed1 = both.completed2;
        if (stagedSide_)
        {
            SpectrumAnalyser& side = unit(3);
            for (std::size_t i = 0; i < side.completed1.size(); ++i)
            {
                const float a = i < both.completed1.size() ? both.completed1[i] : 0.0f;
                const float b = i < both.completed2.size() ? both.completed2[i] : 0.0f;
                // Matches computeSideFrame but sets no flag; the side is marked through
                // stagedReady in frameCompleted.
                side.completed1[i] = (a - b) * 0.5f;
            }
        }
        return;
    }
    step -= kCopyStep;
    const int perUnit = 1 + kBandSteps;
    // Units in the order the hops run them: 1, 2, 0 (two channels), then the side.
    if (step < 2 * perUnit)
    {
        convert(unit(1 + step / perUnit), step % perUnit, false);
        return;
    }
    step -= 2 * perUnit;
    if (step < perUnit + 1)
    {
        convert(both, step, true);
        return;
    }
    step -= perUnit + 1;
    if (stagedSide_)
        convert(unit(3), step, false);
}

void SpectrumAnalyserBank::computeSideFrame()
{
    const SpectrumAnalyser& both = unit(0);
    SpectrumAnalyser& side = unit(3);
    for (std::size_t i = 0; i < side.completed1.size(); ++i)
    {
        const float a = i < both.completed1.size() ? both.completed1[i] : 0.0f;
        const float b = i < both.completed2.size() ? both.completed2[i] : 0.0f;
        // The transform is linear, so half the difference of the two spectra is the spectrum of
        // half the difference signal. Values past unit 0's sizes read as 0.
        side.completed1[i] = (a - b) * 0.5f;
    }
    side.twoChannels = false;
    side.newFrame = true;
}

void SpectrumAnalyserBank::reset()
{
    abandonStagedWork();
    for (auto& unit : units_)
    {
        // Means and peaks are kept; only positions and histograms restart.
        unit->resetPositions();
        unit->clearHistograms();
    }
    ++displayUpdates;
    ++statisticsUpdates;
}

void SpectrumAnalyserBank::resetStatistics()
{
    abandonStagedWork();
    for (auto& unit : units_)
        unit->resetStatistics();
    ++displayUpdates;
    ++statisticsUpdates;
}

void SpectrumAnalyserBank::getLearnedCurve(LearnCurve& curve) const
{
    double joint[LearnCurve::kPoints], left[LearnCurve::kPoints], right[LearnCurve::kPoints], side[LearnCurve::kPoints];
    unit(0).getPeakOrGatedSpectrumDb(joint);
    // After mono feeding, only unit 0's level exists, so every point is built from it alone.
    if (fedByMono)
    {
        for (int k = 0; k < LearnCurve::kPoints; ++k)
            curve[k] = LearnCurvePoint::monoPoint(joint[k]);
        return;
    }
    unit(1).getMeanSpectrumDb(left);
    unit(2).getMeanSpectrumDb(right);
    unit(3).getPeakOrGatedSpectrumDb(side);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        curve[k] = { joint[k], left[k], right[k], side[k], 0 };
}
} // namespace orv
