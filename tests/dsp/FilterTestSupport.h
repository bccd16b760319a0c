#pragma once

// Helpers for the filter tests: run impulses through engines and stages, then measure them with
// the signal helpers.

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/BandTestSupport.h"
#include "SignalTestSupport.h"
#include "dsp/SampleTypes.h"
#include "dsp/engine/EngineStageSetters.h"
#include "dsp/engine/TessalyMEngine.h"

namespace filtertest
{
using namespace orv;
using namespace signaltest;

// Runs `length` frames through a block function in blocks of 32.
template <typename T>
std::vector<T> runBlocks(const std::vector<T>& input, const std::function<void(SampleBlock<T>&)>& process)
{
    std::vector<T> out(input.size());
    SampleBlock<T> block;
    for (size_t start = 0; start < input.size(); start += 32)
    {
        const int n = int(std::min<size_t>(32, input.size() - start));
        block.count = n;
        for (int i = 0; i < n; ++i)
            block.frames[i] = input[start + size_t(i)];
        process(block);
        for (int i = 0; i < n; ++i)
            out[start + size_t(i)] = block.frames[i];
    }
    return out;
}

// A bare mono engine at `rate`, reset, with nothing switched on.
inline std::unique_ptr<TessalyMEngine<double>> makeMonoEngine(double rate)
{
    auto engine = std::make_unique<TessalyMEngine<double>>();
    engine->setSampleRate(rate, 1.0);
    engine->resetState();
    return engine;
}

inline std::unique_ptr<TessalyMEngine<S_Sample>> makeStereoEngine(double rate)
{
    auto engine = std::make_unique<TessalyMEngine<S_Sample>>();
    engine->setSampleRate(rate, 1.0);
    engine->resetState();
    return engine;
}

// Switches band b on through the band on/off step every setter takes.
template <typename T> void enableBand(TessalyMEngine<T>& e, int band) { applyBandEnabled(e, band, true); }

// Designs a band through the band step every setter takes, from its gain in dB and its
// frequency in Hz.
template <typename T>
void setBandDb(TessalyMEngine<T>& e, int band, int shape, int qIndex, double hz, double db, double width = 1.0,
               double balance = 1.0)
{
    applyBand(e, band, bandtest::design(shape, qIndex, hz / e.sampleRate(), std::pow(10.0, db / 20.0), width, balance));
}

inline std::vector<double> monoImpulseResponse(TessalyMEngine<double>& e, size_t length)
{
    return runBlocks<double>(impulse(length), [&](SampleBlock<double>& b) { e.processBlock(b); });
}

// Runs silence first so that fades and gain ramps have settled.
template <typename T> void settle(TessalyMEngine<T>& e, double seconds)
{
    std::vector<T> silence(size_t(seconds * e.sampleRate()), T(0.0));
    runBlocks<T>(silence, [&](SampleBlock<T>& b) { e.processBlock(b); });
}
} // namespace filtertest
