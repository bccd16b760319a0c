#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace orvfuzz
{
// One block through a prepared processor, as its host's audio thread plays it after a restore:
// the block takes over the chain the restore built for the restored settings and applies the
// values it left flagged, so what a restored state does there is fuzzed too, not only its reading.
inline void playOneBlock(juce::AudioProcessor& processor, int blockSize)
{
    static juce::AudioBuffer<float> buffer;
    static juce::MidiBuffer midi;
    const int channels = juce::jmax(1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != blockSize)
        buffer.setSize(channels, blockSize);
    // A quiet sine, fresh each time (the block leaves its output in the buffer).
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(ch, i, 0.25f * std::sin(0.05f * float(i)));
    midi.clear();
    const juce::ScopedLock callbackGuard(processor.getCallbackLock());
    processor.processBlock(buffer, midi);
}
} // namespace orvfuzz
