/*
 * Exercises the whole processor from the host's side. The tests cover which bus layouts it
 * accepts, reported versus measured latency, and switching chains for quality or channel mode.
 * They also cover scaling gains by the EQ range, silencing bad input, offline quality and locking
 * between threads. enableBand sets up a band, and responseAt reads the display response at one
 * frequency through the command and request interface.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ProductTestSupport.h"

using namespace producttest;
namespace ChangeFlags = orv::ChangeFlags;
namespace EqParam = orv::EqParam;
namespace DataRequest = orv::DataRequest;
namespace DataCommand = orv::DataCommand;
using orv::kModeMono;
using orv::kQualityInsane;
using orv::kQualityLive;

namespace
{
// Packs a list of Hz values into the var array that SetResponseFrequencies takes.
juce::var frequencyList(std::initializer_list<double> hz)
{
    juce::Array<juce::var> a;
    for (double f : hz)
        a.add(f);
    return a;
}

// Sets a band's on switch, shape, frequency, gain and Q, with Q 2 and stereo width and balance
// both 0.
void enableBand(OrvanelTessalyMAudioProcessor& p, int band, double hz, double db)
{
    setValue(p, EqParam::bandIndex(band, EqParam::bandOn), 1.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandShape), 0.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandFreq), hz);
    setValue(p, EqParam::bandIndex(band, EqParam::bandGain), db);
    setValue(p, EqParam::bandIndex(band, EqParam::bandQ), 2.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandStereoWidth), 0.0);
    setValue(p, EqParam::bandIndex(band, EqParam::bandStereoBalance), 0.0);
}

void processSilence(OrvanelTessalyMAudioProcessor& p, int channels, int frames = 512)
{
    juce::AudioBuffer<double> buffer(channels, frames);
    buffer.clear();
    process(p, buffer);
}

// The display response at one frequency: element 0 of the first entry.
double responseAt(OrvanelTessalyMAudioProcessor& p, double hz)
{
    // Sets one response frequency and asks for the response. A failed request is reported, but the
    // result is still read.
    p.sendCommand(DataCommand::SetResponseFrequencies, frequencyList({ hz }));
    p.sendCommand(DataCommand::RequestDisplayEqResponse, {});
    EXPECT_TRUE(p.request(DataRequest::DisplayEqResponse));
    return (double) p.getResult(DataRequest::DisplayEqResponse)[0][0];
}
} // namespace

// Only matching mono-to-mono or stereo-to-stereo main buses are accepted. Mismatched widths, a
// disabled input and 5.1 on both sides are all rejected.
TEST(ProductProcessor, AcceptsOnlyMatchingMonoOrStereoMainBuses)
{
    OrvanelTessalyMAudioProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    const Case cases[] = { { mono, mono, true },
                           { stereo, stereo, true },
                           { mono, stereo, false },
                           { stereo, mono, false },
                           { juce::AudioChannelSet::disabled(), stereo, false },
                           { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false } };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Before preparation, the tail is the latency divided by 44100; a latency of 4410 samples would
// give 0.1 s.
TEST(ProductProcessor, TailIsTheLatencyAtTheDefaultRateBeforePreparation)
{
    OrvanelTessalyMAudioProcessor p;
    ASSERT_GT(p.getProcessingLatency(), 0);
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), p.getProcessingLatency() / 44100.0);
}

// The EQ range has at least three snap points, and the first two are 2.0 apart. The controller's
// "snap" setting for eqRange must hold a non-empty string.
TEST(ProductProcessor, EqRangeSnapSpecAndWrittenSnapLists)
{
    OrvanelTessalyMAudioProcessor p;
    const auto& points = p.getParamManager().getParameter(EqParam::eqRange).getSnapPoints();
    ASSERT_GE(points.size(), 3u);
    EXPECT_NEAR(points[1] - points[0], 2.0, 1e-9);
    juce::String written;
    ASSERT_TRUE(p.getParamController().getSetting("snap", "eqRange", {}, written));
    EXPECT_TRUE(written.isNotEmpty());
}

// An impulse arrives exactly when the reported latency says, for every way of running.
TEST(ProductProcessor, ReportedLatencyIsTheMeasuredDelayOfAnImpulse)
{
    struct Case
    {
        // The cases cover qualities 0 to 3, Mixed Phase 0, 1 and 3, fixed latency on and off, and
        // mono and stereo.
        int quality, mixedPhase, fixedLatency, channels;
    };
    const Case cases[] = { { 0, 0, 1, 2 }, { 1, 0, 0, 2 }, { 2, 0, 1, 2 }, { 3, 0, 1, 2 },
                           { 0, 1, 0, 2 }, { 1, 3, 1, 2 }, { 0, 0, 1, 1 }, { 3, 0, 0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " mixed " << c.mixedPhase << " fixed "
                                        << c.fixedLatency << " channels " << c.channels);
        OrvanelTessalyMAudioProcessor p;
        setValue(p, EqParam::qualityParam, c.quality);
        setValue(p, EqParam::mixedPhaseParam, c.mixedPhase);
        setValue(p, EqParam::fixedLatencyParam, c.fixedLatency);
        p.setBusesLayout(layoutOf(c.channels));
        p.setRateAndBufferSizeDetails(48000.0, 512);
        p.prepareToPlay(48000.0, 512);

        // The latency told to the host must equal the processing latency. An impulse at sample 0,
        // followed by latency + 4096 frames of room, must then peak on channel 0 at exactly that
        // index.
        const int latency = p.getLatencySamples();
        EXPECT_EQ(latency, p.getProcessingLatency());
        std::vector<double> impulse((size_t) latency + 4096, 0.0);
        impulse[0] = 1.0;
        const auto out = run(p, impulse, c.channels);
        EXPECT_EQ((int) peakIndex(out), latency);
    }
}

// While playing, the window's switch leaves the old chain (and its latency) in place until the
// new one is built; the host hears of the new latency when that chain takes over.
TEST(ProductProcessor, QualityChangeReportsTheNewLatencyWhenTheNewChainTakesOver)
{
    auto p = makeProcessor(2);
    const int before = p->getLatencySamples();
    // Quality 3 is converted to its normalised value and written as the window writes it.
    const auto live = p->getParamManager().getParameter(EqParam::qualityParam).valueToNormalised(3.0);
    p->setParameterFromEditor(EqParam::qualityParam, live);
    // Right after the write, the engine still runs the precise chain with the old latency, and a
    // switch is pending.
    EXPECT_EQ(p->getDsp().stereo.quality, (uint32_t) orv::kQualityPrecise);
    EXPECT_EQ(p->getLatencySamples(), before);
    EXPECT_TRUE(p->isChainSwitchPending());

    completeChainSwitch(*p);
    // Once the switch completes, the Live chain runs and the reported latency has changed to match
    // the processing latency.
    EXPECT_EQ(p->getDsp().stereo.quality, (uint32_t) kQualityLive);
    EXPECT_NE(p->getLatencySamples(), before);
    EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());
}

// Gains reach the engine scaled by the range, in whichever chain is active.
TEST(ProductProcessor, BandGainIsScaledByTheEqRange)
{
    struct Case
    {
        double range, expectedDb;
        int quality;
    };
    // The band's +6 dB is scaled by range / 100. Range 50 gives 6 * 0.5 = 3 dB, and range -100
    // gives -6 dB. The last case checks the same scaling at quality 3.
    const Case cases[] = { { 100.0, 6.0, 0 }, { 50.0, 3.0, 0 }, { -100.0, -6.0, 0 }, { 50.0, 3.0, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " quality " << c.quality);
        OrvanelTessalyMAudioProcessor p;
        enableBand(p, 2, 1000.0, 6.0);
        setValue(p, EqParam::eqRange, c.range);
        setValue(p, EqParam::qualityParam, c.quality);
        // Auto gain is off in each case.
        setValue(p, EqParam::autoGainParam, 0.0);
        p.setBusesLayout(layoutOf(2));
        p.prepareToPlay(48000.0, 512);
        EXPECT_NEAR(responseAt(p, 1000.0), c.expectedDb, 0.05);
    }
}

TEST(ProductProcessor, SwitchingToAMonoChainModeCarriesTheBandsOver)
{
    // Band 3 is set to +7 dB at 2 kHz, and two silent blocks carry the settings in.
    auto p = makeProcessor(2);
    enableBand(*p, 3, 2000.0, 7.0);
    setValue(*p, EqParam::autoGainParam, 0.0);
    processSilence(*p, 2);
    processSilence(*p, 2);
    EXPECT_NEAR(responseAt(*p, 2000.0), 7.0, 0.05);

    // After mono mode is set, four 4096-frame blocks must leave the stereo chain inactive with
    // band 3 still reading 7 dB.
    setValue(*p, EqParam::channelParam, kModeMono);
    for (int i = 0; i < 4; ++i)
        processSilence(*p, 2, 4096); // the per-block budget lets a few parameters through at a time
    ASSERT_FALSE(p->getDsp().stereoChainActive());
    EXPECT_NEAR(responseAt(*p, 2000.0), 7.0, 0.05);
}

// A chunk holding a huge or broken sample enters the engine as silence, on either input width:
// the result is exactly that of the same block with the chunk zeroed.
TEST(ProductProcessor, UnsafeChunksEnterTheEngineAsSilence)
{
    // Each case pairs an input width with a huge sample (1e5) or a NaN.
    for (int channels : { 2, 1 })
        for (double bad : { 100000.0, std::nan("") })
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, sample " << bad);
            std::vector<double> input(2048);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = 0.5 * std::sin(0.05 * (double) i);
            auto zeroed = input;
            // The expected input has samples 32 to 63 zeroed, the 32-frame chunk that holds sample
            // 40. Both processors play 96-frame blocks, and every output sample must match bit for
            // bit.
            std::fill(zeroed.begin() + 32, zeroed.begin() + 64, 0.0);
            auto broken = input;
            broken[40] = bad;

            auto a = makeProcessor(channels);
            auto b = makeProcessor(channels);
            const auto expected = run(*a, zeroed, channels, 96);
            const auto got = run(*b, broken, channels, 96);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "sample " << i;
        }
}

TEST(ProductProcessor, MonoInputAppliesOnlyWhatChanged)
{
    auto p = makeProcessor(1);
    processSilence(*p, 1);
    processSilence(*p, 1);
    // Counts the parameters still flagged for the engine.
    auto pending = [&p] {
        int n = 0;
        for (int i = 0; i < EqParam::numParams; ++i)
            n += p->getParamManager().getParameter(i).hasChangeFlags(ChangeFlags::engine) ? 1 : 0;
        return n;
    };
    // After two silent blocks nothing is pending, and the processor reports mono input.
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(p->isMonoInputReply());

    // setValue flags all consumers, yet one block must clear every engine flag and bring band 1's
    // -4 dB into the response.
    enableBand(*p, 1, 500.0, -4.0);
    setValue(*p, EqParam::autoGainParam, 0.0);
    processSilence(*p, 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_NEAR(responseAt(*p, 500.0), -4.0, 0.05);
}

TEST(ProductProcessor, OfflineRenderRunsAtInsaneWhenAskedTo)
{
    OrvanelTessalyMAudioProcessor p;
    // With "always_highest_quality" on and a non-realtime host, preparation puts both chains at
    // Insane while the quality parameter still reads 0.
    ASSERT_TRUE(p.getParamController().setSetting("rendering", "always_highest_quality", "yes"));
    p.setNonRealtime(true);
    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(p.getDsp().stereo.quality, (uint32_t) kQualityInsane);
    EXPECT_EQ(p.getDsp().mono.quality, (uint32_t) kQualityInsane);
    EXPECT_EQ(p.getParamManager().getParameter(EqParam::qualityParam).getIntValue(), 0);

    // Writing quality 0 again and playing two blocks must leave both chains at Insane. The setting
    // is then set back to "no".
    setValue(p, EqParam::qualityParam, 0.0); // the same value applied again during the render
    processSilence(p, 2);
    processSilence(p, 2);
    EXPECT_EQ(p.getDsp().stereo.quality, (uint32_t) kQualityInsane);
    ASSERT_TRUE(p.getParamController().setSetting("rendering", "always_highest_quality", "no"));
}

// prepareToPlay on one thread and a flush that changes quality on another take the callback and
// refresh locks in the same order, so neither can wait for the other forever.
TEST(ProductProcessor, PreparationAndFlushOnTwoThreadsDoNotDeadlock)
{
    // Toggling fixed latency takes the refresh lock inside the flush on each write.
    auto p = makeProcessor(2, 44100.0, 256);
    // Fixed latency takes the refresh lock inside the flush whatever its value.
    auto& fixed = p->getParamManager().getParameter(EqParam::fixedLatencyParam);
    const float on = fixed.valueToNormalised(1.0), off = fixed.valueToNormalised(0.0);

    // The work runs in an async task so the main thread can give up after 60 s instead of hanging.
    // One thread toggles fixed latency from the editor while the task prepares 60 times; the flag
    // then stops that thread, and it is joined before the task ends.
    auto work = std::async(std::launch::async, [&] {
        std::atomic<bool> preparing{ true };
        std::thread flusher([&] {
            for (int i = 0; preparing; ++i)
                p->setParameterFromEditor(EqParam::fixedLatencyParam, i % 2 == 0 ? on : off);
        });
        for (int i = 0; i < 60; ++i)
            p->prepareToPlay(44100.0, 256);
        preparing = false;
        flusher.join();
    });
    ASSERT_EQ(work.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
}

TEST(ProductProcessor, RefreshThreadRunsAndStopsAtOnce)
{
    // The refresh thread runs from construction and is named "eq". stop() must return with the
    // thread stopped in under 1000 ms.
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    auto& thread = p->getRefreshThread();
    EXPECT_TRUE(thread.isThreadRunning());
    EXPECT_EQ(thread.getThreadName(), "eq");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    thread.stop();
    EXPECT_FALSE(thread.isThreadRunning());
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

// The measured gain of a steady sine at a boosted band's frequency, through the whole callback.
TEST(ProductProcessor, BoostedBandRaisesASineAtItsFrequency)
{
    // Each quality plays one second of a 0.1-amplitude 1 kHz sine through band 1 at +6 dB.
    for (int quality : { 0, 3 })
    {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        OrvanelTessalyMAudioProcessor p;
        enableBand(p, 1, 1000.0, 6.0);
        setValue(p, EqParam::autoGainParam, 0.0);
        setValue(p, EqParam::qualityParam, quality);
        p.setBusesLayout(layoutOf(2));
        p.setRateAndBufferSizeDetails(48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        std::vector<double> sine(48000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 48000.0);
        const auto out = run(p, sine, 2);
        double in2 = 0.0, out2 = 0.0;
        // Energy is summed over the second half only, after the start has settled. For a steady
        // sine, the delay between input and output hardly changes this sum.
        for (size_t i = sine.size() / 2; i < sine.size(); ++i)
        {
            in2 += sine[i] * sine[i];
            out2 += out[i] * out[i];
        }
        // 10 * log10 of the energy ratio is in dB; doubling the amplitude gives about 6.02 dB.
        EXPECT_NEAR(10.0 * std::log10(out2 / in2), 6.0, 0.05);
    }
}
