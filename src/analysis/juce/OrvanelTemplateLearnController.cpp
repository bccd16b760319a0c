/*
 * Connects the plugin's learn UI to the owning processor's data channel, to LearnControllerData,
 * to the audio file analyser and to the operation catalogue. Replies from the processor are
 * requested and copied while its reply lock is held, so no other requester can replace a reply in
 * between. Reference changes take the reference lock first, and only then may a reply lock be
 * taken, which keeps the header's lock order. Operations run on the worker through
 * OperationApplier, which reads results from the cache that data's invalidator empties, and each
 * run leaves its message under messageLock for the UI to read.
 */
#include "analysis/juce/OrvanelTemplateLearnController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "analysis/OperationCatalogue.h"
#include "analysis/OperationCurves.h"
#include "analysis/OperationProcessor.h"
#include "analysis/juce/LearnCurveVar.h"
#include "analysis/juce/OperationApplier.h"
#include "analysis/juce/ReferenceCurveFile.h"

namespace orv
{
namespace
{
using ReferenceGuard = std::lock_guard<std::recursive_mutex>;

// Copies each UTF-8 string in order; an empty vector gives an empty array.
juce::StringArray fromStd(const std::vector<std::string>& v)
{
    juce::StringArray a;
    for (const std::string& s : v)
        a.add(juce::String::fromUTF8(s.c_str()));
    return a;
}
} // namespace

OrvanelTemplateLearnController::OrvanelTemplateLearnController(LearnHost& ownerProcessor)
    : LearnController(ownerProcessor)
{
    // Whenever data calls its invalidator, every cached operation result is dropped, so the next
    // run computes again instead of reusing a result from older curves.
    data.setCacheInvalidator([this] { cache.clear(); });
}

OrvanelTemplateLearnController::~OrvanelTemplateLearnController()
{
    // The worker calls into this object; it must be gone before any member is.
    stopWorker();
    // Cleared only once the worker has stopped, so no run can refill it meanwhile.
    cache.clear();
}

// ---- the data channel -----------------------------------------------------------------------

bool OrvanelTemplateLearnController::requestDoubles(int id, double* out, int capacity)
{
    // The copy runs only when the request succeeded, and both happen under one hold of the reply
    // lock.
    LearnHost& p = getOwner();
    const juce::ScopedLock sl(p.getReplyLock());
    return p.request(id) && p.copyReplyDoubles(id, out, capacity, nullptr);
}

bool OrvanelTemplateLearnController::copyReadyDoubles(int id, double* out, int capacity)
{
    // Sends no request: this copies only a reply already marked ready, which the askFor calls in
    // pollLearning arrange for the next poll.
    LearnHost& p = getOwner();
    const juce::ScopedLock sl(p.getReplyLock());
    return p.isReady(id) && p.copyReplyDoubles(id, out, capacity, nullptr);
}

bool OrvanelTemplateLearnController::requestLearnedCurve(LearnCurve& curve)
{
    LearnHost& p = getOwner();
    const juce::ScopedLock sl(p.getReplyLock());
    // curveFromVar writes into the caller's curve, so points the reply does not carry keep the
    // values the caller put there.
    return p.request(DataRequest::LearnedCurve)
           && LearnCurveVar::curveFromVar(curve, p.getResult(DataRequest::LearnedCurve));
}

std::vector<double> OrvanelTemplateLearnController::curveFrequencyList()
{
    // Sized for the largest reply; count then trims it, so a reply of 40 points gives a list of 40
    // frequencies.
    std::vector<double> frequencies(size_t(kCurvePoints), 0.0);
    LearnHost& p = getOwner();
    const juce::ScopedLock sl(p.getReplyLock());
    int count = 0;
    if (! p.request(DataRequest::CurveFrequencies)
        || ! p.copyReplyDoubles(DataRequest::CurveFrequencies, frequencies.data(), kCurvePoints, &count))
        return LearnCurve::gridFrequencies();
    frequencies.resize(size_t(count));
    return frequencies;
}

// ---- learning -------------------------------------------------------------------------------

void OrvanelTemplateLearnController::requestEqCurveUpdate()
{
    getOwner().sendCommand(DataCommand::RequestEqCurve, juce::var());
}

void OrvanelTemplateLearnController::startLearning()
{
    // Alt held at the moment of the call limits learning to this instance.
    startLearning(juce::ModifierKeys::currentModifiers.isAltDown());
}

void OrvanelTemplateLearnController::startLearning(bool thisInstanceOnly)
{
    // The reset is sent before the reply is read, so the reply holds the frame at which the
    // statistics restarted.
    getOwner().sendCommand(DataCommand::ResetLearnStatistics, juce::var());
    // The reply now holds the frame at which the statistics restarted.
    LearnCurve restart = data.getLearnedInput();
    const bool replied = requestLearnedCurve(restart);
    if (thisInstanceOnly)
        getOwner().sendCommand(DataCommand::SetLearning, true);
    else
        getOwner().switchLearningInAllInstances(true);
    // Without a reply, data starts with no restart curve instead of the seeded copy.
    data.startLearning(replied ? &restart : nullptr);
}

void OrvanelTemplateLearnController::stopLearning()
{
    LearnCurve last = data.getLearnedInput();
    // The last learned curve is taken before learning stops everywhere, so the final statistics
    // are not lost.
    const bool replied = requestLearnedCurve(last);
    // Also after a start limited to this instance: no instance is left learning unseen.
    getOwner().switchLearningInAllInstances(false);
    data.stopLearning(replied ? &last : nullptr);
}

bool OrvanelTemplateLearnController::isLearning() const { return data.isLearning(); }
bool OrvanelTemplateLearnController::hasLearnedInput() const { return data.hasLearnedInput(); }
bool OrvanelTemplateLearnController::isLowVariance() const { return data.isLowVariance(); }
bool OrvanelTemplateLearnController::isNoAudio() const { return data.isNoAudio(); }
bool OrvanelTemplateLearnController::isInputTooLow() const { return data.isInputTooLow(); }

void OrvanelTemplateLearnController::pollLearning(int operation)
{
    LearnHost& p = getOwner();
    // Only while learning and before any learned input exists is a ready reply turned into one;
    // afterwards only new replies are asked for.
    if (data.isLearning() && ! data.hasLearnedInput())
    {
        LearnCurve reply = data.getLearnedInput();
        bool copied = false;
        {
            const juce::ScopedLock sl(p.getReplyLock());
            copied = p.isReady(DataRequest::LearnedCurve)
                     && LearnCurveVar::curveFromVar(reply, p.getResult(DataRequest::LearnedCurve));
        }
        // data is updated after the reply lock is released, so that lock is not held during data's
        // own work.
        if (copied)
            data.pollLearning(reply);
    }
    // These ask for replies asynchronously; the getters below copy them on a later poll once they
    // are ready.
    p.askFor(DataRequest::DisplaySpectrum);
    p.askFor(DataRequest::LearnedCurve);
    p.askFor(DataRequest::LiveCurve);
    // The EQ curve is asked for only when the chosen operation uses a reference, matching
    // getLearnedInputWithEq.
    if (operationUsesReference(operation))
        p.askFor(DataRequest::EqCurve);
}

bool OrvanelTemplateLearnController::getDisplaySpectrum(double* out)
{
    return copyReadyDoubles(DataRequest::DisplaySpectrum, out, kDisplayPoints);
}

bool OrvanelTemplateLearnController::getDisplayFrequencies(double* out)
{
    // Frequencies are requested and copied at once, while the spectrum values come only from a
    // ready reply.
    return requestDoubles(DataRequest::DisplayFrequencies, out, kDisplayPoints);
}

bool OrvanelTemplateLearnController::getLiveCurve(double* out)
{
    return copyReadyDoubles(DataRequest::LiveCurve, out, kCurvePoints);
}

bool OrvanelTemplateLearnController::getCurveFrequencies(double* out)
{
    return requestDoubles(DataRequest::CurveFrequencies, out, kCurvePoints);
}

void OrvanelTemplateLearnController::getLearnedInputCurve(double* out) const { data.getLearnedInputCurve(out); }

void OrvanelTemplateLearnController::estimateLearnedInputLimits(double& lowHz, double& highHz)
{
    data.estimateLearnedInputLimits(curveFrequencyList(), lowHz, highHz);
}

// ---- reference ------------------------------------------------------------------------------

bool OrvanelTemplateLearnController::useLearnedInputAsReference() { return data.useLearnedInputAsReference(); }

void OrvanelTemplateLearnController::setPinkNoiseReference()
{
    // The reference lock is taken before curveFrequencyList takes the reply lock, keeping the
    // header's order.
    ReferenceGuard guard(data.referenceLock());
    data.setPinkNoiseReference(curveFrequencyList());
}

bool OrvanelTemplateLearnController::setReferenceAsLearnedInput() { return data.setReferenceAsLearnedInput(); }
bool OrvanelTemplateLearnController::hasReference() const { return data.hasReference(); }
void OrvanelTemplateLearnController::getReferenceCurve(double* out) const { data.getReferenceCurve(out); }
void OrvanelTemplateLearnController::clearReference() { data.clearReference(); }
bool OrvanelTemplateLearnController::referenceChanged(bool clear) { return data.referenceChanged(clear); }

bool OrvanelTemplateLearnController::operationUsesReference(int operation) const
{
    return OperationCatalogue::operationUsesReference(operation);
}

bool OrvanelTemplateLearnController::getLearnedInputWithEq(int operation, double* out)
{
    if (! operationUsesReference(operation))
        return false;
    // Zeroed so that points beyond count hold 0 rather than stack garbage.
    double curve[kCurvePoints] = {};
    int count = 0;
    {
        LearnHost& p = getOwner();
        const juce::ScopedLock sl(p.getReplyLock());
        // Leaves with false, and out untouched, when no EQ reply is ready.
        if (! p.isReady(DataRequest::EqCurve)
            || ! p.copyReplyDoubles(DataRequest::EqCurve, curve, kCurvePoints, &count))
            return false;
    }
    // The combination runs after the reply lock is released, on the copied curve.
    return OperationCurves::learnedInputWithEq(operation, curve, count, data.getLearnedInput(), out);
}

juce::String OrvanelTemplateLearnController::getReferenceFileWildcard() const
{
    return ReferenceCurveFile::getWildcard();
}

bool OrvanelTemplateLearnController::saveReferenceToFile(const juce::File& file)
{
    ReferenceGuard guard(data.referenceLock());
    return ReferenceCurveFile::saveReference(data, file, curveFrequencyList());
}

bool OrvanelTemplateLearnController::loadReferenceFromFile(const juce::File& file, juce::String& error)
{
    ReferenceGuard guard(data.referenceLock());
    return ReferenceCurveFile::loadReference(data, file, curveFrequencyList(), error);
}

bool OrvanelTemplateLearnController::saveLearnedInputToFile(const juce::File& file)
{
    return ReferenceCurveFile::saveLearnedInput(data, file, curveFrequencyList());
}

bool OrvanelTemplateLearnController::saveReferenceAsCache(const juce::File& cacheFile, const juce::File& audioFile)
{
    ReferenceGuard guard(data.referenceLock());
    return ReferenceCurveFile::saveReferenceAsCache(data, cacheFile, audioFile, curveFrequencyList());
}

bool OrvanelTemplateLearnController::loadReferenceFromCache(const juce::File& cacheFile, const juce::File& audioFile,
                                                            juce::String& error)
{
    ReferenceGuard guard(data.referenceLock());
    return ReferenceCurveFile::loadReferenceFromCache(data, cacheFile, audioFile, curveFrequencyList(), error);
}

bool OrvanelTemplateLearnController::hasPluginInstanceLearnData(const juce::String& instanceName) const
{
    bool hasData = false;
    // The callback answers false for other names and true for the named instance; hasData stays
    // false when no instance has that name.
    getOwner().forEachInstance([&](LearnHost& other) {
        if (other.getInstanceName() != instanceName)
            return false;
        hasData = other.hasLearnData();
        return true;
    });
    return hasData;
}

bool OrvanelTemplateLearnController::setReferenceFromInstance(const juce::String& instanceName)
{
    juce::var reply;
    bool answered = false;
    getOwner().forEachInstance([&](LearnHost& other) {
        if (other.getInstanceName() != instanceName)
            return false;
        // Asked and copied under the other processor's reply lock, so nothing replaces the reply
        // in between.
        const juce::ScopedLock sl(other.getReplyLock());
        answered = other.request(DataRequest::LearnedCurve) && other.isReady(DataRequest::LearnedCurve);
        if (answered)
            reply = other.getResult(DataRequest::LearnedCurve);
        return true;
    });
    // A missing answer or a reply that is not an array leaves the reference unchanged.
    if (! answered || ! reply.isArray())
        return false;

    // The reference lock is taken only after the other instance's lock is released.
    ReferenceGuard guard(data.referenceLock());
    LearnCurve curve;
    data.getReference(curve); // a reply with fewer points keeps the rest as they were
    if (! LearnCurveVar::curveFromVar(curve, reply))
        return false;
    // The curve goes in as a whole, after a successful conversion, so a failed conversion never
    // leaves a partly written reference.
    data.setReference(curve, true);
    return true;
}

// ---- file analysis --------------------------------------------------------------------------

bool OrvanelTemplateLearnController::analyseAudioFile(const juce::File& file)
{
    return fileAnalyser.analyseAudioFile(file);
}

juce::String OrvanelTemplateLearnController::getFileAnalysisRefusal() const { return fileAnalyser.getLastRefusal(); }
juce::File OrvanelTemplateLearnController::getAnalysedAudioFile() const { return fileAnalyser.getAnalysedFile(); }
juce::String OrvanelTemplateLearnController::getFileAnalysisFailure() const { return fileAnalyser.getFailureReason(); }
juce::String OrvanelTemplateLearnController::getFileAnalysisNotice() const { return fileAnalyser.getNotice(); }
void OrvanelTemplateLearnController::cancelFileAnalysis() { fileAnalyser.cancelFileAnalysis(); }
int OrvanelTemplateLearnController::getFileAnalysisProgress() const { return fileAnalyser.getFileAnalysisProgress(); }
bool OrvanelTemplateLearnController::isFileAnalysisFinished() const { return fileAnalyser.isFileAnalysisFinished(); }
bool OrvanelTemplateLearnController::finishFileAnalysis(bool release)
{
    return fileAnalyser.finishFileAnalysis(release);
}

bool OrvanelTemplateLearnController::hasFileAnalysisEnded() const { return fileAnalyser.hasFileAnalysisEnded(); }

LearnController::FileAnalysisOutcome OrvanelTemplateLearnController::getFileAnalysisOutcome() const
{
    AudioFileAnalyser::Outcome outcome = AudioFileAnalyser::Outcome::running;
    // none means the analyser reports no outcome, so no analysis has anything to show yet.
    if (! fileAnalyser.getFileAnalysisOutcome(outcome))
        return FileAnalysisOutcome::none;
    switch (outcome)
    {
        case AudioFileAnalyser::Outcome::completed: return FileAnalysisOutcome::completed;
        case AudioFileAnalyser::Outcome::cancelled: return FileAnalysisOutcome::cancelled;
        case AudioFileAnalyser::Outcome::failed: return FileAnalysisOutcome::failed;
        // running falls out of the switch and is reported as running, like any value not listed.
        case AudioFileAnalyser::Outcome::running: break;
    }
    return FileAnalysisOutcome::running;
}

bool OrvanelTemplateLearnController::getAnalysedCurve(double* out) const
{
    LearnCurve curve;
    // A null buffer is refused before anything is read, and so is a missing curve.
    if (out == nullptr || ! fileAnalyser.getAnalysedCurve(curve))
        return false;
    // Copies exactly kCurvePoints values, so out must hold 50 doubles.
    for (int k = 0; k < kCurvePoints; ++k)
        out[k] = curve[k].value;
    return true;
}

// ---- operations -----------------------------------------------------------------------------

juce::StringArray OrvanelTemplateLearnController::getOperationNames() const
{
    return fromStd(OperationCatalogue::operationNames());
}

juce::StringArray OrvanelTemplateLearnController::getTargetNames() const
{
    return fromStd(OperationCatalogue::targetNames());
}

bool OrvanelTemplateLearnController::isTargetEnabledByDefault(const juce::String& name) const
{
    return OperationCatalogue::isTargetEnabledByDefault(name.toStdString());
}

bool OrvanelTemplateLearnController::operationRequiresReference(int operation) const
{
    return OperationCatalogue::operationUsesReference(operation);
}

void OrvanelTemplateLearnController::getOperationControlMask(int operation, OperationControlMask& mask) const
{
    LearnCurve reference;
    // Only the first point's mono flag is read; a reference that is absent counts as not mono.
    const bool referenceMono = data.getReference(reference) && reference[0].mono != 0;
    const bool learnedMono = data.getLearnedInput()[0].mono != 0;
    // Either curve being mono makes the mask mono, so a mono reference against a stereo learned
    // input still counts as mono.
    OperationCatalogue::fillControlMask(operation, data.isPinkNoiseReference(), learnedMono || referenceMono, mask);
}

void OrvanelTemplateLearnController::processOperation(int operation, const OperationRequest& request)
{
    // The frequencies are fetched here on the worker, with the reply lock taken and released
    // inside curveFrequencyList.
    const OperationInput input = OperationCurves::gather(data, operation, request, curveFrequencyList());
    LearnHost& p = getOwner();
    juce::String message;
    // The exit check lets a long fit end early when the processor is being destroyed, and when
    // the user applied, cancelled or chose another operation meanwhile. APPLY and CANCEL advance
    // the generation before they take the parameter controller's lock, under which the result is
    // checked once more: one that passes lands before their own state does, a later one is dropped.
    OperationApplier::runAndApply(
        input, cache, p.getParamController(), [this] { return threadShouldExit() || ! isRunningJobCurrent(); },
        [&p] { p.sendChangedParametersToHost(); }, message, [this] { return isRunningJobCurrent(); });
    // Written after every run; because apply sets the message only on failure, an applied result
    // and a result dropped by the generation check both leave it empty.
    std::lock_guard<std::mutex> guard(messageLock);
    lastOperationMessage = message;
}

juce::String OrvanelTemplateLearnController::getLastOperationMessage() const
{
    // Copied under the same lock the worker writes with, so the UI never reads a half-written
    // string.
    std::lock_guard<std::mutex> guard(messageLock);
    return lastOperationMessage;
}
} // namespace orv
