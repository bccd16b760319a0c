// How long each smart operation takes on a typical learned curve against a sloped reference.

#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/OperationCatalogue.h"
#include "analysis/OperationProcessor.h"
#include "OperationTestSupport.h"

using namespace orv;

namespace
{
OperationInput typicalInput(int operation)
{
    OperationInput in;
    in.operation = operation;
    in.request = optest::request(0.75, true);
    in.request[OperationRequest::matchLoudness] = 1.0;
    in.learned = optest::curveOf(
        [](double f) { return -20.0 + 3.0 * std::sin(std::log2(f) * 1.7) + 1.5 * std::cos(std::log2(f) * 3.1); });
    in.hasLearnedInput = true;
    in.reference = optest::curveOf([](double f) { return -18.0 - 3.0 * std::log2(f / 1000.0) / 4.0; }, 8.0);
    in.hasReference = true;
    in.frequencies = optest::grid();
    return in;
}

// A cold cache each time: the user runs an operation once per click.
void operation(benchmark::State& state)
{
    const int o = (int) state.range(0);
    const OperationInput in = typicalInput(o);
    state.SetLabel(OperationCatalogue::operationNames()[(size_t) o]);
    for (auto _ : state)
    {
        OperationCache cache;
        benchmark::DoNotOptimize(runOperation(in, cache));
    }
}
} // namespace

BENCHMARK(operation)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
