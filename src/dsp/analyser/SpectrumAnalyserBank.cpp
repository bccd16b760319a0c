#include "dsp/analyser/SpectrumAnalyserBank.h"

namespace orv
{
SpectrumAnalyserBank::SpectrumAnalyserBank(double gain)
{
    for (auto& unit : units_)
        unit = std::make_unique<SpectrumAnalyser>(gain);
    for (int i = 1; i < 4; ++i)
        unit(i).rawDisplay = true;
}

void SpectrumAnalyserBank::prepare(double sampleRate)
{
    for (auto& unit : units_)
        unit->prepare(sampleRate);
    ++displayUpdates;
    ++statisticsUpdates;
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
    u.hopCounter += uint32_t(frames);
    while (u.hopCounter >= u.hopLength())
    {
        const bool converted = u.newFrame;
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
    runHops(unit(1), block.count);
    runHops(unit(2), block.count);
    runHops(unit(0), block.count);
    if (sideOn)
        runHops(unit(3), block.count);
    fedByMono = false;
}

void SpectrumAnalyserBank::processMonoBlock(const SampleBlock<double>& block)
{
    SpectrumAnalyser& both = unit(0);
    for (int i = 0; i < block.count; ++i)
        both.pushMonoSample(float(block.frames[i]));
    runHops(both, block.count);
    fedByMono = true;
}

void SpectrumAnalyserBank::computeSideFrame()
{
    const SpectrumAnalyser& both = unit(0);
    SpectrumAnalyser& side = unit(3);
    for (std::size_t i = 0; i < side.completed1.size(); ++i)
    {
        const float a = i < both.completed1.size() ? both.completed1[i] : 0.0f;
        const float b = i < both.completed2.size() ? both.completed2[i] : 0.0f;
        side.completed1[i] = (a - b) * 0.5f;
    }
    side.twoChannels = false;
    side.newFrame = true;
}

void SpectrumAnalyserBank::reset()
{
    for (auto& unit : units_)
    {
        unit->resetPositions();
        unit->clearHistograms();
    }
    ++displayUpdates;
    ++statisticsUpdates;
}

void SpectrumAnalyserBank::resetStatistics()
{
    for (auto& unit : units_)
        unit->resetStatistics();
    ++displayUpdates;
    ++statisticsUpdates;
}

void SpectrumAnalyserBank::getLearnedCurve(LearnCurve& curve) const
{
    double joint[LearnCurve::kPoints], left[LearnCurve::kPoints], right[LearnCurve::kPoints], side[LearnCurve::kPoints];
    unit(0).getPeakOrGatedSpectrumDb(joint);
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
