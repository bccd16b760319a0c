#include "analysis/juce/AudioFileAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/analyser/SpectrumAnalyserBank.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/Mpg123AudioFormat.h"

namespace
{
// How long stopping an analysis waits for its thread. Every block read is bounded by the checks
// on the file's frame size and rate, so the thread sees the request within one block; the bound
// only matters for a codec that never returns.
constexpr int kStopTimeoutMs = 2000;
} // namespace

namespace orv
{
class AudioFileAnalyser::AnalyzerThread : public juce::Thread
{
public:
    AnalyzerThread(LearnControllerData& data, std::unique_ptr<juce::AudioFormatReader> reader)
        : juce::Thread("analyzer"), data_(data), reader_(std::move(reader))
    {
    }

    // Deleted only once its thread has ended (see stopThread), so the reader goes only after
    // the thread stopped using it.
    ~AnalyzerThread() override = default;

    void run() override
    {
        const Outcome outcome = analyse();
        if (outcome == Outcome::failed)
        {
            std::lock_guard<std::mutex> guard(curveLock_);
            failure_ = failureText_;
        }
        outcome_.store(outcome);
        if (outcome == Outcome::completed)
            progress_.store(100);
    }

    std::atomic<int> progress_{ 0 };
    std::atomic<Outcome> outcome_{ Outcome::running };
    mutable std::mutex curveLock_;
    LearnCurve curve_;
    bool hasCurve_ = false;
    juce::String failure_; // under curveLock_

private:
    static constexpr int kBlock = 2048;

    Outcome analyse()
    {
        const int channels = int(juce::jmin(reader_->numChannels, 2u));
        const juce::int64 length = reader_->lengthInSamples;
        const double rate = reader_->sampleRate;
        if (channels < 1 || length <= 0 || ! (rate > 0.0) || ! std::isfinite(rate))
        {
            failureText_ = "The file holds no audio to analyze.";
            return Outcome::failed;
        }

        const bool stereo = channels == 2;
        auto bank = std::make_unique<SpectrumAnalyserBank>(SpectrumAnalyserBank::inputGainFor(stereo));
        for (int u = 0; u < 4; ++u)
            bank->unit(u).rawDisplay = true;
        bank->unit(0).histogramOn = true;
        bank->unit(3).histogramOn = stereo;
        bank->sideOn = stereo;
        bank->fedByMono = ! stereo;
        bank->prepare(rate);

        juce::AudioBuffer<float> buffer(channels, kBlock);
        SampleBlock<S_Sample> stereoBlock;
        SampleBlock<double> monoBlock;
        LearnCurve curve;
        juce::int64 position = 0;
        while (position < length)
        {
            if (threadShouldExit())
                return Outcome::cancelled;
            const int n = int(juce::jmin<juce::int64>(kBlock, length - position));
            if (! reader_->read(&buffer, 0, n, position, true, true))
            {
                failureText_ = "The analysis failed: the file could not be read to its end.";
                return Outcome::failed;
            }
            for (int start = 0; start < n; start += SampleBlock<double>::kMaxFrames)
            {
                const int count = juce::jmin(SampleBlock<double>::kMaxFrames, n - start);
                if (stereo)
                {
                    const float* l = buffer.getReadPointer(0, start);
                    const float* r = buffer.getReadPointer(1, start);
                    for (int i = 0; i < count; ++i)
                        stereoBlock[i] = S_Sample(double(l[i]), double(r[i]));
                    stereoBlock.count = count;
                    bank->processStereoBlock(stereoBlock);
                }
                else
                {
                    const float* m = buffer.getReadPointer(0, start);
                    for (int i = 0; i < count; ++i)
                        monoBlock[i] = double(m[i]);
                    monoBlock.count = count;
                    bank->processMonoBlock(monoBlock);
                }
            }
            progress_.store(progressPercent(position, length));
            learnedCurve(*bank, curve);
            {
                std::lock_guard<std::mutex> guard(curveLock_);
                curve_ = curve;
                hasCurve_ = true;
            }
            position += n;
        }
        // A thread given up on by its owner (see stopThread) must not touch the controller's
        // data, which may be gone.
        if (threadShouldExit())
            return Outcome::cancelled;
        data_.setReference(curve, false);
        return Outcome::completed;
    }

    // A channel that stayed silent has no frame in its mean, which would read 0 dB (the level
    // of a unit that has not started): here it reads as the silence it is.
    static void learnedCurve(const SpectrumAnalyserBank& bank, LearnCurve& curve)
    {
        bank.getLearnedCurve(curve);
        if (bank.fedByMono)
            return;
        const bool silent1 = bank.unit(1).statisticsCount() == 0.0;
        const bool silent2 = bank.unit(2).statisticsCount() == 0.0;
        for (LearnCurvePoint& p : curve.points)
        {
            if (silent1)
                p.value1 = -100.0;
            if (silent2)
                p.value2 = -100.0;
        }
    }

    LearnControllerData& data_;
    std::unique_ptr<juce::AudioFormatReader> reader_;
    juce::String failureText_; // the thread's own until published as failure_
};

AudioFileAnalyser::AudioFileAnalyser(LearnControllerData& data) : data_(data)
{
    formats_.registerBasicFormats();
    formats_.registerFormat(new Mpg123AudioFormat(), false);
}

AudioFileAnalyser::~AudioFileAnalyser() { stopThread(); }

namespace
{
// Analysis threads that did not stop in time. They are never killed: each is kept here, with
// its reader, until it has ended, and deleted at a later stop. The list is never destroyed, so
// leaving the process does not wait for them either.
std::mutex& abandonedLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::unique_ptr<juce::Thread>>& abandonedThreads()
{
    static auto* threads = new std::vector<std::unique_ptr<juce::Thread>>();
    return *threads;
}

void deleteEndedAbandonedThreads()
{
    std::lock_guard<std::mutex> guard(abandonedLock());
    auto& threads = abandonedThreads();
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [](const std::unique_ptr<juce::Thread>& t) { return ! t->isThreadRunning(); }),
                  threads.end());
}
} // namespace

void AudioFileAnalyser::stopThread()
{
    deleteEndedAbandonedThreads();
    if (thread_ == nullptr)
        return;
    thread_->signalThreadShouldExit();
    if (thread_->waitForThreadToExit(kStopTimeoutMs))
    {
        thread_.reset();
        return;
    }
    std::lock_guard<std::mutex> guard(abandonedLock());
    abandonedThreads().push_back(std::move(thread_));
}

int AudioFileAnalyser::abandonedThreadCount()
{
    deleteEndedAbandonedThreads();
    std::lock_guard<std::mutex> guard(abandonedLock());
    return int(abandonedThreads().size());
}

bool AudioFileAnalyser::checkReader(const juce::AudioFormatReader& reader, bool checkedDecoder, juce::String& refusal)
{
    const unsigned bits = reader.bitsPerSample;
    const double rate = reader.sampleRate;
    if (reader.numChannels < 1 || reader.numChannels > unsigned(kMaxChannels))
        refusal = "The file has " + juce::String(reader.numChannels) + " channels; at most "
                  + juce::String(kMaxChannels) + " can be analysed.";
    // The framework's readers copy whole frames through a small buffer and divide by the frame
    // size: only whole bytes, and a frame size far below that buffer.
    else if (checkedDecoder ? (bits < 4 || bits > 32)
                            : ! (bits == 8 || bits == 16 || bits == 24 || bits == 32
                                 || (bits == 64 && reader.usesFloatingPointData)))
        refusal = "The file's sample size (" + juce::String(bits) + " bits) is not supported.";
    else if (! std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
        refusal = "The file's sample rate (" + juce::String(rate) + " Hz) is not supported.";
    else if (reader.lengthInSamples < 0 || double(reader.lengthInSamples) > rate * kMaxSeconds)
        refusal = "The file is longer than " + juce::String(int(kMaxSeconds / 3600.0)) + " hours.";
    else
        return true;
    return false;
}

int AudioFileAnalyser::progressPercent(juce::int64 position, juce::int64 length)
{
    if (length <= 0 || position <= 0)
        return 0;
    if (position >= length)
        return 100;
    // position < length < 2^63 / 100 for any real file; a division first keeps even absurd
    // lengths from overflowing.
    if (position > std::numeric_limits<juce::int64>::max() / 100)
        return int(position / (length / 100));
    return int(position * 100 / length);
}

bool AudioFileAnalyser::analyseAudioFile(const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool checkedDecoder = false;
    for (int i = 0; i < formats_.getNumKnownFormats() && reader == nullptr; ++i)
    {
        juce::AudioFormat* format = formats_.getKnownFormat(i);
        if (! format->canHandleFile(file))
            continue;
        std::unique_ptr<juce::FileInputStream> stream = file.createInputStream();
        if (stream == nullptr)
            continue;
        if (dynamic_cast<juce::FlacAudioFormat*>(format) != nullptr)
        {
            // The framework's FLAC reader trusts every frame to match the stream's header; this
            // one checks each frame.
            auto flac = std::make_unique<CheckedFlacReader>(stream.release());
            if (flac->isValid())
            {
                reader = std::move(flac);
                checkedDecoder = true;
            }
            continue;
        }
        // The format deletes the stream when it cannot read it.
        reader.reset(format->createReaderFor(stream.release(), true));
    }
    if (reader == nullptr)
    {
        lastRefusal_ = "The file could not be read as audio.";
        return false;
    }
    if (! checkReader(*reader, checkedDecoder, lastRefusal_))
        return false;
    lastRefusal_.clear();
    stopThread();
    analysedFile_ = file;
    thread_ = std::make_unique<AnalyzerThread>(data_, std::move(reader));
    thread_->startThread();
    return true;
}

void AudioFileAnalyser::cancelFileAnalysis()
{
    if (thread_ != nullptr)
        thread_->signalThreadShouldExit();
}

int AudioFileAnalyser::getFileAnalysisProgress() const { return thread_ != nullptr ? thread_->progress_.load() : -1; }

bool AudioFileAnalyser::hasFileAnalysisEnded() const
{
    return thread_ != nullptr && ! thread_->isThreadRunning() && thread_->outcome_.load() != Outcome::running;
}

bool AudioFileAnalyser::isFileAnalysisFinished() const
{
    return hasFileAnalysisEnded() && thread_->outcome_.load() == Outcome::completed;
}

bool AudioFileAnalyser::getFileAnalysisOutcome(Outcome& outcome) const
{
    if (thread_ == nullptr)
        return false;
    outcome = thread_->outcome_.load();
    return true;
}

bool AudioFileAnalyser::finishFileAnalysis(bool release)
{
    const bool finished = isFileAnalysisFinished();
    if (release && hasFileAnalysisEnded())
    {
        thread_.reset();
        analysedFile_ = juce::File();
    }
    return finished;
}

juce::String AudioFileAnalyser::getFailureReason() const
{
    if (! hasFileAnalysisEnded())
        return {};
    std::lock_guard<std::mutex> guard(thread_->curveLock_);
    return thread_->failure_;
}

bool AudioFileAnalyser::getAnalysedCurve(LearnCurve& curve) const
{
    if (thread_ == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(thread_->curveLock_);
    if (! thread_->hasCurve_)
        return false;
    curve = thread_->curve_;
    return true;
}

bool AudioFileAnalyser::waitForFileAnalysis(int timeoutMs) const
{
    return thread_ == nullptr || thread_->waitForThreadToExit(timeoutMs);
}
} // namespace orv
