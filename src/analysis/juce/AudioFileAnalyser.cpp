#include "analysis/juce/AudioFileAnalyser.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <ogg/ogg.h>

#include "dsp/analyser/SpectrumAnalyserBank.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/Mpg123AudioFormat.h"
#include "analysis/juce/Mpg123Reader.h"

namespace
{
// How long stopping an analysis waits for its thread. Every block read is bounded by the checks
// on the file's frame size and rate, so the thread sees the request within one block; the bound
// only matters for a codec that never returns.
constexpr int kStopTimeoutMs = 2000;

const char* const kNoAudioText = "The file holds no audio to analyze.";
const char* const kNothingLeftText = "The file holds no audio to analyze: it was cut short before its first sample.";

// A length for the user: seconds with one decimal below a minute, whole minutes and seconds
// below an hour, hours and minutes above.
juce::String durationText(juce::int64 frames, double rate)
{
    const double seconds = double(frames) / rate;
    if (seconds < 59.95)
        return juce::String(seconds, 1) + " seconds";
    const auto whole = juce::int64(seconds + 0.5);
    if (whole < 3600)
        return juce::String(whole / 60) + " min " + juce::String(whole % 60) + " s";
    return juce::String(whole / 3600) + " h " + juce::String(whole % 3600 / 60) + " min";
}

// The file under a WAV or AIFF reader. Those readers seek to a frame's bytes and read them, and
// fill with zeros, reporting success, what the file does not hold: this stream remembers where
// the reader last sought and whether a read came back short, which is how the analyser learns
// where the audio starts and that the file ended under the reader.
class AnalysedFileStream : public juce::InputStream
{
public:
    explicit AnalysedFileStream(std::unique_ptr<juce::InputStream> file) : file_(std::move(file)) {}

    juce::int64 getTotalLength() override { return file_->getTotalLength(); }
    bool isExhausted() override { return file_->isExhausted(); }
    juce::int64 getPosition() override { return file_->getPosition(); }
    bool setPosition(juce::int64 position) override
    {
        lastSeek_ = position;
        return file_->setPosition(position);
    }
    int read(void* dest, int bytes) override
    {
        const int done = file_->read(dest, bytes);
        if (done < bytes)
            cameShort_ = true;
        return done;
    }

    juce::int64 lastSeek() const { return lastSeek_; }
    bool cameShort() const { return cameShort_; }
    void forget()
    {
        lastSeek_ = -1;
        cameShort_ = false;
    }

private:
    std::unique_ptr<juce::InputStream> file_;
    juce::int64 lastSeek_ = -1;
    bool cameShort_ = false;
};

// The frames a WAV or AIFF file really holds, at most the length its header claims: the reader
// is asked for its first two frames, and where it seeks for them gives where the audio starts
// and the size of a frame. -1 when the reader does not read that way.
juce::int64 framesHeld(juce::AudioFormatReader& reader, AnalysedFileStream& stream)
{
    juce::AudioBuffer<float> frame(int(juce::jmin(reader.numChannels, 2u)), 1);
    const auto seekFor = [&](juce::int64 sample) {
        stream.forget();
        reader.read(&frame, 0, 1, sample, true, true);
        return stream.lastSeek();
    };
    const juce::int64 first = seekFor(0);
    const juce::int64 second = reader.lengthInSamples > 1 ? seekFor(1) : -1;
    stream.forget();
    const juce::int64 frameBytes =
        second > first ? second - first : juce::int64(reader.numChannels) * juce::int64(reader.bitsPerSample) / 8;
    if (first < 0 || frameBytes <= 0)
        return -1;
    const juce::int64 total = stream.getTotalLength();
    return total <= first ? 0 : juce::jmin(reader.lengthInSamples, (total - first) / frameBytes);
}

// Whether an Ogg file ends without the page that closes its stream. The framework's reader takes
// the length from the last whole page there is, so a copy cut short is read to that page and
// looks complete; only the missing end mark tells. The last whole page lies within the last two
// page sizes (a page is at most 65,307 bytes, and a cut may leave most of one behind it).
bool oggStreamIsCutShort(const juce::File& file)
{
    constexpr juce::int64 kTail = 2 * 65536;
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return false;
    const juce::int64 size = in.getTotalLength();
    if (! in.setPosition(std::max<juce::int64>(0, size - kTail)))
        return false;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    const int wanted = int(std::min(size, kTail));
    char* buffer = ogg_sync_buffer(&sync, wanted);
    const int got = buffer != nullptr ? in.read(buffer, wanted) : -1;
    bool found = false, ended = false;
    if (got > 0 && ogg_sync_wrote(&sync, got) == 0)
    {
        ogg_page page;
        // pageseek skips what is no page (the middle of one, a page whose checksum fails).
        for (long step; (step = ogg_sync_pageseek(&sync, &page)) != 0;)
            if (step > 0)
            {
                found = true;
                ended = ogg_page_eos(&page) != 0;
            }
    }
    ogg_sync_clear(&sync);
    return found && ! ended;
}
} // namespace

namespace orv
{
class AudioFileAnalyser::AnalyzerThread : public juce::Thread
{
public:
    // claimedLength: the frames the file's header gives (the reader's length may be less, the
    // frames the file holds). watched: the file's stream under a WAV or AIFF reader, or none.
    // cutShort: the file is known to be cut short though its header gives no length (an Ogg
    // stream without its end).
    AnalyzerThread(LearnControllerData& data, std::unique_ptr<juce::AudioFormatReader> reader,
                   juce::int64 claimedLength, const AnalysedFileStream* watched, bool cutShort)
        : juce::Thread("analyzer"),
          data_(data),
          reader_(std::move(reader)),
          claimedLength_(claimedLength),
          watched_(watched),
          cutShort_(cutShort)
    {
        if (auto* flac = dynamic_cast<CheckedFlacReader*>(reader_.get()))
            earlyEnd_ = [flac] { return flac->getEarlyEnd(); };
        else if (auto* mp3 = dynamic_cast<Mpg123Reader*>(reader_.get()))
            earlyEnd_ = [mp3] { return mp3->getEarlyEnd(); };
    }

    // Deleted only once its thread has ended (see stopThread), so the reader goes only after
    // the thread stopped using it.
    ~AnalyzerThread() override = default;

    void run() override
    {
        const Outcome outcome = analyse();
        if (outcome == Outcome::failed || outcome == Outcome::completed)
        {
            std::lock_guard<std::mutex> guard(curveLock_);
            if (outcome == Outcome::failed)
                failure_ = failureText_;
            else
                notice_ = noticeText_;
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
    juce::String notice_;  // under curveLock_

private:
    static constexpr int kBlock = 2048;

    Outcome analyse()
    {
        const int channels = int(juce::jmin(reader_->numChannels, 2u));
        juce::int64 length = reader_->lengthInSamples;
        const double rate = reader_->sampleRate;
        if (channels < 1 || length <= 0 || ! (rate > 0.0) || ! std::isfinite(rate))
        {
            failureText_ = kNoAudioText;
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
            int n = int(juce::jmin<juce::int64>(kBlock, length - position));
            // A file that shrinks under the analysis comes back short from the stream.
            if (! reader_->read(&buffer, 0, n, position, true, true) || (watched_ != nullptr && watched_->cameShort()))
            {
                failureText_ = "The analysis failed: the file could not be read to its end.";
                return Outcome::failed;
            }
            // A decoder that ran out of stream filled the rest with silence: only what it
            // decoded is the file's.
            if (const juce::int64 end = earlyEnd_ ? earlyEnd_() : -1; end >= 0 && end < position + n)
            {
                length = std::max(end, position);
                n = int(length - position);
                if (length == 0)
                {
                    failureText_ = kNothingLeftText;
                    return Outcome::failed;
                }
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
        if (length < claimedLength_)
            noticeText_ = "The file was cut short: its header gives " + durationText(claimedLength_, rate)
                          + " of audio, but it holds only " + durationText(length, rate)
                          + ". The reference was made from what it holds.";
        else if (cutShort_)
            noticeText_ = "The file was cut short: its audio stops without its end mark, after "
                          + durationText(length, rate) + ". The reference was made from what it holds.";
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
    const juce::int64 claimedLength_;
    const AnalysedFileStream* const watched_; // owned by the reader
    const bool cutShort_;
    std::function<juce::int64()> earlyEnd_; // where a decoder's stream ended early, else -1
    juce::String failureText_;              // the thread's own until published as failure_
    juce::String noticeText_;               // the thread's own until published as notice_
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
    return checkFormat(reader, checkedDecoder, refusal) && checkLength(reader, refusal);
}

bool AudioFileAnalyser::checkFormat(const juce::AudioFormatReader& reader, bool checkedDecoder, juce::String& refusal)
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
    else
        return true;
    return false;
}

bool AudioFileAnalyser::checkLength(const juce::AudioFormatReader& reader, juce::String& refusal)
{
    if (reader.lengthInSamples >= 0 && double(reader.lengthInSamples) <= reader.sampleRate * kMaxSeconds)
        return true;
    refusal = "The file is longer than " + juce::String(int(kMaxSeconds / 3600.0)) + " hours.";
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
    AnalysedFileStream* watched = nullptr;
    bool ogg = false;
    for (int i = 0; i < formats_.getNumKnownFormats() && reader == nullptr; ++i)
    {
        juce::AudioFormat* format = formats_.getKnownFormat(i);
        if (! format->canHandleFile(file))
            continue;
        std::unique_ptr<juce::InputStream> stream = file.createInputStream();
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
        const bool direct = dynamic_cast<juce::WavAudioFormat*>(format) != nullptr
                            || dynamic_cast<juce::AiffAudioFormat*>(format) != nullptr;
        if (direct)
        {
            auto wrapped = std::make_unique<AnalysedFileStream>(std::move(stream));
            watched = wrapped.get();
            stream = std::move(wrapped);
        }
        // The format deletes the stream when it cannot read it.
        reader.reset(format->createReaderFor(stream.release(), true));
        if (reader == nullptr)
            watched = nullptr;
        ogg = reader != nullptr && dynamic_cast<juce::OggVorbisAudioFormat*>(format) != nullptr;
    }
    if (reader == nullptr)
    {
        lastRefusal_ = "The file could not be read as audio.";
        return false;
    }
    if (! checkFormat(*reader, checkedDecoder, lastRefusal_))
        return false;
    // A header written before the audio, or a copy that stopped part way, claims frames the
    // file does not hold: only those it holds are analysed, and none is no audio at all.
    juce::int64 claimed = reader->lengthInSamples;
    if (const auto* mp3 = dynamic_cast<const Mpg123Reader*>(reader.get()))
        claimed = std::max(claimed, mp3->getTaggedLength());
    if (watched != nullptr && claimed > 0)
    {
        const juce::int64 held = framesHeld(*reader, *watched);
        if (held == 0)
        {
            lastRefusal_ = kNothingLeftText;
            return false;
        }
        if (held > 0)
            reader->lengthInSamples = held;
    }
    // An Ogg stream gives no length up front, but one cut short misses its end mark.
    const bool cutOgg = ogg && oggStreamIsCutShort(file);
    if (cutOgg && reader->lengthInSamples == 0)
    {
        lastRefusal_ = kNothingLeftText;
        return false;
    }
    if (! checkLength(*reader, lastRefusal_))
        return false;
    lastRefusal_.clear();
    stopThread();
    analysedFile_ = file;
    thread_ = std::make_unique<AnalyzerThread>(data_, std::move(reader), claimed, watched, cutOgg);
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

juce::String AudioFileAnalyser::getNotice() const
{
    if (! hasFileAnalysisEnded())
        return {};
    std::lock_guard<std::mutex> guard(thread_->curveLock_);
    return thread_->notice_;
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
