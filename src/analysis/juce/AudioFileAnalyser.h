#pragma once

// Turns a dropped audio file into the reference curve: the whole file runs through an analyser
// bank of its own on the thread "analyzer", and only a file analysed to its end replaces the
// reference. The learn controller owns one and forwards its file-analysis calls to it; every
// public call is made on the message thread, which never reads the file: opening and checking it
// happen on the analysis thread too, where a stop request and closing the plug-in reach them.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "analysis/LearnControllerData.h"

namespace orv
{
class AudioFileAnalyser
{
public:
    enum class Outcome
    {
        running,
        completed, // the whole file was analysed and is the reference now
        cancelled, // asked to stop before the end: the reference is untouched
        failed     // unreadable or empty: the reference is untouched
    };

    // Registers the framework's basic formats (WAV, AIFF, FLAC, Ogg Vorbis) and MP3 through
    // libmpg123.
    explicit AudioFileAnalyser(LearnControllerData& data);
    // Asks a running analysis to stop (it looks for the request after every block) and returns
    // without waiting for it.
    ~AudioFileAnalyser();

    // Bounds on what is analysed; a file outside them is refused before any sample is read.
    static constexpr int kMaxChannels = 64;
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    static constexpr double kMaxSeconds = 12.0 * 3600.0;
    // The highest sample level analysed, +24 dBFS: floats may pass full scale, and a mix bus
    // rendered hot does by a few dB, but a sample this far beyond comes from a render that
    // failed. One such sample in 3 s of noise moved the reference by 46 dB (1e3) to 172 dB
    // (1e10), so a file holding one is refused, as is one holding a sample that is no number.
    static constexpr float kMaxSampleLevel = 16.0f;

    juce::AudioFormatManager& getFormatManager() { return *formats_; }
    // A file chooser's wildcard of the audio files analysed: those the formats name, and the other
    // names WAV and AIFF files go by (".aifc", ".rf64", ".wave"), which the formats leave out.
    static juce::String fileWildcard(juce::AudioFormatManager& formats);

    // Starts a new analysis of the file and returns at once; a running one is asked to stop
    // first and is not waited for.
    // False only for a file that does not exist, is no regular file (a named pipe, a device) or
    // whose name no format takes: the running analysis goes on, and getLastRefusal() says why.
    // Everything else is decided on the analysis thread. A file that cannot be read, or whose channels, sample size, rate or length are out
    // of bounds, is refused there: the analysis fails before any frame is analysed (no curve) and
    // getFailureReason() says why. A file shorter than its header says is analysed as far as it
    // goes (getNotice() says so at the end); one that holds not a single frame is refused, and so
    // is one shorter than minimumLength(), with both lengths. A header that marks its length
    // unknown (as a writer streaming to a pipe leaves it) is read to the end of its audio; a mark
    // in one size field does not override another that is honest. A chained Ogg file is analysed
    // up to its first link of another channel count or rate, and getNotice() says so. A file
    // holding a sample that is no number (NaN), infinite or beyond kMaxSampleLevel, from any
    // decoder, is refused where its samples enter the analysis, with where the first one is.
    bool analyseAudioFile(const juce::File& file);
    // The frames an analysis needs at a rate: one whole analysis frame, converted at its hop.
    // A file that decodes to less fails with the same reason, and so does one that holds only
    // silence, or only a DC offset (with a reason of its own): none gives a reference. An MP3
    // without its encoder's tag is counted without the delay and padding it may hold.
    static juce::int64 minimumLength(double sampleRate);
    const juce::String& getLastRefusal() const { return lastRefusal_; }
    // The file of the analysis that runs or has ended and is not yet released; none otherwise.
    // It stays with the analysis, so whoever completes it knows the file, whichever window
    // started it.
    juce::File getAnalysedFile() const { return thread_ != nullptr ? analysedFile_ : juce::File(); }
    // Why an ended analysis failed, for the user; empty unless it failed.
    juce::String getFailureReason() const;
    // What the user must know of an analysis that completed: that the file was cut short and
    // only what it holds was analysed, where the audio of a file whose header gives no length
    // (or a wrapped one) was taken to end, and that the reference rests on too little audio (less
    // than two seconds) to be steady. Empty otherwise.
    juce::String getNotice() const;
    void cancelFileAnalysis();
    // 0..99 while running, 100 once the whole file was analysed, -1 without an analysis.
    int getFileAnalysisProgress() const;
    // True once an analysis has analysed its whole file, until it is released.
    bool isFileAnalysisFinished() const;
    // True once the analysis thread has returned, whatever the outcome.
    bool hasFileAnalysisEnded() const;
    bool getFileAnalysisOutcome(Outcome& outcome) const; // false without an analysis
    // Returns isFileAnalysisFinished(); with release, an ended analysis (whatever its outcome) is
    // deleted with its reader.
    bool finishFileAnalysis(bool release);
    // The curve so far, for a preview while the analysis runs.
    bool getAnalysedCurve(LearnCurve& curve) const;
    // Waits at most timeoutMs for the analysis thread to return; true when it has.
    bool waitForFileAnalysis(int timeoutMs) const;

    // position·100/length in 64-bit arithmetic, 0..100.
    static int progressPercent(juce::int64 position, juce::int64 length);

    // False, with the user's message, when a reader's channels, sample size, rate or length are
    // out of bounds. A checked decoder (which holds every frame to its header) may report any
    // sample size it can decode.
    static bool checkReader(const juce::AudioFormatReader& reader, bool checkedDecoder, juce::String& refusal);

    // Analysis threads that were asked to stop and handed over, and still run.
    static int abandonedThreadCount();

    // Tests only (null otherwise): called on the analysis thread between its last look at a stop
    // request and the lock under which it writes the reference, so that a stop can come just there.
    static std::atomic<void (*)()> pauseBeforeWritingForTesting;

private:
    class AnalyzerThread;

    // checkReader in two: what a frame is (channels, sample size, rate), checked before any
    // frame is read, and the length, checked once the frames the file holds are known.
    static bool checkFormat(const juce::AudioFormatReader& reader, bool checkedDecoder, juce::String& refusal);
    static bool checkLength(const juce::AudioFormatReader& reader, juce::String& refusal);

    // Asks the analysis to stop and, unless it has ended, hands it at once to a list that deletes
    // it once it has (it is never killed). Once this returns the thread no longer touches the
    // controller's data.
    void stopThread();

    LearnControllerData& data_;
    juce::String lastRefusal_;
    juce::File analysedFile_;
    // Shared with the analysis threads, which open files with it: one handed over by stopThread
    // may still be inside a format's code when its owner is gone.
    std::shared_ptr<juce::AudioFormatManager> formats_;
    std::unique_ptr<AnalyzerThread> thread_;
};
} // namespace orv
