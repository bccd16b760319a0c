#pragma once

// A small processor on the maker's base that embeds the product's learn controller and answers
// the data requests the controller sends from curves the tests set, recording its commands.

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/juce/LearnCurveVar.h"
#include "common/CurveFixtures.h"
#include "analysis/juce/OrvanelTemplateLearnController.h"
#include "params/EqualiserParameters.h"
#include "processor/OrvanelAudioProcessor.h"

namespace learntest
{
using namespace orv;

inline juce::var doubles(const std::vector<double>& values)
{
    juce::Array<juce::var> a;
    for (double v : values)
        a.add(v);
    return juce::var(a);
}

using curvefixture::curveOf;
using curvefixture::flatCurve;

class LearnTestProcessor : public orv::OrvanelAudioProcessor
{
public:
    LearnTestProcessor()
        : OrvanelAudioProcessor(orv::createParamManager(),
                                BusesProperties()
                                    .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        joinInstanceRegistry();
    }

    // The product's order: the worker first (it calls into this processor), then the registry.
    ~LearnTestProcessor() override
    {
        controller.stopWorker();
        leaveInstanceRegistry();
    }

    void updateDspParameter(int) override {}
    bool hasLearnData() const override { return learnData.load(); }

    // Answers under the reply lock, like the product; the tests change these fields under the
    // same lock (setUnderLock) once the worker may be asking.
    juce::var handleRequest(int id) override
    {
        switch (id)
        {
            case orv::DataRequest::DisplayFrequencies: return doubles(std::vector<double>(400, 1000.0));
            case orv::DataRequest::DisplaySpectrum: return doubles(std::vector<double>(400, spectrumLevel));
            case orv::DataRequest::CurveFrequencies:
                return answerFrequencies ? doubles(LearnCurve::gridFrequencies()) : juce::var();
            case orv::DataRequest::LiveCurve: return doubles(std::vector<double>(50, liveLevel));
            case orv::DataRequest::LearnedCurve:
                return answerLearnedCurve ? LearnCurveVar::curveToVar(statistics) : juce::var();
            case orv::DataRequest::EqCurve:
                if (! std::exchange(eqCurveArmed, false))
                    return {};
                return doubles(std::vector<double>(50, eqLevel));
            default: return {};
        }
    }

    void handleCommand(int id, const juce::var& value) override
    {
        commands.emplace_back(id, value);
        if (id == orv::DataCommand::SetLearning)
            learning = bool(value);
        // Stands in for audio arriving while the statistics are fed.
        if (learning)
            learnData = true;
        if (id == orv::DataCommand::RequestEqCurve)
            eqCurveArmed = true;
    }

    template <typename F> void setUnderLock(F change)
    {
        const juce::ScopedLock sl(getReplyLock());
        change();
    }

    LearnCurve statistics = flatCurve(-20.0);
    bool answerLearnedCurve = true;
    bool answerFrequencies = true;
    double spectrumLevel = -30.0;
    double liveLevel = -25.0;
    double eqLevel = 3.0;
    bool eqCurveArmed = false;
    bool learning = false;
    std::atomic<bool> learnData{ false };
    std::vector<std::pair<int, juce::var>> commands;

    OrvanelTemplateLearnController controller{ *this };
};
} // namespace learntest
