// Realtime factor of the whole processor (seconds of audio per second of processing): 512-frame
// float blocks at 48 kHz stereo through the host entry, per quality, with the construction
// defaults and with every band, both filters and both exciters on.
//
// processorSpeed prints, per quality and Mixed Phase mode, with six bands on and with the
// "Default" preset: the real-time factor ("x_realtime"), the mean microseconds per 512-frame
// block ("us_per_block") and the worst block of the run ("worst_us"), all in the processing
// thread's CPU time, and the worst block by the wall clock ("worst_wall_us").

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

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

void sixBands(orv::OrvanelTessalyMAudioProcessor& p)
{
    using namespace orv::EqParam;
    const double freqs[] = { 80.0, 220.0, 900.0, 2500.0, 6000.0, 12000.0 };
    const double gains[] = { 3.0, -2.5, 2.0, -4.0, 3.5, -1.5 };
    for (int band = 1; band <= numBands; ++band)
    {
        set(p, bandIndex(band, bandOn), 1.0);
        set(p, bandIndex(band, bandFreq), freqs[band - 1]);
        set(p, bandIndex(band, bandGain), gains[band - 1]);
    }
}

bool loadProgram(orv::OrvanelTessalyMAudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name)
        {
            p.setCurrentProgram(i);
            return true;
        }
    return false;
}

// One long run of 512-frame blocks, each timed on its own so the worst block shows.
void processorSpeed(benchmark::State& state)
{
    const int quality = (int) state.range(0);
    const int mixedPhase = (int) state.range(1);
    const bool defaultPreset = state.range(2) != 0;
    orv::OrvanelTessalyMAudioProcessor p;
    if (defaultPreset)
    {
        if (! loadProgram(p, "Default"))
        {
            state.SkipWithError("no Default preset");
            return;
        }
    }
    else
    {
        sixBands(p);
    }
    set(p, orv::EqParam::qualityParam, quality);
    set(p, orv::EqParam::mixedPhaseParam, mixedPhase);
    p.setRateAndBufferSizeDetails(kRate, kBlock);
    p.prepareToPlay(kRate, kBlock);

    // Noise at about -20 dB, prepared ahead so only the processor is timed.
    const int noiseFrames = 1 << 16;
    juce::AudioBuffer<float> noise(2, noiseFrames);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noiseFrames; ++i)
            noise.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    int offset = 0;
    auto nextInput = [&] {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, offset, kBlock);
        offset = (offset + kBlock) % noiseFrames;
    };
    // Let the refresh thread build the engine objects and the hand-overs finish.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 50; ++i)
        {
            nextInput();
            p.processBlock(buffer, midi);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Thread CPU time: on a machine busy with other work, time spent waiting for a core is not
    // the processor's. The worst block by the wall clock is printed beside it.
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    double total = 0.0, worst = 0.0, worstWall = 0.0;
    for (auto _ : state)
    {
        nextInput();
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = cpuNow();
        p.processBlock(buffer, midi);
        const double seconds = cpuNow() - start;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        state.SetIterationTime(seconds);
        total += seconds;
        worst = std::max(worst, seconds);
        worstWall = std::max(worstWall, wall);
    }
    const double blocks = (double) state.iterations();
    state.counters["x_realtime"] = blocks * kBlock / kRate / total;
    state.counters["us_per_block"] = 1e6 * total / blocks;
    state.counters["worst_us"] = 1e6 * worst;
    state.counters["worst_wall_us"] = 1e6 * worstWall;
    static const char* names[] = { "Precise", "Insane", "Eco", "Live" };
    static const char* modes[] = { "Off", "Pan", "Width", "Pan+Width" };
    state.SetLabel(std::string(names[quality]) + " MP " + modes[mixedPhase]
                   + (defaultPreset ? " Default preset" : " six bands"));
}

// About 43 s of audio per line.
void speedArgs(benchmark::internal::Benchmark* b)
{
    for (int preset : { 0, 1 })
    {
        for (int quality : { 0, 1 })
            for (int mixedPhase : { 0, 3 })
                b->Args({ quality, mixedPhase, preset });
        b->Args({ 2, 0, preset });
        b->Args({ 3, 0, preset });
    }
}

BENCHMARK(processorRealtime)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
BENCHMARK(processorSpeed)
    ->Apply(speedArgs)
    ->ArgNames({ "quality", "mixedPhase", "defaultPreset" })
    ->UseManualTime()
    ->Iterations(4000)
    ->Unit(benchmark::kMicrosecond);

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
