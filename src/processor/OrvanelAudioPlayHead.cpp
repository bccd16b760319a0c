/*
 * Stands in for the host's play head: position queries go to the host play head held in
 * hostPlayHead, and transport requests reach REAPER through ReaperExtensions::api(), but only
 * while the owning processor holds a REAPER extension binding. Each API function is checked for
 * null before it is called.
 */
#include "processor/OrvanelAudioProcessor.h"

namespace orv
{
using PlayHead = OrvanelAudioProcessor::OrvanelAudioPlayHead;

PlayHead::OrvanelAudioPlayHead(OrvanelAudioProcessor& processor) : owner(processor) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHead::getPosition() const
{
    // With no host play head set, the result is an empty Optional.
    if (auto* host = hostPlayHead.load())
        return host->getPosition();
    return {};
}

bool PlayHead::canControlTransport() { return owner.getReaperExtension() != nullptr; }

void PlayHead::transportPlay(bool shouldStartPlaying)
{
    const ReaperApi& api = ReaperExtensions::api();
    // Both the start and the stop function must be present, so neither direction is ever
    // half-supported.
    if (owner.getReaperExtension() == nullptr || api.OnPlayButton == nullptr || api.OnStopButton == nullptr)
        return;
    if (shouldStartPlaying)
        api.OnPlayButton();
    else
        api.OnStopButton();
}

void PlayHead::transportRecord(bool shouldStartRecording)
{
    const ReaperApi& api = ReaperExtensions::api();
    if (owner.getReaperExtension() == nullptr || api.CSurf_OnRecord == nullptr || api.CSurf_OnStop == nullptr)
        return;
    if (shouldStartRecording)
        api.CSurf_OnRecord();
    else
        api.CSurf_OnStop();
}

void PlayHead::transportRewind()
{
    const ReaperApi& api = ReaperExtensions::api();
    if (owner.getReaperExtension() != nullptr && api.CSurf_GoStart != nullptr)
        api.CSurf_GoStart();
}

void PlayHead::setEditCursorPosition(double seconds)
{
    const ReaperApi& api = ReaperExtensions::api();
    if (owner.getReaperExtension() != nullptr && api.SetEditCurPos != nullptr)
        api.SetEditCurPos(seconds, true, true);
}
} // namespace orv
