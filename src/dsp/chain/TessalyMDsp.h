#pragma once

// The complete signal state of one processor: the stereo and the mono chain, the channel mode
// routing, and the delays that keep the latency fixed.

#include <atomic>
#include <cstdint>

#include "dsp/filters/DelayLine.h"
#include "dsp/filters/StereoDelayLine.h"
#include "base/ParameterNames.h"
#include "dsp/chain/TessalyMDspHolder.h"

namespace orv
{
class TessalyMDsp
{
public:
    TessalyMDsp() = default;
    TessalyMDsp(const TessalyMDsp&) = delete;
    TessalyMDsp& operator=(const TessalyMDsp&) = delete;

    // Both chains at the rate with their current quality and Mixed Phase mode, then the delays.
    // Allocates; call reset afterwards. A chain built for a switch may be abandoned half way
    // (the processor going away): with stopRequest raised both give up between their steps and
    // return false, leaving a state that is only fit to be freed.
    bool prepare(double sampleRate, const std::atomic<bool>* stopRequest = nullptr);
    bool reset(const std::atomic<bool>* stopRequest = nullptr);
    // One stereo chunk in place, routed by the channel mode.
    void processBlock(SampleBlock<S_Sample>& block, bool hostBypassed, int analyserTap);

    // The refresh thread's entry, also run by the audio callback before blocks of 1024 frames or
    // more and while rendering offline: the active chain's engine object takes pending changes.
    // Never waits for a refresh already running on the other thread (that one hands over its
    // engine and the next call takes what it missed), and gives up between design steps once
    // stopRefreshing was called.
    void refreshActiveObject();
    // Whether the active chain's engine object has changes waiting for that refresh. Lock-free.
    bool needsRefresh() { return stereoChainActive() ? stereo.needsRefresh() : mono.needsRefresh(); }
    // Teardown: a refresh in progress ends at its next step, and later ones do nothing, so the
    // refresh thread can be waited for instead of killed.
    void stopRefreshing() { refreshStop.store(true); }
    // Once the refresh thread has gone, the audio callback's own refreshes work again.
    void resumeRefreshing() { refreshStop.store(false); }

    // Low and high nonlinearity of the active chain, as the parameter dispatch hands them over:
    // legacy mode (0) with a linear amount, or exciters (1) with amount 0..1 and frequency in Hz.
    void setLowNonlinearity(bool on, int mode, double amount, double frequency);
    void setHighNonlinearity(bool on, int mode, double amount, double frequency);
    // Message thread, before the active chain's response is evaluated for the display: the
    // engine object's edit engine gets the gains its setters leave to the refresh.
    void refreshEditCoefficients();

    // Switches the channel mode and tells every engine of the stereo chain whether it is SumDiff:
    // the engine objects redesign their side units at once, whichever of them runs now or later
    // (a quality change), so the order in which band and mode changes arrive does not matter;
    // an object whose settings another thread holds right now takes the mode at its next refresh
    // instead. The bare engine only takes the flag; its bands are designed by the dispatch, which
    // sends them again after a mode change. Never allocates, never waits.
    void setChannelMode(uint32_t mode);

    // The audio thread's way into the engine objects' settings around the parameter dispatch:
    // the settings of all four objects or none, tried, never waited for. All four, because a
    // channel-mode change inside the dispatch moves it from one chain to the other, whose object
    // a refresh may be copying. Unlock only after a true result.
    bool tryLockSettings();
    void unlockSettings();

    bool stereoChainActive() const
    {
        const uint32_t mode = channelMode.load();
        return (mode == kModeStereo || mode == kModeSumDiff) && ! monoInput.load();
    }
    uint32_t activeQuality() const { return stereoChainActive() ? stereo.quality : mono.quality; }
    uint32_t activeMixedPhaseMode() const { return stereoChainActive() ? stereo.mixedPhaseMode : mono.mixedPhaseMode; }

    // The settings that shape the whole state: both chains take the value (so a later change of
    // channel mode finds the other chain configured alike), then everything is prepared at the
    // rate and reset, which also sets the latency. The Mixed Phase objects take the mode too and
    // are marked dirty where it changed. Allocates: the caller holds the refresh lock, and no
    // block runs meanwhile.
    void setQuality(uint32_t quality, double sampleRate);
    void setMixedPhaseMode(uint32_t mode, double sampleRate);
    void setFixedLatency(bool on, double sampleRate);

    // The three settings above in one word, so a chain built for them can be told apart from
    // another without a lock. Never 0, so 0 can mean "none".
    static uint32_t packConfiguration(uint32_t quality, uint32_t mixedPhaseMode, bool fixedLatency)
    {
        return 0x80000000u | ((quality & 0xffu) << 16) | ((mixedPhaseMode & 0xffu) << 8) | (fixedLatency ? 1u : 0u);
    }
    uint32_t configuration() const { return packConfiguration(stereo.quality, stereo.mixedPhaseMode, fixedLatency); }
    // Takes a packed configuration without preparing: a new chain is configured, then prepared.
    void configure(uint32_t packed);

    // Whether the automatic gain weighs the high- and low-pass too, as states of the old
    // versions did (the engines' legacy mark goes with it): the edit engines of all four engine
    // objects under their parameter mutex, marked dirty, and both bare engines, whose automatic
    // gain follows at once. No block may run meanwhile.
    void setAutoGainIncludesFilters(bool on);

    // Display smoothing of the stereo chain's analysers for the analyser stereo mode (0 off,
    // 1 width, 2 balance) and the learning flag; the mono chain's analysers keep theirs. Call
    // again when either changes. Never allocates.
    void setAnalyserStereoMode(int mode, bool learning);

    // The frequencies (Hz) at which both chains answer display-response requests: each keeps
    // the list and builds its points at its engine rate. Allocates unless the lists have room.
    void setResponseFrequencies(const double* frequencies, int count);
    // Ask both chains for a new display response, or a new curve response.
    void requestDisplayResponse();
    void requestCurveResponse();
    // The latency to report to the host: the active chain's plus the padding in use.
    uint32_t reportedLatency() const;
    // Padding of the active configuration, in base-rate samples.
    uint32_t activePadding() const;

    TessalyMDspHolder<S_Sample> stereo;
    TessalyMDspHolder<double> mono;
    DelayLine otherChannelDelay;
    bool otherChannelDelayOn = false;
    // Written by the parameter dispatch and the audio callback, read by the refresh thread to
    // find the active chain.
    std::atomic<uint32_t> channelMode{ kModeStereo };
    std::atomic<bool> monoInput{ false };
    bool fixedLatency = true;
    uint32_t fixedLatencySamples = 0;
    // Applied by the processor after the mono chain when the input bus is mono.
    DelayLine monoPadding;
    // Applied to every stereo chunk while the stereo chain is active.
    StereoDelayLine stereoPadding;
    // Applied to every stereo chunk while a mono-chain mode is active.
    StereoDelayLine monoChainPadding;

private:
    void applyFixedLatency();

    std::atomic<bool> refreshStop{ false };
};
} // namespace orv
