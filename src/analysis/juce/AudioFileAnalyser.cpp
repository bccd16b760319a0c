#include "analysis/juce/AudioFileAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <ogg/ogg.h>

#include "dsp/analyser/SpectrumAnalyserBank.h"
#include "analysis/juce/AbandonedThreads.h"
#include "analysis/juce/CheckedFlacReader.h"
#include "analysis/juce/Mpg123AudioFormat.h"
#include "analysis/juce/Mpg123Reader.h"
#include "analysis/juce/OggChain.h"
#include "analysis/juce/PcmFileReader.h"
#include "params/RegularFileInputStream.h"

namespace
{
const char* const kNotAudioText = "The file could not be read as audio.";
const char* const kNoAudioText = "The file holds no audio to analyze.";
const char* const kOpusText = "The file could not be read as audio: it holds an Opus stream, and of Ogg files only "
                              "Ogg Vorbis is read.";
const char* const kNothingLeftText = "The file holds no audio to analyze: it was cut short before its first sample.";
const char* const kDamagedBeforeAudioText =
    "The file holds no audio to analyze: it is damaged before its first sample.";
const char* const kSilentText =
    "The file holds only silence, or sound too faint to measure: there is nothing to make a reference from.";
const char* const kOffsetOnlyText = "The file holds only a constant offset (DC), which is no sound: there is nothing "
                                    "to make a reference from.";

const char* const kDamagedText =
    ": its audio is damaged (as a render through a plug-in that failed leaves it), and no reference can be made "
    "from it.";

// Below this much audio a reference is not steady. Against 10 s of the same white noise (five
// noises), the gated levels of the first 0.2 s stray by up to 3.1-6.0 dB at one of the 50
// points, of 0.5 s 1.6-3.3 dB, of 1 s 0.6-1.9 dB, of 1.5 s 0.6-1.1 dB, of 2 s 0.6-0.95 dB and of
// 3 s 0.4-0.75 dB: from 2 s on no noise strays by a decibel. Music, less steady than noise,
// needs more, so this is where the user is told, not a bound.
constexpr double kSteadySeconds = 2.0;

juce::String sampleSizeText(unsigned bits)
{
    return "The file's sample size (" + juce::String(bits) + " bits) is not supported.";
}

juce::String tooLongText()
{
    return "The file is longer than " + juce::String(int(orv::AudioFileAnalyser::kMaxSeconds / 3600.0)) + " hours.";
}

// `places` digits after the point; none gives a whole number (the framework's text of a double
// with no places would switch to exponents).
juce::String fixedText(double value, int places)
{
    return places > 0 ? juce::String(value, places) : juce::String(juce::int64(std::llround(value)));
}

// A length for the user: milliseconds below a second, seconds with one decimal below a minute,
// minutes and whole seconds below an hour, hours and minutes above; `extra` adds that many
// digits (seconds to the longer forms), for two lengths that would otherwise read the same.
juce::String durationText(juce::int64 frames, double rate, int extra = 0)
{
    const double seconds = double(frames) / rate;
    if (seconds < 0.9995)
    {
        // A few frames must not read "0 ms": as many digits as it takes to show them.
        int places = extra;
        while (frames > 0 && places < 6 && std::llround(seconds * 1000.0 * std::pow(10.0, places)) == 0)
            ++places;
        return fixedText(seconds * 1000.0, places) + " ms";
    }
    if (seconds < 59.95)
        return fixedText(seconds, 1 + extra) + " seconds";
    const int places = std::max(0, extra - 1);
    const juce::int64 scale = juce::int64(std::llround(std::pow(10.0, places)));
    const juce::int64 scaled = std::llround(seconds * double(scale)); // whole units of 10^-places s
    const juce::int64 minutes = scaled / (60 * scale);
    const juce::String secondsPart = fixedText(double(scaled % (60 * scale)) / double(scale), places) + " s";
    if (minutes < 60)
        return juce::String(minutes) + " min " + secondsPart;
    const juce::String hoursPart = juce::String(minutes / 60) + " h " + juce::String(minutes % 60) + " min";
    return extra == 0 ? hoursPart : hoursPart + " " + secondsPart;
}

// Two lengths with as many digits as it takes to tell them apart: a file missing its last
// thousandth must not read "3.0 seconds, but it holds only 3.0 seconds". Seven digits after the
// point separate any two lengths one frame apart at the highest rate analysed.
std::pair<juce::String, juce::String> distinctDurations(juce::int64 a, juce::int64 b, double rate)
{
    std::pair<juce::String, juce::String> texts;
    for (int extra = 0; extra <= 6; ++extra)
    {
        texts = { durationText(a, rate, extra), durationText(b, rate, extra) };
        if (a == b || texts.first != texts.second)
            break;
    }
    return texts;
}

// A count as the user reads it, its thousands apart ("65,536").
juce::String groupedNumber(juce::int64 n)
{
    juce::String digits(n), text;
    for (int i = 0; i < digits.length(); ++i)
        text << ((i > 0 && (digits.length() - i) % 3 == 0) ? "," : "") << digits.substring(i, i + 1);
    return text;
}

// Why a block of decoded samples cannot be analysed, or nothing: a sample that is no number, is
// infinite or lies beyond the highest level analysed, with where the first such sample is. `n`
// frames of `channels` starting at frame `position` of the file.
juce::String damagedSamplesText(const juce::AudioBuffer<float>& buffer, int channels, int n, juce::int64 position,
                                double rate, juce::int64& at)
{
    int first = n;
    bool finite = true;
    for (int c = 0; c < channels; ++c)
    {
        const float* samples = buffer.getReadPointer(c);
        // Written so that a NaN, which compares false with everything, fails it too.
        for (int i = 0; i < first; ++i)
            if (! (std::fabs(samples[i]) <= orv::AudioFileAnalyser::kMaxSampleLevel))
            {
                first = i;
                finite = std::isfinite(samples[i]);
                break;
            }
    }
    if (first == n)
        return {};
    at = position + first;
    const juce::String where = ", the first at " + durationText(position + first, rate);
    if (! finite)
        return "The file holds samples that are not numbers (NaN) or are infinite" + where + kDamagedText;
    const int bound = int(std::lround(20.0 * std::log10(double(orv::AudioFileAnalyser::kMaxSampleLevel))));
    return "The file holds samples far beyond full scale (above +" + juce::String(bound) + " dBFS)" + where
           + kDamagedText;
}

// The frames a file must hold for the analysis to convert one frame: a whole analysis frame,
// rounded up to the hop that converts it.
juce::int64 leastFrames(const orv::SpectrumAnalyser& unit)
{
    const juce::int64 frame = unit.frameSize(), hop = unit.hopLength();
    return hop > 0 ? (frame + hop - 1) / hop * hop : frame;
}

juce::String tooFewSecondsText(juce::int64 held, double rate)
{
    const auto [heldText, steadyText] = distinctDurations(held, std::llround(kSteadySeconds * rate), rate);
    return "The reference rests on only " + heldText + " of audio: from less than " + steadyText
           + " it is not steady and may be off by a few dB.";
}

juce::String tooShortText(juce::int64 held, juce::int64 least, double rate, bool cutShort)
{
    const auto [heldText, leastText] = distinctDurations(held, least, rate);
    return "The file is too short to analyze: it " + juce::String(cutShort ? "was cut short and holds only " : "holds ")
           + heldText + " of audio, and the analysis needs at least " + leastText + ".";
}

// The other names WAV and AIFF files go by, which the framework's formats do not list but the
// product's reader of both reads (RF64 as ".rf64", ".wave"; AIFF-C as ".aifc").
const juce::StringArray kOtherWavNames{ ".rf64", ".wave" };
const juce::StringArray kOtherAiffNames{ ".aifc" };

// Whether a format takes a file of this name: the ones it lists, and the other names above.
bool takesFileNamed(juce::AudioFormat& format, const juce::File& file)
{
    if (format.canHandleFile(file))
        return true;
    if (dynamic_cast<juce::WavAudioFormat*>(&format) != nullptr)
        return kOtherWavNames.contains(file.getFileExtension(), true);
    return dynamic_cast<juce::AiffAudioFormat*>(&format) != nullptr
           && kOtherAiffNames.contains(file.getFileExtension(), true);
}

// Whether an Ogg file ends without the page that closes its stream. The framework's reader takes
// the length from the last whole page there is, so a copy cut short is read to that page and
// looks complete; only the missing end mark tells. The last whole page lies within the last two
// page sizes (a page is at most 65,307 bytes, and a cut may leave most of one behind it).
bool oggStreamIsCutShort(const juce::File& file)
{
    constexpr juce::int64 kTail = 2 * 65536;
    orv::RegularFileInputStream in(file);
    if (! in.openedOk())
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
    // The file is opened by the thread itself, with the analyser's formats.
    AnalyzerThread(LearnControllerData& data, const juce::File& file, std::shared_ptr<juce::AudioFormatManager> formats)
        : juce::Thread("analyzer"), data_(data), file_(file), formats_(std::move(formats))
    {
    }

    // Deleted only once its thread has ended (see stopThread), so the reader goes only after
    // the thread stopped using it.
    ~AnalyzerThread() override = default;

    void run() override
    {
        Outcome outcome = open();
        if (outcome == Outcome::running)
            outcome = analyse();
        // The reader and what was found of the file go on this thread: a thread handed over may
        // wait a while to be deleted, and freeing a decoder's state must not hold the window.
        earlyEnd_ = nullptr;
        pcm_ = nullptr;
        reader_.reset();
        chain_ = OggChain();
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

    // Asked to stop, the thread may still be writing the controller's data, or about to: once this
    // returns it has written or never will.
    void leaveDataAlone()
    {
        jassert(threadShouldExit());
        std::lock_guard<std::mutex> guard(dataLock_);
    }

private:
    static constexpr int kBlock = 2048;

    // Finds a reader for the file and checks it: running when the analysis may start, failed
    // (with the reason, before any frame is analysed) when the file is refused.
    Outcome open()
    {
        const auto refuse = [this](const juce::String& reason) {
            failureText_ = reason;
            return Outcome::failed;
        };
        bool checkedDecoder = false;
        bool ogg = false;
        for (int i = 0; i < formats_->getNumKnownFormats() && reader_ == nullptr; ++i)
        {
            if (threadShouldExit())
                return Outcome::cancelled;
            juce::AudioFormat* format = formats_->getKnownFormat(i);
            if (! takesFileNamed(*format, file_))
                continue;
            // The name may have become a named pipe since the drop: opened without waiting, and
            // read only when what was opened is a regular file.
            auto regular = std::make_unique<RegularFileInputStream>(file_);
            if (! regular->openedOk())
                continue;
            std::unique_ptr<juce::InputStream> stream = std::move(regular);
            if (dynamic_cast<juce::FlacAudioFormat*>(format) != nullptr)
            {
                // The framework's FLAC reader trusts every frame to match the stream's header; this
                // one checks each frame.
                auto flac = std::make_unique<CheckedFlacReader>(stream.release());
                if (flac->isValid())
                {
                    // A length past the longest analysed is read as far as the file goes, as an
                    // unknown one is: a damaged header may claim hours of a file that holds seconds.
                    if (double(flac->lengthInSamples) > flac->sampleRate * kMaxSeconds)
                        flac->ignoreClaimedLength();
                    reader_ = std::move(flac);
                    checkedDecoder = true;
                }
                else if (const unsigned frameRate = flac->getMismatchedFrameRate(); frameRate > 0)
                    return refuse("The file's header gives a sample rate of "
                                  + juce::String(juce::int64(std::llround(flac->sampleRate)))
                                  + " Hz, but its audio is at " + juce::String(frameRate) + " Hz.");
                continue;
            }
            if (dynamic_cast<Mpg123AudioFormat*>(format) != nullptr)
            {
                // An MP3's exact length takes a pass over all its frames, which a stop ends.
                auto mp3 = std::make_unique<Mpg123Reader>(stream.release(), [this] { return threadShouldExit(); });
                if (mp3->isValid())
                    reader_ = std::move(mp3);
                continue;
            }
            const bool aiff = dynamic_cast<juce::AiffAudioFormat*>(format) != nullptr;
            if (aiff || dynamic_cast<juce::WavAudioFormat*>(format) != nullptr)
            {
                // The framework's WAV and AIFF readers parse every metadata chunk on trust: they
                // never see the file.
                auto pcm =
                    std::make_unique<PcmFileReader>(stream.release(), aiff, [this] { return threadShouldExit(); });
                if (pcm->walk() == PcmFileReader::Walk::cancelled)
                    return Outcome::cancelled;
                if (pcm->walk() == PcmFileReader::Walk::notThisFormat)
                    continue;
                pcm_ = pcm.get();
                reader_ = std::move(pcm);
                continue;
            }
            const bool vorbis = dynamic_cast<juce::OggVorbisAudioFormat*>(format) != nullptr;
            if (vorbis)
            {
                const OggChain::Scan scanned = chain_.scan(*stream, [this] { return threadShouldExit(); });
                if (scanned == OggChain::Scan::stopped)
                    return Outcome::cancelled;
                if (scanned == OggChain::Scan::notVorbis && chain_.holdsOpus())
                    return refuse(kOpusText);
                if (chain_.hasTooManyStreams())
                    return refuse("The file could not be read as audio: it begins more than "
                                  + juce::String(OggChain::kMaxStreamsInLink) + " streams at once.");
                if (scanned == OggChain::Scan::notVorbis)
                    continue;
                if (chain_.hasTooManyLinks())
                    return refuse("The file joins more than " + juce::String(OggChain::kMaxLinks)
                                  + " streams one after the other; at most " + juce::String(OggChain::kMaxLinks)
                                  + " can be analysed.");
            }
            // The format deletes the stream when it cannot read it. The framework's Ogg reader
            // decodes a chain as its first link's format, and seeks whenever a stream's granule
            // positions do not count from 0, decoding blocks twice: Ogg Vorbis is read link by
            // link, forward. Its length takes a pass over the file, up to the longest analysed;
            // none for a format refused anyway (one block tells the format).
            const bool inBounds =
                chain_.channels <= kMaxChannels && chain_.rate >= kMinSampleRate && chain_.rate <= kMaxSampleRate;
            if (vorbis)
                reader_ = chain_.createReader(
                    std::move(stream), *format, [this] { return threadShouldExit(); },
                    inBounds ? juce::int64(chain_.rate * kMaxSeconds) : 0);
            else
                reader_.reset(format->createReaderFor(stream.release(), true));
            ogg = vorbis && reader_ != nullptr;
        }
        if (threadShouldExit())
            return Outcome::cancelled;
        // A WAV file may declare any coding (Ogg Vorbis inside, ADPCM...): only PCM and float are read.
        if (reader_ == nullptr || (pcm_ != nullptr && pcm_->walk() == PcmFileReader::Walk::unknownCoding))
            return refuse(kNotAudioText);
        if (pcm_ != nullptr && pcm_->walk() == PcmFileReader::Walk::twoFormats)
            return refuse("The file could not be read as audio: it declares two different formats for its audio.");
        juce::String refusal;
        if (! checkFormat(*reader_, checkedDecoder, refusal))
            return refuse(refusal);
        if (pcm_ != nullptr && ! pcm_->decodes())
            return refuse(sampleSizeText(reader_->bitsPerSample));
        // The front pair of each format's channel order: WAV, FLAC and AIFF put left and right
        // first, Ogg Vorbis puts the centre between them from three channels on. A WAV's speaker
        // mask, or a FLAC's channel-mask comment, may name no such pair: its first two are
        // analysed, and the user told.
        if (ogg && ! OggChain::frontPair(int(reader_->numChannels), left_, right_))
            channelsText_ = "The file's " + juce::String(reader_->numChannels)
                            + " channels come in no order Ogg Vorbis defines: its first two were analysed as the "
                              "left and right.";
        const auto* flacReader = dynamic_cast<const CheckedFlacReader*>(reader_.get());
        if ((pcm_ != nullptr && ! pcm_->firstTwoAreFrontPair())
            || (flacReader != nullptr && ! flacReader->firstTwoAreFrontPair()))
            channelsText_ = "The file's " + juce::String(reader_->numChannels)
                            + " channels name no front left and right: its first two were analysed as the left "
                              "and right.";
        if (pcm_ != nullptr && ! pcm_->holdsAudioChunk())
            return refuse(kNoAudioText);
        // What the reader read of a chain must be the links the scan found alike.
        if (ogg && chain_.changeOffset > 0
            && (int(reader_->numChannels) != chain_.channels || reader_->sampleRate != chain_.rate
                || reader_->lengthInSamples > chain_.framesBeforeChange))
            return refuse(kNotAudioText);
        if (ogg && chain_.damageOffset > 0 && reader_->lengthInSamples > chain_.framesBeforeDamage)
            return refuse(kNotAudioText);
        // Headers whole and their audio's first page damaged or lost: the file's audio is there,
        // but none of it can be trusted, which is not a file of no audio.
        if (ogg && chain_.damageOffset > 0 && reader_->lengthInSamples == 0)
            return refuse(kDamagedBeforeAudioText);
        // A header written before the audio, or a copy that stopped part way, claims frames the
        // file does not hold: only those it holds are analysed, and none is no audio at all.
        juce::int64 claimed = reader_->lengthInSamples;
        if (const auto* mp3 = dynamic_cast<const Mpg123Reader*>(reader_.get()))
        {
            heldOfClaim_ = mp3->getHeldLengthOfTagged();
            // Missing frames leave the decoder the encoder's delay and padding, which are no audio.
            claimed = heldOfClaim_ >= 0 ? mp3->getTaggedLength() : std::max(claimed, mp3->getTaggedLength());
        }
        if (pcm_ != nullptr)
        {
            claimed = pcm_->claimedFrames();
            if (claimed > 0 && reader_->lengthInSamples == 0)
                return refuse(kNothingLeftText);
            audioEndText_ = audioEndText(*pcm_);
        }
        // An Ogg stream gives no length up front, but one cut short misses its end mark. A chain
        // shown up to a change ends where a link ended, whatever the file's end holds.
        cutShort_ = ogg && chain_.changeOffset < 0 && chain_.damageOffset < 0 && oggStreamIsCutShort(file_);
        if (cutShort_ && reader_->lengthInSamples == 0)
            return refuse(kNothingLeftText);
        if (! checkLength(*reader_, refusal))
            return refuse(refusal);
        // Less than one analysis frame leaves the analysis nothing to measure (a file of no frames
        // at all is the analysis' own failure).
        const juce::int64 length = reader_->lengthInSamples;
        const juce::int64 held = heldOfClaim_ >= 0 ? std::min(heldOfClaim_, length) : length;
        if (const juce::int64 least = minimumLength(reader_->sampleRate); length > 0 && held < least)
            return refuse((ogg && chain_.headlessBytes > 0 ? headlessText() + " " : juce::String())
                          + (ogg && chain_.changeOffset > 0 ? chainChangeText(true)
                             : ogg && chain_.damageOffset > 0
                                 ? chainDamageText(true)
                                 : tooShortText(held, least, reader_->sampleRate, held < claimed || cutShort_)));
        claimedLength_ = claimed;
        if (auto* flac = dynamic_cast<CheckedFlacReader*>(reader_.get()))
        {
            earlyEnd_ = [flac] { return flac->getEarlyEnd(); };
            lengthUnknown_ = flac->lengthIsUnknown();
            claimedLength_ = flac->getClaimedLength();
        }
        else if (auto* mp3 = dynamic_cast<Mpg123Reader*>(reader_.get()))
            earlyEnd_ = [mp3] { return mp3->getEarlyEnd(); };
        return Outcome::running;
    }

    // Where a WAV or AIFF file's header did not give the audio's end and it was found otherwise,
    // the user learns where and why, since a guess may be wrong, and how much of the file was left
    // out as metadata; also where what looks like metadata was read as audio. Empty otherwise.
    static juce::String audioEndText(const PcmFileReader& pcm)
    {
        using End = PcmFileReader::End;
        if (pcm.audioEnd() == End::header || pcm.audioEnd() == End::fileEnd)
            return {};
        const juce::String length = durationText(pcm.lengthInSamples, pcm.sampleRate);
        const juce::String header = pcm.sizeOverflowed()
                                        ? "The file holds more audio than its header can give the size of (4 GB)"
                                        : "The file's header does not give the length of its audio";
        const juce::String size = juce::File::descriptionOfSizeInBytes(pcm.trailingBytes());
        if (pcm.audioEnd() == End::beforeStrayBytes && ! pcm.sizeOverflowed())
            return "The file holds " + size + " after the " + length
                   + " of audio its header gives, which are no chunks of other data: they were left out. If they are "
                     "audio beyond 4 GB, whose size a header cannot give, the reference is off.";
        if (pcm.audioEnd() == End::beforeStrayBytes)
            return header + ": its audio was taken to end after " + length
                   + ", where its size given ends, less whole multiples of 4 GB. The " + size
                   + " after it, which are no chunks of other data, were left out.";
        if (pcm.audioEnd() == End::beforeChunks)
            return header + ": its audio was taken to end after " + length + ", where "
                   + trailerText(pcm.trailingIds(), sizeAndShare(pcm, pcm.trailingBytes()))
                   + " to the file's end. The reference was made from the audio before "
                   + (pcm.trailingIds().size() == 1 ? "it." : "them.");
        if (pcm.audioEnd() == End::beforeListPastChunk)
        {
            // The bytes before the metadata read as a chunk only as the audio's own bytes do now
            // and then: the user learns what was analysed, and what to do where it is no audio.
            juce::StringArray listed = pcm.trailingIds();
            const juce::String lead = listed[0];
            listed.remove(0);
            return header + ": its audio was taken to end after " + length + ", where "
                   + trailerText(listed, juce::File::descriptionOfSizeInBytes(pcm.listedBytes()))
                   + " to the file's end, left out. The "
                   + juce::File::descriptionOfSizeInBytes(pcm.trailingBytes() - pcm.listedBytes()) + " before "
                   + (listed.size() == 1 ? "it" : "them") + " ("
                   + shareText(pcm, pcm.trailingBytes() - pcm.listedBytes()) + ", from "
                   + durationText(pcm.framesBeforeTrailer(), pcm.sampleRate)
                   + " on) read as a chunk of an id no metadata is written under (" + lead
                   + "), as the audio's own bytes do now and then: they were analysed as audio. If they are "
                     "another program's data, the reference is off; a copy of the file saved with the length in "
                     "its header is read exactly.";
        }
        return header + ": its audio was read to the file's end, " + length + ", though after "
               + durationText(pcm.framesBeforeTrailer(), pcm.sampleRate) + " it holds what looks like other data "
               + trailerWhat(pcm) + ", " + doubtText(pcm.trailerDoubt())
               + ". It was analysed as audio: if it is none, the reference is off.";
    }

    // The ids of what follows the audio, its size and share of the file: "(LIST, iXML; 2.3 KB, 0.5 %
    // of the file)".
    static juce::String trailerWhat(const PcmFileReader& pcm)
    {
        return "(" + pcm.trailingIds().joinIntoString(", ") + "; " + sizeAndShare(pcm, pcm.trailingBytes()) + ")";
    }

    // "2.3 KB, 0.5 % of the file".
    static juce::String sizeAndShare(const PcmFileReader& pcm, juce::int64 bytes)
    {
        return juce::File::descriptionOfSizeInBytes(bytes) + ", " + shareText(pcm, bytes);
    }

    static juce::String shareText(const PcmFileReader& pcm, juce::int64 bytes)
    {
        const juce::int64 total = pcm.input != nullptr ? pcm.input->getTotalLength() : 0;
        const double share = total > 0 ? 100.0 * double(bytes) / double(total) : 0.0;
        return (share < 0.1 ? juce::String("less than 0.1") : juce::String(share, 1)) + " % of the file";
    }

    // "a chunk of other data (LIST; ...) runs", "chunks of other data (...) run", "a tag of
    // other data (ID3v1 tag; ...) runs".
    static juce::String trailerText(const juce::StringArray& ids, const juce::String& size)
    {
        const bool one = ids.size() == 1;
        const bool tags = ids.joinIntoString(",").contains(" tag");
        const juce::String what = one ? (tags ? "a tag" : "a chunk") : (tags ? "chunks and tags" : "chunks");
        return what + " of other data (" + ids.joinIntoString(", ") + "; " + size + ")" + (one ? " runs" : " run");
    }

    static juce::String doubtText(PcmFileReader::Doubt doubt)
    {
        using Doubt = PcmFileReader::Doubt;
        switch (doubt)
        {
            case Doubt::tooManyChunks:
                return "more than " + groupedNumber(PcmFileReader::kMostTrailingChunks) + " chunks";
            case Doubt::tooLarge:
                return "more than metadata takes (at most "
                       + juce::File::descriptionOfSizeInBytes(PcmFileReader::kMostTrailerBytes)
                       + " and three quarters of the file)";
            case Doubt::otherIds: return "chunks of ids metadata is not written under";
            case Doubt::sizeMayBeAudio:
                return "led by a chunk of an id metadata is not written under, whose size may be the audio's own";
            case Doubt::notFollowed: return "more chunks than the search for the audio's end follows";
            case Doubt::notWholeChunks:
            case Doubt::none: break;
        }
        return "not whole chunks that run to the file's end";
    }

    // A float file whose audio was read past what looks like other data: those bytes, read as
    // floats, are samples far beyond full scale, which says they are no audio. The audio before
    // them is analysed, and the user is told.
    static juce::String doubtedFloatText(const PcmFileReader& pcm)
    {
        return "The file's header does not give the length of its audio: its audio was taken to end after "
               + durationText(pcm.framesBeforeTrailer(), pcm.sampleRate) + ", where what looks like other data "
               + trailerWhat(pcm) + " begins, "
               + doubtText(! pcm.loneChunk() ? pcm.trailerDoubt()
                           : pcm.input == nullptr
                                   || pcm.trailingBytes() > PcmFileReader::trailerBound(pcm.input->getTotalLength())
                               ? PcmFileReader::Doubt::tooLarge
                               : PcmFileReader::Doubt::otherIds)
               + ", which read as audio holds samples far beyond full scale. The reference was made from the audio "
                 "before it.";
    }

    // What the user learns of a chain that changes its format: the reference comes from the part
    // before the change, or none does when that part is too short.
    juce::String chainChangeText(bool tooShort) const
    {
        const auto formatText = [](int channels, double rate) {
            return juce::String(channels) + (channels == 1 ? " channel at " : " channels at ")
                   + juce::String(juce::int64(std::llround(rate))) + " Hz";
        };
        const juce::String codec = chain_.changedCodec;
        const juce::String other = codec == "Vorbis" ? juce::String("an Ogg Vorbis stream whose header cannot be read")
                                   : codec.isEmpty() ? juce::String("a stream of a kind that is not read")
                                                     : (codec == "Opus" ? "an " : "a ") + codec
                                                           + " stream, which is not read (of Ogg files only Ogg "
                                                             "Vorbis is)";
        const juce::String change = chain_.changedChannels == 0
                                        ? "The file joins streams of different kinds: after "
                                              + durationText(chain_.framesBeforeChange, chain_.rate)
                                              + " of Ogg Vorbis audio it goes on with " + other + "."
                                        : "The file joins streams of different formats: after "
                                              + durationText(chain_.framesBeforeChange, chain_.rate)
                                              + " it changes from " + formatText(chain_.channels, chain_.rate) + " to "
                                              + formatText(chain_.changedChannels, chain_.changedRate) + ".";
        if (tooShort)
            return change + " The analysis needs at least " + durationText(minimumLength(chain_.rate), chain_.rate)
                   + " of audio before such a change.";
        return change + " The reference was made from the audio before the change.";
    }

    // What the user learns of an Ogg file that stops being the streams it claims to be (see
    // OggChain::damageOffset): the reference comes from the audio before that point.
    juce::String chainDamageText(bool tooShort) const
    {
        const juce::String damage = "The file is damaged after " + durationText(chain_.framesBeforeDamage, chain_.rate)
                                    + " of audio: what follows is not whole, or not the stream it continues.";
        if (tooShort)
            return damage + " The analysis needs at least " + durationText(minimumLength(chain_.rate), chain_.rate)
                   + " of audio before the damage.";
        return damage + " The reference was made from the audio before the damage.";
    }

    // What the user learns of an Ogg file that begins with pages of a stream whose beginning is
    // missing (see OggChain::headlessBytes): how much of the file was left out. Empty when none.
    juce::String headlessText() const
    {
        if (chain_.headlessBytes <= 0)
            return {};
        const juce::int64 total = file_.getSize();
        const double share = total > 0 ? 100.0 * double(chain_.headlessBytes) / double(total) : 0.0;
        return "Before its first stream the file holds " + juce::File::descriptionOfSizeInBytes(chain_.headlessBytes)
               + " (" + (share < 0.1 ? juce::String("less than 0.1") : juce::String(share, 1))
               + " % of the file) of pages of a stream whose beginning is missing, as a capture joined part way "
                 "without the stream's headers holds them, or a stream whose first page is damaged: they cannot be "
                 "decoded and were left out.";
    }

    // What the user learns of an Ogg stream whose granule positions (the time each page gives its
    // audio) disagree with the audio its pages hold: all of that audio is read, in order, once.
    // Empty when they agree.
    juce::String granuleText(double rate) const
    {
        juce::String text;
        if (chain_.granuleJumps > 0)
            text = "The file's pages give times that jump or go back after "
                   + durationText(chain_.framesBeforeGranuleJump, rate)
                   + " of audio, though the pages themselves follow on whole: its audio was read as the pages hold "
                     "it.";
        if (chain_.claimedEndFrames >= 0)
        {
            const juce::String stream = chain_.endLinkStart > 0
                                            ? "a stream that begins after " + durationText(chain_.endLinkStart, rate)
                                            : juce::String("its stream");
            const auto [claimedText, heldText] = distinctDurations(chain_.claimedEndFrames, chain_.heldEndFrames, rate);
            const juce::String end = chain_.claimedEndFrames == 0
                                         ? "The last page of " + stream + " gives no end for its audio, which runs "
                                               + heldText + ": all of it was read."
                                         : "The last page of " + stream + " gives its audio's end after " + claimedText
                                               + ", but the pages hold " + heldText + ": all of it was read.";
            text = text.isEmpty() ? end : text + " " + end;
        }
        return text;
    }

    // The bank a file of one or two channels is analysed with.
    static std::unique_ptr<SpectrumAnalyserBank> makeBank(bool stereo, double rate)
    {
        auto bank = std::make_unique<SpectrumAnalyserBank>(SpectrumAnalyserBank::inputGainFor(stereo));
        for (int u = 0; u < 4; ++u)
            bank->unit(u).rawDisplay = true;
        bank->unit(0).histogramOn = true;
        bank->unit(3).histogramOn = stereo;
        bank->sideOn = stereo;
        bank->fedByMono = ! stereo;
        bank->prepare(rate);
        return bank;
    }

    Outcome analyse()
    {
        const int channels = int(juce::jmin(reader_->numChannels, 2u));
        juce::int64 length = reader_->lengthInSamples;
        const double rate = reader_->sampleRate;
        const bool rateValid = rate > 0.0 && std::isfinite(rate);
        // A stream whose header gives no length is read until its decoder finds the end; one
        // that runs on past the longest file analysed is refused as such a file is.
        const juce::int64 longest = rateValid ? juce::int64(rate * kMaxSeconds) : 0;
        if (lengthUnknown_)
            length = longest + 1;
        if (channels < 1 || length <= 0 || ! rateValid)
        {
            failureText_ = kNoAudioText;
            return Outcome::failed;
        }

        const bool stereo = channels == 2;
        std::unique_ptr<SpectrumAnalyserBank> bank;
        double sums[2] = { 0.0, 0.0 }; // of each channel's samples, for its offset
        // The channels analysed as left and right, and those read to get them.
        const int picked[2] = { left_, stereo ? right_ : left_ };
        const int readChannels = std::max(picked[0], picked[1]) + 1;

        juce::AudioBuffer<float> buffer(readChannels, kBlock);
        SampleBlock<S_Sample> stereoBlock;
        SampleBlock<double> monoBlock;
        LearnCurve curve;
        juce::int64 position = length;
        // A float file read past what looks like metadata (doubted as such) is analysed again up
        // to it when those bytes read as samples far beyond full scale: they are no audio.
        const juce::int64 beforeTrailer =
            pcm_ != nullptr
                    && (pcm_->audioEnd() == PcmFileReader::End::fileEndPastChunks
                        || pcm_->audioEnd() == PcmFileReader::End::beforeListPastChunk || pcm_->loneChunk())
                    && reader_->usesFloatingPointData
                ? pcm_->framesBeforeTrailer()
                : -1;
        const auto start = [&] {
            bank = makeBank(stereo, rate);
            sums[0] = sums[1] = 0.0;
            position = 0;
        };
        start();
        while (position < length)
        {
            if (threadShouldExit())
                return Outcome::cancelled;
            int n = int(juce::jmin<juce::int64>(kBlock, length - position));
            // A file that shrinks under the analysis comes back short from the stream.
            if (! reader_->read(&buffer, 0, n, position, true, true))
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
                    failureText_ = lengthUnknown_ && claimedLength_ == 0 ? kNoAudioText : kNothingLeftText;
                    return Outcome::failed;
                }
            }
            // Checked here, where every decoder's samples enter: integers never pass full scale,
            // but floats (WAV, AIFF-C, Ogg Vorbis, MP3) may hold anything, and a single absurd
            // sample would outweigh the whole file in the statistics.
            juce::int64 damagedAt = -1;
            if (juce::String damage = damagedSamplesText(buffer, readChannels, n, position, rate, damagedAt);
                damage.isNotEmpty())
            {
                if (beforeTrailer >= 0 && damagedAt >= beforeTrailer && ! trailerLeftOut_)
                {
                    trailerLeftOut_ = true;
                    length = claimedLength_ = beforeTrailer;
                    start();
                    continue;
                }
                failureText_ = damage;
                return Outcome::failed;
            }
            for (int c = 0; c < channels; ++c)
            {
                const float* samples = buffer.getReadPointer(picked[c]);
                for (int i = 0; i < n; ++i)
                    sums[c] += double(samples[i]);
            }
            for (int start = 0; start < n; start += SampleBlock<double>::kMaxFrames)
            {
                const int count = juce::jmin(SampleBlock<double>::kMaxFrames, n - start);
                if (stereo)
                {
                    const float* l = buffer.getReadPointer(picked[0], start);
                    const float* r = buffer.getReadPointer(picked[1], start);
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
            // Without a length, the share of the stream's bytes decoded so far.
            progress_.store(lengthUnknown_ ? std::min(
                                99, progressPercent(reader_->input->getPosition(), reader_->input->getTotalLength()))
                                           : progressPercent(position, length));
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
        if (lengthUnknown_ && length > longest)
        {
            failureText_ = tooLongText();
            return Outcome::failed;
        }
        const juce::int64 held = heldOfClaim_ >= 0 ? std::min(heldOfClaim_, length) : length;
        // A decoder may find less than the file's header promised: too little for one frame
        // leaves the statistics empty, and their floor is no reference.
        if (length < leastFrames(bank->unit(0)))
        {
            failureText_ = tooShortText(held, leastFrames(bank->unit(0)), rate, held < claimedLength_ || cutShort_);
            return Outcome::failed;
        }
        if (std::none_of(curve.points.begin(), curve.points.end(),
                         [](const LearnCurvePoint& p) { return p.value > -200.0; }))
        {
            failureText_ = kSilentText;
            return Outcome::failed;
        }
        const double means[2] = { sums[0] / double(length), sums[1] / double(length) };
        if (holdsOnlyAnOffset(curve, means, stereo, rate))
        {
            failureText_ = kOffsetOnlyText;
            return Outcome::failed;
        }
        if (void (*pause)() = pauseBeforeWritingForTesting.load())
            pause();
        {
            // Checked under the lock its owner takes before handing it over: a request that came
            // after the check above still keeps it off the data, which may be gone.
            std::lock_guard<std::mutex> guard(dataLock_);
            if (threadShouldExit())
                return Outcome::cancelled;
            data_.setReference(curve, false);
        }
        if (held < claimedLength_)
        {
            const auto [claimedText, heldText] = distinctDurations(claimedLength_, held, rate);
            noticeText_ = "The file was cut short: its header gives " + claimedText + " of audio, but it holds only "
                          + heldText + ". The reference was made from what it holds.";
        }
        else if (cutShort_)
            noticeText_ = "The file was cut short: its audio stops without its end mark, after "
                          + durationText(length, rate) + ". The reference was made from what it holds.";
        else if (chain_.changeOffset > 0)
            noticeText_ = chainChangeText(false);
        else if (chain_.damageOffset > 0)
            noticeText_ = chainDamageText(false);
        else if (trailerLeftOut_)
            noticeText_ = doubtedFloatText(*pcm_);
        else if (audioEndText_.isNotEmpty())
            noticeText_ = audioEndText_;
        if (const juce::String granules = granuleText(rate); granules.isNotEmpty())
            noticeText_ = (noticeText_.isEmpty() ? granules + " The reference was made from the audio it holds."
                                                 : noticeText_ + " " + granules);
        if (chain_.joinedPartWay())
            noticeText_ =
                juce::String("The file's beginning is missing: its audio starts part way into its stream, as "
                             "in a stream joined part way or a file that lost its first page of audio.")
                + (noticeText_.isEmpty() ? " The reference was made from the audio it holds." : " " + noticeText_);
        if (const juce::String headless = headlessText(); headless.isNotEmpty())
            noticeText_ =
                headless
                + (noticeText_.isEmpty() ? " The reference was made from the audio after them." : " " + noticeText_);
        if (channelsText_.isNotEmpty())
            noticeText_ = noticeText_.isEmpty() ? channelsText_ : noticeText_ + " " + channelsText_;
        if (double(held) < kSteadySeconds * rate)
            noticeText_ = (noticeText_.isEmpty() ? juce::String() : noticeText_ + " ") + tooFewSecondsText(held, rate);
        return Outcome::completed;
    }

    // Whether the curve shows nothing but a DC offset: nothing above what a constant of the
    // file's channel means gives, which is the analysis window's leakage into the lowest points.
    // An offset is no sound, and a reference of that leakage would be as meaningless as one of
    // silence. The gated levels are compared (the mean levels of lossy files also hold their
    // codec's start), with a margin for a codec's small changes of the offset.
    static bool holdsOnlyAnOffset(const LearnCurve& curve, const double* means, bool stereo, double rate)
    {
        constexpr double kMarginDb = 1.0;
        auto bank = makeBank(stereo, rate);
        const SpectrumAnalyser& unit = bank->unit(0);
        const juce::int64 frames = leastFrames(unit) + 4 * juce::int64(unit.hopLength());
        SampleBlock<S_Sample> stereoBlock;
        SampleBlock<double> monoBlock;
        for (juce::int64 done = 0; done < frames; done += SampleBlock<double>::kMaxFrames)
        {
            const int count = int(std::min<juce::int64>(SampleBlock<double>::kMaxFrames, frames - done));
            if (stereo)
            {
                for (int i = 0; i < count; ++i)
                    stereoBlock[i] = S_Sample(means[0], means[1]);
                stereoBlock.count = count;
                bank->processStereoBlock(stereoBlock);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    monoBlock[i] = means[0];
                monoBlock.count = count;
                bank->processMonoBlock(monoBlock);
            }
        }
        LearnCurve offset;
        learnedCurve(*bank, offset);
        for (int k = 0; k < LearnCurve::kPoints; ++k)
        {
            const bool above = curve[k].value > -200.0 && curve[k].value > offset[k].value + kMarginDb;
            const bool sideAbove = stereo && curve[k].value3 > -200.0 && curve[k].value3 > offset[k].value3 + kMarginDb;
            if (above || sideAbove)
                return false;
        }
        return true;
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

    LearnControllerData& data_; // written only under dataLock_, and never once asked to stop
    std::mutex dataLock_;
    const juce::File file_;
    const std::shared_ptr<juce::AudioFormatManager> formats_;
    std::unique_ptr<juce::AudioFormatReader> reader_;
    // The frames the file's header gives (the reader's length may be less, the frames the file
    // holds).
    juce::int64 claimedLength_ = 0;
    // The share of the claimed length the file holds when the reader's length cannot tell it (an
    // MP3 missing part of its frames), else -1.
    juce::int64 heldOfClaim_ = -1;
    PcmFileReader* pcm_ = nullptr; // a WAV or AIFF file's reader (reader_)
    bool cutShort_ = false; // known to be cut short though its header gives no length (an Ogg stream without its end)
    OggChain chain_;        // a chained Ogg file's links
    bool lengthUnknown_ = false;            // a stream read to the end its decoder finds
    std::function<juce::int64()> earlyEnd_; // where a decoder's stream ended early, else -1
    juce::String failureText_;              // the thread's own until published as failure_
    juce::String noticeText_;               // the thread's own until published as notice_
    juce::String audioEndText_;             // where a WAV or AIFF file's audio was taken to end
    int left_ = 0, right_ = 1;              // the channels analysed as the front pair
    juce::String channelsText_;             // why those are the first two, where the layout is unknown
    bool trailerLeftOut_ = false;           // a float file's doubted trailer was left out after all
};

AudioFileAnalyser::AudioFileAnalyser(LearnControllerData& data)
    : data_(data), formats_(std::make_shared<juce::AudioFormatManager>())
{
    formats_->registerBasicFormats();
    formats_->registerFormat(new Mpg123AudioFormat(), false);
}

AudioFileAnalyser::~AudioFileAnalyser() { stopThread(); }

void AudioFileAnalyser::stopThread()
{
    AbandonedThreads::collect();
    if (thread_ == nullptr)
        return;
    // No wait for the thread: inside a framework reader it may not look for the request for
    // seconds. It ends by itself, with what it holds (the formats too), without touching the data.
    thread_->signalThreadShouldExit();
    thread_->leaveDataAlone();
    if (thread_->isThreadRunning())
        AbandonedThreads::adopt(std::move(thread_));
    thread_.reset();
}

std::atomic<void (*)()> AudioFileAnalyser::pauseBeforeWritingForTesting{ nullptr };

juce::String AudioFileAnalyser::fileWildcard(juce::AudioFormatManager& formats)
{
    juce::String wildcard = formats.getWildcardForAllFormats();
    for (const juce::StringArray* names : { &kOtherWavNames, &kOtherAiffNames })
        for (const juce::String& name : *names)
            wildcard << ";*" << name;
    return wildcard;
}

int AudioFileAnalyser::abandonedThreadCount() { return AbandonedThreads::collect(); }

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
        refusal = sampleSizeText(bits);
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
    refusal = tooLongText();
    return false;
}

juce::int64 AudioFileAnalyser::minimumLength(double sampleRate)
{
    SpectrumAnalyser unit(1.0);
    unit.prepare(sampleRate);
    return leastFrames(unit);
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
    // Only what reads nothing of the file is decided here, on the caller's (the message) thread:
    // the framework's readers may take as long on a damaged header as on the whole file.
    bool named = false;
    for (int i = 0; i < formats_->getNumKnownFormats() && ! named; ++i)
        named = takesFileNamed(*formats_->getKnownFormat(i), file);
    // A named pipe or device would hold the analysis thread in opening it, for good: looked up
    // without opening, which never waits.
    if (! named || ! RegularFileInputStream::isRegularFile(file))
    {
        lastRefusal_ = kNotAudioText;
        return false;
    }
    lastRefusal_.clear();
    stopThread();
    analysedFile_ = file;
    thread_ = std::make_unique<AnalyzerThread>(data_, file, formats_);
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
