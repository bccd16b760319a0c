#include "dsp/objects/TessalyMMixedPhase.h"

#include <mutex>

namespace orv
{
namespace
{
constexpr uint32_t kModePan = 1;
constexpr uint32_t kModeWidth = 2;
constexpr uint32_t kModePanWidth = 3;

// A phase-only FIR installed centred in a history of N: shorter than 3 taps it is a pure delay.
void installCentred(CorrectionFir<double>& fir, FftConvolver& conv, const CorrectionDesigner::PhaseDifferenceResult& r,
                    uint32_t historyLength, bool useFft)
{
    const uint32_t taps = r.length < 3 ? 0 : r.length;
    fir.init(taps == 0 ? nullptr : r.coefficients.data() + r.start, taps, historyLength);
    if (useFft)
        conv.setKernel(fir.coefficients(), fir.taps());
}

void installDelay(CorrectionFir<double>& fir, FftConvolver& conv, uint32_t historyLength, bool useFft)
{
    fir.init(nullptr, 0, historyLength);
    if (useFft)
        conv.setKernel(nullptr, 0);
}
} // namespace

template <typename T> TessalyMMixedPhase<T>::TessalyMMixedPhase() : TessalyMLive<T>(0, 0.0058)
{
    // Mixed Phase engines evaluate their digital sections and convolve by FFT.
    const uint32_t size = 2 * this->correctionHalfSize();
    {
        std::lock_guard<RecursivePiMutex> serial(this->refreshMutex);
        this->scratchEngine.setCorrectionFftSize(size);
    }
    std::lock_guard<RecursivePiMutex> lock(this->paramMutex);
    this->editEngine.analogResponse = 0;
    this->audioEngine.analogResponse = 0;
    this->editEngine.setCorrectionFftSize(size);
    this->audioEngine.setCorrectionFftSize(size);
    this->dirty.store(1);
}

template <typename T> bool TessalyMMixedPhase<T>::setSampleRate(double rate, const std::atomic<bool>* stopRequest)
{
    if (! TessalyMLive<T>::setSampleRate(rate, stopRequest))
        return false;
    if (useFftConvolution)
    {
        if (stopRequest != nullptr && stopRequest->load())
            return false;
        // The scratch engine keeps its own correction part (refresh copies only the stages into
        // it), so it takes the new convolver size here, off the audio thread.
        const uint32_t size = 2 * this->correctionHalfSize();
        {
            std::lock_guard<RecursivePiMutex> serial(this->refreshMutex);
            if (! this->scratchEngine.setCorrectionFftSize(size, stopRequest))
                return false;
        }
        {
            std::lock_guard<RecursivePiMutex> lock(this->paramMutex);
            if (! this->editEngine.setCorrectionFftSize(size, stopRequest))
                return false;
        }
        // The engines the hand-over copies into take the size here as well, a convolver at a
        // time: the copies of the refresh and the reset that follow find it and only copy,
        // where sizing there would be one long step with no look at stopRequest.
        for (TessalyMEngine<T>* e : { &this->handoffEngine, &this->audioEngine, &this->previousEngine })
        {
            std::lock_guard<RecursivePiMutex> lock(this->handoffMutex);
            if (! e->setCorrectionFftSize(size, stopRequest))
                return false;
        }
    }
    return true;
}

template <typename T> void TessalyMMixedPhase<T>::setMixedMode(uint32_t mode)
{
    if (mixedMode.exchange(mode) != mode)
        this->dirty.store(1);
}

template <typename T> void TessalyMMixedPhase<T>::designCorrection(TessalyMEngine<T>& e)
{
    const uint32_t m = this->designer.halfSize();
    const uint32_t n = 2 * m;
    EngineCorrection<T>& c = e.correction;
    const bool fft = c.useFft != 0;
    if constexpr (std::is_same_v<T, double>)
    {
        c.jointFir.init(nullptr, 0, n);
        c.separateChannels = 0;
        if (fft)
            c.jointConvolver.setKernel(nullptr, 0);
        c.sideStage = 0;
    }
    else
    {
        const ResponseGrid& grid = this->designer.grid();
        const uint32_t mode = mixedMode.load();
        Response* r = this->workspace.responses;
        Response &joint = r[0], &left = r[1], &right = r[2], &side = r[3];
        CorrectionDesigner::PhaseDifferenceResult& fir = this->workspace.phaseDifference;
        bool haveSide = false;
        if (mode == kModePan || mode == kModePanWidth)
        {
            e.getResponse(grid, joint, nullptr, true, false);
            e.getChannelResponses(grid, left, right, side, nullptr, nullptr, true, false, false, true);
            haveSide = true;
            this->designer.designPhaseDifferenceFir(left, joint, fir);
            installCentred(c.leftFir, c.leftConvolver, fir, n, fft);
            if (this->stopRequested())
                return;
            this->designer.designPhaseDifferenceFir(right, joint, fir);
            installCentred(c.rightFir, c.rightConvolver, fir, n, fft);
        }
        else
        {
            installDelay(c.leftFir, c.leftConvolver, n, fft);
            installDelay(c.rightFir, c.rightConvolver, n, fft);
        }
        c.separateChannels = 1;
        if (this->stopRequested())
            return;

        c.sideStage = 1;
        if ((mode == kModeWidth || mode == kModePanWidth) && ! e.sideUnitIdle)
        {
            if (! haveSide)
                e.getChannelResponses(grid, left, right, side, nullptr, nullptr, true, false, false, false);
            this->designer.designPhaseDifferenceFir(side, this->workspace.unity, fir);
            installCentred(c.sideFir, c.sideConvolver, fir, n, fft);
        }
        else
        {
            installDelay(c.sideFir, c.sideConvolver, n, fft);
        }
        c.midDelay.setLength(fft ? c.sideConvolver.blockSize() + m : m);
    }
}

template class TessalyMMixedPhase<double>;
template class TessalyMMixedPhase<S_Sample>;
} // namespace orv
