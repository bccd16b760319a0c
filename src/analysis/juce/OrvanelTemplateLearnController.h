#pragma once

// The product's learn controller: learning through the processor's data channel, the learned
// input and the reference (kept in LearnControllerData, which guards them for the message
// thread, the learn thread and a file analysis), reference files, references from other
// instances, file analysis and the smart operations.
//
// Lock order: the reference lock before a processor's callback lock; the instance registry's
// lock before another processor's callback lock; never the reference lock inside either.

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>
#include <vector>

#include "analysis/LearnControllerData.h"
#include "analysis/OperationCache.h"
#include "analysis/juce/AudioFileAnalyser.h"
#include "analysis/juce/LearnController.h"

namespace orv
{
class OrvanelTemplateLearnController : public LearnController
{
public:
    // The data channel's ids that the controller uses.
    static constexpr int kDisplayPoints = 400;
    static constexpr int kCurvePoints = 50;

    explicit OrvanelTemplateLearnController(LearnHost& owner);
    // Stops the worker before anything it uses goes, then the file analysis.
    ~OrvanelTemplateLearnController() override;

    void requestEqCurveUpdate() override;
    // Learns in every instance, or in this one only while Alt is held.
    void startLearning() override;
    void startLearning(bool thisInstanceOnly) override;
    void stopLearning() override;
    bool isLearning() const override;
    bool hasLearnedInput() const override;
    void pollLearning(int operation) override;
    int getDisplayPointCount() const override { return kDisplayPoints; }
    bool getDisplaySpectrum(double* out) override;
    bool getDisplayFrequencies(double* out) override;
    int getCurvePointCount() const override { return kCurvePoints; }
    bool getLiveCurve(double* out) override;
    bool getCurveFrequencies(double* out) override;
    void getLearnedInputCurve(double* out) const override;
    bool isLowVariance() const override;
    bool isNoAudio() const override;
    bool isInputTooLow() const override;
    void estimateLearnedInputLimits(double& lowHz, double& highHz) override;

    bool useLearnedInputAsReference() override;
    void setPinkNoiseReference() override;
    bool setReferenceAsLearnedInput() override;
    bool hasReference() const override;
    void getReferenceCurve(double* out) const override;
    void clearReference() override;
    bool referenceChanged(bool clear) override;
    bool operationUsesReference(int operation) const override;
    bool getLearnedInputWithEq(int operation, double* out) override;

    bool analyseAudioFile(const juce::File& file) override;
    juce::String getFileAnalysisRefusal() const override;
    juce::File getAnalysedAudioFile() const override;
    juce::String getFileAnalysisFailure() const override;
    juce::String getFileAnalysisNotice() const override;
    void cancelFileAnalysis() override;
    int getFileAnalysisProgress() const override;
    bool isFileAnalysisFinished() const override;
    bool finishFileAnalysis(bool release) override;
    bool hasFileAnalysisEnded() const override;
    FileAnalysisOutcome getFileAnalysisOutcome() const override;
    bool getAnalysedCurve(double* out) const override;

    juce::String getReferenceFileWildcard() const override;
    bool saveReferenceToFile(const juce::File& file) override;
    bool loadReferenceFromFile(const juce::File& file, juce::String& error) override;
    bool saveLearnedInputToFile(const juce::File& file) override;
    bool saveReferenceAsCache(const juce::File& cacheFile, const juce::File& audioFile) override;
    bool loadReferenceFromCache(const juce::File& cacheFile, const juce::File& audioFile, juce::String& error) override;
    bool hasPluginInstanceLearnData(const juce::String& instanceName) const override;
    bool setReferenceFromInstance(const juce::String& instanceName) override;

    juce::StringArray getOperationNames() const override;
    void getOperationControlMask(int operation, OperationControlMask& mask) const override;
    bool operationRequiresReference(int operation) const override;
    void processOperation(int operation, const OperationRequest& request) override;
    juce::StringArray getTargetNames() const override;
    bool isTargetEnabledByDefault(const juce::String& name) const override;
    bool canShowReferenceOnMainDisplay() const override { return true; }

    // What the last operation left for the user: empty when its result was applied.
    juce::String getLastOperationMessage() const;

    juce::AudioFormatManager& getFormatManager() { return fileAnalyser.getFormatManager(); }
    AudioFileAnalyser& getFileAnalyser() { return fileAnalyser; }
    LearnControllerData& getData() { return data; }
    OperationCache& getOperationCache() { return cache; }

private:
    // A synchronous request whose reply is read while the callback lock is still held, so no
    // other requester can replace it in between.
    bool requestDoubles(int id, double* out, int capacity);
    bool copyReadyDoubles(int id, double* out, int capacity);
    bool requestLearnedCurve(LearnCurve& curve);
    // The processor's curve frequencies, or the grid when it gives none.
    std::vector<double> curveFrequencyList();

    OperationCache cache;
    LearnControllerData data;
    AudioFileAnalyser fileAnalyser{ data };

    mutable std::mutex messageLock;
    juce::String lastOperationMessage;
};
} // namespace orv
