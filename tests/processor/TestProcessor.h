#pragma once

#include <functional>
#include <vector>

#include "params/EqualiserParameters.h"
#include "processor/OrvanelAudioProcessor.h"

namespace orvtest
{
// A small product on the processor base: it records what the base hands to the engine and to
// the audio callback, and answers data requests with counters.
class TestProcessor : public orv::OrvanelAudioProcessor
{
public:
    TestProcessor()
        : OrvanelAudioProcessor(orv::createParamManager(),
                                BusesProperties()
                                    .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        joinInstanceRegistry();
    }

    ~TestProcessor() override { leaveInstanceRegistry(); }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

    void updateDspParameter(int index) override
    {
        applied.push_back(index);
        if (onUpdate)
            onUpdate(index);
    }

    // Halves the signal, so a converted block shows it went through the double path.
    void processBlockDoubleWithBypass(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed) override
    {
        lastBypassed = bypassed;
        lastDoubleBuffer = &buffer;
        seenChannels.clear();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            seenChannels.emplace_back(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + buffer.getNumSamples());
            if (! bypassed)
                buffer.applyGain(ch, 0, buffer.getNumSamples(), 0.5);
        }
        if (onBlock)
            onBlock();
    }

    juce::var handleRequest(int id) override
    {
        ++requestsAnswered;
        answeredOn = juce::Thread::getCurrentThreadId();
        if (voidAnswers)
            return {};
        return juce::var(id * 100 + requestsAnswered);
    }

    void handleCommand(int id, const juce::var& value) override { commands.emplace_back(id, value); }

    // Stands in for data that needs a block to end (bit i for id i) while only a try is allowed.
    uint32_t captureForReplies(uint32_t ids, bool mayWait) override
    {
        ++captures;
        return mayWait ? ids : ids & ~unavailable;
    }

    // The program of that name in the host's list; -1 when none has it.
    int programNamed(const juce::String& name)
    {
        for (int i = 0; i < getNumPrograms(); ++i)
            if (getProgramName(i) == name)
                return i;
        return -1;
    }

    // Clears every parameter's engine bit, so a test starts from a quiet engine.
    void settleEngine()
    {
        auto& m = getParamManager();
        for (int i = 0; i < m.getNumParameters(); ++i)
            m.getParameter(i).testAndClearChangeFlags(orv::ChangeFlags::allConsumers);
        applied.clear();
    }

    std::vector<int> applied;
    std::function<void(int)> onUpdate;
    std::function<void()> onBlock;
    bool lastBypassed = false;
    const juce::AudioBuffer<double>* lastDoubleBuffer = nullptr;
    std::vector<std::vector<double>> seenChannels;
    std::atomic<int> requestsAnswered{ 0 };
    std::atomic<juce::Thread::ThreadID> answeredOn{ nullptr };
    bool voidAnswers = false;
    uint32_t unavailable = 0;
    int captures = 0;
    std::vector<std::pair<int, juce::var>> commands;
};
} // namespace orvtest
