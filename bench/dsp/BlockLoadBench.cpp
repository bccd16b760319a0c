// How evenly the engine's work falls on the host's blocks. A host runs many instances in one
// block period, so the block that costs most, not the mean, sets how many fit: a change that
// piles work onto some blocks must show here even when the real-time factor improves.
//
// blockLoad prints, per mode, host block size and analysers (48 kHz stereo, six bands, the chain
// fed in the engine's 32-frame chunks as the processor does; with "analysers" 1 the output feeds
// the spectrum analysers and every block ends by handing their values to the window, as while
// the display is shown; with 0 they rest, as while the window is closed), from the
// processing thread's CPU time of every block of 30 s of audio, each block's least time over
// five passes: the mean ("mean_us"), the 99th percentile ("p99_us") and the heaviest block
// ("max_us"), their ratios to the mean ("p99_ratio", "max_ratio"), the real-time factor of a
// further pass timed as a whole ("x_realtime"), and the worst single block timed
// ("raw_max_us"), hiccups of the machine included. Thread CPU time leaves out time spent
// waiting for a core on a busy machine; for figures to compare, run with repetitions and read
// the medians, e.g. --benchmark_repetitions=3 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dsp/analyser/AnalyserFeed.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 32;
constexpr double kSeconds = 30.0;
// The tap the processor passes while the window shows the analyser of the output.
constexpr int kOutputTap = 2;

struct Mode
{
    const char* name;
    uint32_t quality;
    uint32_t mixedPhase;
};

// Pan+Width (3) is the default Mixed Phase mode.
const Mode kModes[] = {
    { "Precise MP Pan+Width", kQualityPrecise, 3 }, { "Insane MP Pan+Width", kQualityInsane, 3 },
    { "Precise MP Off", kQualityPrecise, 0 },       { "Live", kQualityLive, 0 },
    { "Insane MP Off", kQualityInsane, 0 },         { "Eco", kQualityEco, 0 },
};

template <typename T> void sixBands(TessalyMDspHolder<T>& holder)
{
    const double hz[6] = { 80.0, 220.0, 900.0, 2500.0, 6000.0, 12000.0 };
    const double db[6] = { 3.0, -2.5, 2.0, -4.0, 3.5, -1.5 };
    const double widthDb[6] = { 0.0, 2.0, 0.0, -3.0, 0.0, 4.0 };
    // Bands with a balance give the left and right channels phase corrections of their own, and
    // the widths one for the side: every correction filter of Pan+Width runs.
    const double balance[6] = { 1.0, 1.0, 1.4, 0.8, 1.0, 1.0 };
    for (int b = 0; b < 6; ++b)
    {
        BandParams p;
        p.on = 1;
        p.shape = (b == 0 || b == 5) ? 1 : 0;
        p.qIndex = 2;
        p.frequency = hz[b] / (kRate * holder.oversamplingFactor);
        p.gain = std::pow(10.0, db[b] / 20.0);
        p.width = std::pow(10.0, widthDb[b] / 20.0);
        p.balance = balance[b];
        holder.setBandEnabled(b, true);
        holder.setBand(b, p);
    }
}

std::unique_ptr<TessalyMDsp> makeChain(const Mode& mode)
{
    auto dsp = std::make_unique<TessalyMDsp>();
    dsp->stereo.quality = dsp->mono.quality = mode.quality;
    dsp->stereo.mixedPhaseMode = dsp->mono.mixedPhaseMode = mode.mixedPhase;
    dsp->stereo.mixedPhase.setMixedMode(mode.mixedPhase);
    dsp->mono.mixedPhase.setMixedMode(mode.mixedPhase);
    dsp->channelMode = kModeStereo;
    dsp->prepare(kRate);
    dsp->reset();
    sixBands(dsp->stereo);
    dsp->refreshActiveObject();
    return dsp;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void blockLoad(benchmark::State& state)
{
    const Mode& mode = kModes[state.range(0)];
    const int blockFrames = int(state.range(1));
    const bool analysers = state.range(2) != 0;
    const int tap = analysers ? kOutputTap : 0;

    // Noise at about -20 dB with a tone on each side, prepared ahead so only the chain is timed.
    const int inputFrames = 1 << 16;
    std::vector<S_Sample> input(static_cast<size_t>(inputFrames));
    uint32_t seed = 1;
    for (int i = 0; i < inputFrames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = 0.2 * (double(seed >> 8) / double(1u << 24) - 0.5);
        const double t = i / kRate;
        input[size_t(i)] = S_Sample(noise + 0.1 * std::sin(2.0 * M_PI * 440.0 * t),
                                    0.7 * noise + 0.1 * std::sin(2.0 * M_PI * 3100.0 * t));
    }

    // Every pass runs a fresh chain over the same input, so block b does the same work in each
    // pass: the least time a block took over the passes is the chain's own work, without the
    // interrupts and cache losses one pass happened to catch there.
    const int blocks = int(kSeconds * kRate / blockFrames);
    std::vector<double> least(static_cast<size_t>(blocks), HUGE_VAL);
    double rawWorst = 0.0;
    SampleBlock<S_Sample> chunk;
    std::unique_ptr<TessalyMDsp> dsp;
    std::unique_ptr<AnalyserFeed> feed;
    int offset = 0;
    auto runBlock = [&] {
        for (int done = 0; done < blockFrames; done += kChunk)
        {
            chunk.count = std::min(kChunk, blockFrames - done);
            for (int i = 0; i < chunk.count; ++i)
                chunk.frames[i] = input[size_t((offset + i) % inputFrames)];
            offset = (offset + chunk.count) % inputFrames;
            dsp->processBlock(chunk, false, tap);
            benchmark::DoNotOptimize(chunk.frames[0]);
        }
        if (analysers)
            feed->publishChanges(dsp->stereo.analysers, true);
    };
    auto start = [&] {
        dsp = makeChain(mode);
        feed = std::make_unique<AnalyserFeed>();
        offset = 0;
        // Past the start-up crossfades and the filling of every delay.
        for (int i = 0; i < int(kRate / blockFrames); ++i)
            runBlock();
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        start();
        state.ResumeTiming();
        for (int b = 0; b < blocks; ++b)
        {
            const double from = threadSeconds();
            runBlock();
            const double seconds = threadSeconds() - from;
            least[size_t(b)] = std::min(least[size_t(b)], seconds);
            rawWorst = std::max(rawWorst, seconds);
        }
    }
    // The real-time factor from one more pass timed as a whole: reading the thread's clock is a
    // system call, and at small blocks its share of each timed block is not the chain's work.
    start();
    const double passStart = threadSeconds();
    for (int b = 0; b < blocks; ++b)
        runBlock();
    const double pass = threadSeconds() - passStart;

    double total = 0.0;
    for (double t : least)
        total += t;
    const double mean = total / blocks;
    std::vector<double> sorted = least;
    const size_t p99Index = size_t(std::ceil(0.99 * blocks)) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + long(p99Index), sorted.end());
    const double p99 = sorted[p99Index];
    const double heaviest = *std::max_element(least.begin(), least.end());
    state.counters["mean_us"] = 1e6 * mean;
    state.counters["p99_us"] = 1e6 * p99;
    state.counters["max_us"] = 1e6 * heaviest;
    state.counters["p99_ratio"] = p99 / mean;
    state.counters["max_ratio"] = heaviest / mean;
    state.counters["x_realtime"] = blocks * blockFrames / kRate / pass;
    state.counters["raw_max_us"] = 1e6 * rawWorst;
    state.SetLabel(std::string(mode.name) + ", " + std::to_string(blockFrames) + " frames"
                   + (analysers ? ", analysers fed" : ""));
}
} // namespace

BENCHMARK(blockLoad)
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5 }, { 64, 512 }, { 0, 1 } })
    ->ArgNames({ "mode", "frames", "analysers" })
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
