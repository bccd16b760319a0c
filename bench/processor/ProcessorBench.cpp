// Realtime factor of the whole processor (seconds of audio per second of processing): 512-frame
// float blocks at 48 kHz stereo through the host entry, per quality, with the "Default" preset
// and with every band, both filters and both exciters on.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

#include "params/EqualiserParameters.h"
#include "processor/OrvanelTessalyMAudioProcessor.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void set(orv::OrvanelTessalyMAudioProcessor& p, int index, double value)
{
    auto& param = p.getParamManager().getParameter(index);
    param.setValue(value, true);
    param.setChangeFlags(orv::ChangeFlags::allConsumers);
}

void everythingOn(orv::OrvanelTessalyMAudioProcessor& p)
{
    using namespace orv::EqParam;
    const double freqs[] = { 60.0, 250.0, 900.0, 2500.0, 6000.0, 12000.0 };
    for (int band = 1; band <= numBands; ++band)
    {
        set(p, bandIndex(band, bandOn), 1.0);
        set(p, bandIndex(band, bandFreq), freqs[band - 1]);
        set(p, bandIndex(band, bandGain), band % 2 == 0 ? 3.0 : -2.5);
        set(p, bandIndex(band, bandStereoWidth), band % 3 == 0 ? 2.0 : 0.0);
    }
    set(p, highPassOn, 2.0);
    set(p, hpFreqParam, 30.0);
    set(p, lfElliptical, 1.0);
    set(p, lpBypassParam, 1.0);
    set(p, lowPassFreq, 18000.0);
    set(p, newNonlinearity, 1.0);
    set(p, lfExciterOn, 1.0);
    set(p, hfExciterOn, 1.0);
}

void processorRealtime(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const bool full = state.range(1) != 0;
    orv::OrvanelTessalyMAudioProcessor p;
    if (full)
        everythingOn(p);
    set(p, orv::EqParam::qualityParam, quality);
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    juce::Random random(1);
    for (int i = 0; i < 40; ++i)
        p.processBlock(buffer, midi);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime"] =
        benchmark::Counter(kBlock / kRate * (double) state.iterations(), benchmark::Counter::kIsRate);
    static const char* names[] = { "Precise", "Insane", "Eco", "Live" };
    state.SetLabel(juce::String(names[quality]).toStdString() + (full ? " all on" : " Default"));
}
} // namespace

BENCHMARK(processorRealtime)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The processor reads and writes its settings files: keep the user's own out of it.
    const auto folder = juce::File::createTempFile("orv-bench");
    folder.createDirectory();
    setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    folder.deleteRecursively();
    return result;
}
