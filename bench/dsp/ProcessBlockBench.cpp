/*
 * Runs the stereo chain with a single enabled band over 32-frame chunks of quadrature sine, one
 * chunk per benchmark iteration, and reports both frames per second and a real-time counter for
 * each quality argument 0 to 3.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "dsp/chain/TessalyMDsp.h"

using namespace orv;

// Realtime factor of the stereo path: seconds of 48 kHz audio processed per second of CPU,
// in 32-frame chunks, per quality.
static void processBlockRealtime(benchmark::State& state)
{
    const double rate = 48000.0;
    auto dsp = std::make_unique<TessalyMDsp>();
    dsp->stereo.quality = dsp->mono.quality = uint32_t(state.range(0));
    dsp->prepare(rate);
    // The band frequency is given as a fraction of the oversampled rate, so 1000 Hz stays 1000 Hz
    // whatever the quality's oversampling factor.
    dsp->stereo.engine.setBand(0, 0, 2, 1000.0 / (rate * dsp->stereo.oversamplingFactor), 2.0, 2.0, 2.0, 1.0);
    // Mask 1 enables band 0 only; reset follows the band setup.
    dsp->stereo.engine.bandEnableMask = 1;
    dsp->reset();
    SampleBlock<S_Sample> block;
    double phase = 0.0;
    for (auto _ : state)
    {
        block.count = 32;
        // The phase advances 0.05 rad per frame, a tone of about 382 Hz at 48 kHz, and carries on
        // across iterations so the signal has no jumps.
        for (int i = 0; i < 32; ++i, phase += 0.05)
            block[i] = S_Sample(0.3 * std::sin(phase), 0.3 * std::cos(phase));
        dsp->processBlock(block, false, 1);
        benchmark::DoNotOptimize(block.frames[0]);
    }
    state.SetItemsProcessed(state.iterations() * 32);
    // kIsRate divides by the elapsed time, so a value of 1.0 means exactly real time.
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * 32.0 / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(processBlockRealtime)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("quality");
