#pragma once

// The private engine a fit measures its candidates on: built at the design rate with the
// automatic gain off, with a response grid over the fit's frequencies. The band fit and the
// stereo fit both switch bands and the center filter on it the same way.

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/MatchParameterSet.h"
#include "analysis/OperationTargetFlags.h"
#include "dsp/filters/ResponseGrid.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
template <typename T> class FitScratchEngine
{
public:
    explicit FitScratchEngine(const std::vector<double>& frequencies) : engine(std::make_unique<TessalyMEngine<T>>())
    {
        engine->setSampleRate(MatchParameterSet::kDesignRate, 1.0);
        engine->autoGainOn = 0;
        engine->updateAutoGain();
        computeResponsePoints(points, frequencies.data(), int(frequencies.size()), MatchParameterSet::kDesignRate);
    }
    ~FitScratchEngine() { engine->destroyStages(); }
    FitScratchEngine(const FitScratchEngine&) = delete;
    FitScratchEngine& operator=(const FitScratchEngine&) = delete;

    TessalyMEngine<T>& get() { return *engine; }
    TessalyMEngine<T>* operator->() { return engine.get(); }
    const ResponseGrid& grid() const { return points; }

    // Switches on exactly the bands the flags target, designing each through setBand(index),
    // and the center filter with the set's type and amount when it is a target; then brings
    // the automatic gain up to date.
    template <typename SetBand>
    void build(const OperationTargetFlags& flags, const MatchParameterSet& s, SetBand&& setBand)
    {
        TessalyMEngine<T>& e = *engine;
        for (int b = 0; b < 6; ++b)
        {
            e.switchBand(b, flags.bands[b]);
            if (flags.bands[b])
                setBand(b);
            e.updateLinkState();
        }
        e.centerFade.off = flags.centerFilter ? 0 : 1;
        e.centerFade.settle();
        if (flags.centerFilter)
            designCenter(s);
        e.updateAutoGain();
    }

    void designCenter(const MatchParameterSet& s)
    {
        engine->center.design(s.centerType, std::pow(10.0, s.centerAmount / 20.0));
    }

private:
    std::unique_ptr<TessalyMEngine<T>> engine;
    ResponseGrid points;
};
} // namespace orv
