#include "analysis/juce/AudioFileAnalyser.h"

#include <cmath>
#include <limits>

#include "dsp/analyser/SpectrumAnalyserBank.h"

namespace orv
{
class AudioFileAnalyser::AnalyzerThread : public juce::Thread
{
public:
    AnalyzerThread(LearnControllerData& data, std::unique_ptr<juce::AudioFormatReader> reader)
        : juce::Thread("analyzer"), data_(data), reader_(std::move(reader))
    {
    }

    ~AnalyzerThread() override
    {
        // The loop checks for the request after every block of 2048 frames, so this wait is
        // short; the reader goes only after the thread stopped using it.
        signalThreadShouldExit();
        waitForThreadToExit(-1);
    }

    void run() override
    {
        const Outcome outcome = analyse();
        outcome_.store(outcome);
        if (outcome == Outcome::completed)
            progress_.store(100);
    }

    std::atomic<int> progress_{0};
    std::atomic<Outcome> outcome_{Outcome::running};
    mutable std::mutex curveLock_;
    LearnCurve curve_;
    bool hasCurve_ = false;

private:
    static constexpr int kBlock = 2048;

    Outcome analyse()
    {
        const int channels = int(juce::jmin(reader_->numChannels, 2u));
        const juce::int64 length = reader_->lengthInSamples;
        const double rate = reader_->sampleRate;
        if (channels < 1 || length <= 0 || !(rate > 0.0) || !std::isfinite(rate))
            return Outcome::failed;

        const bool stereo = channels == 2;
        auto bank = std::make_unique<SpectrumAnalyserBank>(stereo ? std::pow(10.0, -10.063 / 20.0) : 1.0);
        for (int u = 0; u < 4; ++u)
            bank->unit(u).rawDisplay = true;
        bank->unit(0).histogramOn = true;
        bank->unit(3).histogramOn = stereo;
        bank->sideOn = stereo;
        bank->fedByMono = !stereo;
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
            if (!reader_->read(&buffer, 0, n, position, true, true))
                return Outcome::failed;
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
};

AudioFileAnalyser::AudioFileAnalyser(LearnControllerData& data) : data_(data)
{
    formats_.registerBasicFormats();
}

AudioFileAnalyser::~AudioFileAnalyser()
{
    thread_.reset();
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
    for (int i = 0; i < formats_.getNumKnownFormats() && reader == nullptr; ++i)
    {
        juce::AudioFormat* format = formats_.getKnownFormat(i);
        if (!format->canHandleFile(file))
            continue;
        std::unique_ptr<juce::FileInputStream> stream = file.createInputStream();
        if (stream == nullptr)
            continue;
        // The format deletes the stream when it cannot read it.
        reader.reset(format->createReaderFor(stream.release(), true));
    }
    if (reader == nullptr)
        return false;
    thread_.reset();
    thread_ = std::make_unique<AnalyzerThread>(data_, std::move(reader));
    thread_->startThread();
    return true;
}

void AudioFileAnalyser::cancelFileAnalysis()
{
    if (thread_ != nullptr)
        thread_->signalThreadShouldExit();
}

int AudioFileAnalyser::getFileAnalysisProgress() const
{
    return thread_ != nullptr ? thread_->progress_.load() : -1;
}

bool AudioFileAnalyser::hasFileAnalysisEnded() const
{
    return thread_ != nullptr && !thread_->isThreadRunning() && thread_->outcome_.load() != Outcome::running;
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
        thread_.reset();
    return finished;
}

bool AudioFileAnalyser::getAnalysedCurve(LearnCurve& curve) const
{
    if (thread_ == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(thread_->curveLock_);
    if (!thread_->hasCurve_)
        return false;
    curve = thread_->curve_;
    return true;
}

bool AudioFileAnalyser::waitForFileAnalysis(int timeoutMs) const
{
    return thread_ == nullptr || thread_->waitForThreadToExit(timeoutMs);
}
} // namespace orv
