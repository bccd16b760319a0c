#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "params/EqualiserParameters.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"

namespace producttest
{
using orv::OrvanelTessalyMAudioProcessor;

inline juce::AudioProcessor::BusesLayout layoutOf(int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return layout;
}

inline void setValue(OrvanelTessalyMAudioProcessor& p, int index, double value)
{
    orv::Parameter& param = p.getParamManager().getParameter(index);
    param.setValue(value, true);
    param.setChangeFlags(orv::ChangeFlags::allConsumers);
}

// A prepared processor with a given main layout; parameters set before preparing reach the
// engine through the preparation's full flush.
inline std::unique_ptr<OrvanelTessalyMAudioProcessor> makeProcessor(int channels, double rate = 48000.0,
                                                                    int block = 512)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    p->setBusesLayout(layoutOf(channels));
    p->setRateAndBufferSizeDetails(rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

inline void process(OrvanelTessalyMAudioProcessor& p, juce::AudioBuffer<double>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

// Runs a whole signal through in blocks and returns the output of channel 0.
inline std::vector<double> run(OrvanelTessalyMAudioProcessor& p, const std::vector<double>& input, int channels,
                               int block = 512)
{
    std::vector<double> output(input.size());
    juce::AudioBuffer<double> buffer(channels, block);
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t>((size_t) block, input.size() - start);
        buffer.setSize(channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, input[start + (size_t) i]);
        process(p, buffer);
        for (int i = 0; i < n; ++i)
            output[start + (size_t) i] = buffer.getSample(0, i);
    }
    return output;
}

// Quality, Mixed Phase or the fixed latency changed while prepared: the new chain is built off
// the audio thread and faded in over the next blocks. Builds it here (rather than waiting for
// the refresh thread) and plays silence until the new chain plays alone.
inline void completeChainSwitch(OrvanelTessalyMAudioProcessor& p, int channels = 2, int block = 512)
{
    juce::AudioBuffer<double> silence(channels, block);
    for (int i = 0; i < 1000 && p.isChainSwitchPending(); ++i)
    {
        p.buildRequestedChain();
        silence.clear();
        process(p, silence);
    }
}

inline size_t peakIndex(const std::vector<double>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}
} // namespace producttest
