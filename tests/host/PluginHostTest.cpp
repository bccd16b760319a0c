// Loads the built VST3 and LV2 bundles with the framework's own host code, as a host would.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/TestEnvironment.h"
#include "host/BuildLv2Format.h"

#include "host/Vst3TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Parameters are found by their names: LV2 hosts list them in their own order.
const char* const kBandOn1 = "Band 1 Active";
const char* const kBandShape1 = "Band 1 Shape";
const char* const kBandFreq1 = "Band 1 Freq";
const char* const kBandGain1 = "Band 1 Gain";
const char* const kBandQ1 = "Band 1 Q";
const char* const kBandWidth1 = "Band 1 Stereo Width";
const char* const kBandBalance1 = "Band 1 Stereo Balance";
const char* const kAutoGain = "Auto Gain";
const char* const kChannel = "Mode";
const char* const kQuality = "Quality";

juce::AudioProcessorParameter* find(juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName(100) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// Lets the framework deliver what the plug-in posted (latency reports, restarts).
void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

struct Format
{
    const char* name;
    std::unique_ptr<juce::AudioPluginFormat> (*make)();
    juce::String identifier;
};

std::unique_ptr<juce::AudioPluginFormat> makeVst3() { return std::make_unique<juce::VST3PluginFormat>(); }
std::unique_ptr<juce::AudioPluginFormat> makeLv2() { return orvtest::makeBuildLv2Format(juce::File(ORV_LV2_BUNDLE)); }

class PluginHost : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == 0)
        {
            format = makeVst3();
            identifier = vst3Bundle();
        }
        else
        {
            format = makeLv2();
            identifier = "urn:orvanel:tessaly-m";
        }
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, identifier);
        ASSERT_EQ(found.size(), 1) << identifier;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load(int channels = 2, bool prepare = true, bool offline = false)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(description, kRate, kBlock, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add(juce::AudioChannelSet::mono());
            mono.outputBuses.add(juce::AudioChannelSet::mono());
            EXPECT_TRUE(instance->setBusesLayout(mono));
        }
        // Set before preparing: VST3 passes it on in the processing set-up and with every block,
        // LV2 through its free-wheeling port before every block.
        instance->setNonRealtime(offline);
        if (prepare)
        {
            instance->setRateAndBufferSizeDetails(kRate, kBlock);
            instance->prepareToPlay(kRate, kBlock);
            pumpMessages();
        }
        return instance;
    }

    // The plug-in's own text conversion, read through VST3 (LV2 carries no texts for continuous
    // values), gives the normalised value every format then receives.
    void set(juce::AudioPluginInstance& p, const char* name, const juce::String& text)
    {
        makeReference();
        ASSERT_NE(reference, nullptr);
        auto* source = find(*reference, name);
        auto* target = find(p, name);
        ASSERT_TRUE(source != nullptr && target != nullptr);
        const float v = source->getValueForText(text);
        ASSERT_GE(v, 0.0f) << text;
        target->setValueNotifyingHost(v);
    }

    // A VST3 instance of the plug-in, made once, whose texts and programs are the reference.
    void makeReference()
    {
        if (reference != nullptr)
            return;
        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile(found, vst3Bundle());
        ASSERT_EQ(found.size(), 1);
        juce::String error;
        reference = vst3.createInstanceFromDescription(*found[0], kRate, kBlock, error);
        ASSERT_NE(reference, nullptr) << error;
    }

    // Band 1 lifts 1 kHz by 6 dB, the rest of the equaliser is flat.
    void boostBand1(juce::AudioPluginInstance& p)
    {
        set(p, kAutoGain, "Off");
        set(p, kBandOn1, "On");
        set(p, kBandShape1, "Bell");
        set(p, kBandFreq1, "1000");
        set(p, kBandGain1, "6");
        set(p, kBandQ1, "Normal");
        set(p, kBandWidth1, "0");
        set(p, kBandBalance1, "0");
        pumpMessages();
    }

    // The plug-in's own Bypass as the host lists it. An LV2 host adds the enabled port as a
    // bypass parameter of its own, also called "Bypass"; a VST3 host takes the plug-in's.
    juce::AudioProcessorParameter* ownBypass(juce::AudioPluginInstance& p) const
    {
        for (auto* param : p.getParameters())
            if (param->getName(100) == "Bypass" && (GetParam() == 0 || param != p.getBypassParameter()))
                return param;
        ADD_FAILURE() << "no Bypass parameter of the plug-in";
        return nullptr;
    }

    static juce::String vst3Bundle()
    {
        return juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }

    // Runs a signal through both channels in host-sized blocks; returns channel 0.
    static std::vector<float> run(juce::AudioPluginInstance& p, const std::vector<float>& input)
    {
        const int channels = juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        std::vector<float> output(input.size());
        juce::AudioBuffer<float> buffer(channels, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < input.size(); start += kBlock)
        {
            const int n = (int) std::min<size_t>(kBlock, input.size() - start);
            buffer.setSize(channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, input[start + (size_t) i]);
            p.processBlock(buffer, midi);
            for (int i = 0; i < n; ++i)
                output[start + (size_t) i] = buffer.getSample(0, i);
        }
        return output;
    }

    // Keeps the host running, a silent block at a time, until it shows what the plug-in reported
    // or five seconds have passed. VST3 hands a latency report to the host as a restart request
    // through both message loops; LV2 writes it to the latency port after each block and sends
    // parameter values the plug-in changed itself after the next block.
    template <typename Condition> static bool runUntil(juce::AudioPluginInstance& p, Condition&& done)
    {
        const std::vector<float> silence(kBlock, 0.0f);
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            run(p, silence);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    // Plays silence while a quality or fixed-latency switch is built, taken over and faded in:
    // when the settings move the latency, until the host has the new one (a minute at most: the
    // chain is built on the plug-in's own thread, which a busy machine runs late), then until the
    // latency has held still for 0.3 s. False when a latency that should move never did. The
    // latency it moves from is the one the host reads after the first block, which carries the
    // settings in (an LV2 host reads the latency port only after a block); only a later block
    // can take the new chain over.
    static bool settle(juce::AudioPluginInstance& p, bool latencyMoves)
    {
        const std::vector<float> silence(kBlock, 0.0f);
        run(p, silence);
        const auto start = juce::Time::getMillisecondCounter();
        auto stableSince = start;
        const int before = p.getLatencySamples();
        int latency = before;
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (p.getLatencySamples() != latency)
            {
                latency = p.getLatencySamples();
                stableSince = now;
            }
            const bool moved = latency != before;
            if ((moved || ! latencyMoves) && now - start > 300 && now - stableSince > 300)
                return true;
            if (now - start > 60000)
                return moved || ! latencyMoves;
            run(p, silence);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
    }

    void TearDown() override { reference.reset(); }

    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> reference;
    juce::String identifier;
    juce::PluginDescription description;
};

// Samples [start, start + length) of a 1 kHz sine.
std::vector<float> sine1k(size_t start, size_t length)
{
    std::vector<float> x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = 0.1f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (start + i) / kRate);
    return x;
}

// Counts the parameter changes that reach the host, on whichever thread they come.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    explicit ParameterChangeCounter(int numParameters) : changes((size_t) numParameters) {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (juce::isPositiveAndBelow(index, (int) changes.size()))
            ++changes[(size_t) index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    int total() const
    {
        int sum = 0;
        for (const auto& c : changes)
            sum += c.load();
        return sum;
    }
    void reset()
    {
        for (auto& c : changes)
            c = 0;
    }
    std::vector<std::atomic<int>> changes;
};

// One setting a test moves, by its name and the text of its new value.
struct SettingStep
{
    const char* name;
    const char* text;
};

double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt(sum / double(x.size() - from));
}
} // namespace

TEST_P(PluginHost, IdentityAndParameters)
{
    EXPECT_EQ(description.name, "ORV Tessaly M");
    EXPECT_EQ(description.manufacturerName, "Orvanel");
    EXPECT_FALSE(description.isInstrument);
    if (GetParam() == 0)
    {
        EXPECT_EQ(description.version, "2.0.6");
        EXPECT_TRUE(description.category.contains("EQ")) << description.category;
    }

    auto p = load();
    ASSERT_NE(p, nullptr);
    const auto& params = p->getParameters();
    // VST3 adds the program list as one more parameter after the equaliser's 81.
    ASSERT_GE(params.size(), 81);
    ASSERT_LE(params.size(), 82);
    juce::StringArray names;
    for (auto* param : params)
        names.add(param->getName(100));
    for (const char* name : { kBandFreq1, kBandQ1, kQuality, kChannel, "Band 6 Stereo Balance", "Fixed Latency Mode" })
        EXPECT_TRUE(names.contains(name)) << name;
    // Every parameter carries its own identifier, which saved projects and automation rely on.
    juce::StringArray ids;
    for (auto* param : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(param))
            ids.add(hosted->getParameterID());
    EXPECT_GE(ids.size(), 81);
    juce::StringArray unique(ids);
    unique.removeDuplicates(false);
    EXPECT_EQ(unique.size(), ids.size());

    struct TextCase
    {
        const char* name;
        const char* text;
    };
    const bool continuousTexts = GetParam() == 0;
    for (const auto& c : { TextCase{ kBandQ1, "Shallow I" }, TextCase{ kChannel, "SumDiff" },
                           TextCase{ kBandGain1, "-3.5" }, TextCase{ kBandFreq1, "250" } })
    {
        auto* param = find(*p, c.name);
        ASSERT_NE(param, nullptr);
        if (! continuousTexts && ! param->isDiscrete())
            continue;
        const float v = param->getValueForText(c.text);
        EXPECT_EQ(param->getText(v, 100), c.text) << c.name;
    }
}

TEST_P(PluginHost, LayoutsMonoAndStereoOnly)
{
    auto p = load(2, false);
    ASSERT_NE(p, nullptr);
    if (GetParam() != 0)
    {
        // An LV2 bundle declares its ports once, in the description written at build time from
        // the default layout, and a host cannot ask for others: the plug-in is stereo there.
        // The layout rule itself is the plug-in's and is checked through VST3.
        EXPECT_EQ(p->getMainBusNumInputChannels(), 2);
        EXPECT_EQ(p->getMainBusNumOutputChannels(), 2);
        return;
    }
    auto layout = [](juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE(p->checkBusesLayoutSupported(layout(stereo, stereo)));
    EXPECT_TRUE(p->checkBusesLayoutSupported(layout(mono, mono)));
    EXPECT_FALSE(p->checkBusesLayoutSupported(layout(mono, stereo)));
    EXPECT_FALSE(p->checkBusesLayoutSupported(layout(stereo, mono)));
}

TEST_P(PluginHost, BoostedBandRaisesASineAtItsFrequency)
{
    // Rendered offline: the default quality (Precise with Mixed Phase) hands band changes to its
    // engine object, which the plug-in then rebuilds on the audio thread at the next block
    // instead of leaving it to the background refresh, whose pace is wall-clock time. So the
    // boost is heard as soon as the latency and the hand-over's crossfade have passed, however
    // fast or loaded the machine.
    auto p = load(2, true, true);
    ASSERT_NE(p, nullptr);
    boostBand1(*p);

    const auto sine = sine1k(0, (size_t) kRate);
    const auto out = run(*p, sine);
    // From a quarter of a second on: the latency (under 40 ms here), the blocks that carry the
    // changes in and the 20 ms crossfade are all behind by then.
    ASSERT_LT(p->getLatencySamples(), (int) (0.05 * kRate));
    const size_t from = (size_t) (0.25 * kRate);
    const double gainDb = 20.0 * std::log10(rms(out, from) / rms(sine, from));
    EXPECT_NEAR(gainDb, 6.0, 0.1);
}

TEST_P(PluginHost, ReportedLatencyIsTheImpulseDelay)
{
    struct Case
    {
        const char* quality;
        const char* fixedLatency;
        bool delays;
        // Whether the latency differs from the default state's (Precise), which the instance
        // starts at: Insane has Precise's latency at this rate, and fixed latency pads to it. A
        // switch that leaves the latency alone plays an impulse at that one delay throughout.
        bool movesLatency;
    };
    // Every case but the first makes the plug-in switch its chain while the host plays. Live runs
    // without latency by design, also in fixed-latency mode.
    const Case cases[] = { { "Precise", "Off", true, false }, { "Insane", "Off", true, false },
                           { "Eco", "Off", true, true },      { "Eco", "On", true, false },
                           { "Live", "Off", false, true },    { "Live", "On", false, true } };
    int insaneLatency = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.quality) + ", fixed latency " + c.fixedLatency);
        auto p = load();
        ASSERT_NE(p, nullptr);
        set(*p, kQuality, c.quality);
        set(*p, "Fixed Latency Mode", c.fixedLatency);
        // While the host plays, the chain for new settings is built in the background and faded
        // in: play on until the reported latency has moved, where it moves, and held still for a
        // while.
        const auto settleStarted = juce::Time::getMillisecondCounter();
        ASSERT_TRUE(settle(*p, c.movesLatency)) << "the settings never moved the latency";
        std::cout << "[latency] " << c.quality << ", fixed latency " << c.fixedLatency << ": " << p->getLatencySamples()
                  << " samples, settled after " << (juce::Time::getMillisecondCounter() - settleStarted) << " ms"
                  << std::endl;

        std::vector<float> impulse(8192, 0.0f);
        impulse[0] = 1.0f;
        const auto out = run(*p, impulse);
        size_t peak = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        EXPECT_NEAR(out[peak], 1.0f, 0.05f);
        EXPECT_EQ(peak > 0, c.delays) << peak;

        EXPECT_TRUE(runUntil(*p, [&] { return p->getLatencySamples() == (int) peak; }))
            << "reported " << p->getLatencySamples() << ", impulse delayed by " << peak;

        // Fixed latency pads every quality with a delay to the slowest one's.
        if (juce::String(c.quality) == "Insane")
            insaneLatency = (int) peak;
        if (c.delays && juce::String(c.fixedLatency) == "On")
        {
            EXPECT_EQ((int) peak, insaneLatency);
        }
    }
}

TEST_P(PluginHost, BypassPassesTheDelayedDrySignal)
{
    // Offline, so that the band change is taken in at the next block (see the boost test).
    auto p = load(2, true, true);
    ASSERT_NE(p, nullptr);
    boostBand1(*p);
    auto* bypass = ownBypass(*p);
    ASSERT_NE(bypass, nullptr);

    // Runs the next half second of one continuous sine. From a quarter of a second on, any
    // switch's crossfade is over: the output is either the boosted sine or the input delayed by
    // the reported latency, sample for sample.
    size_t position = 0;
    const auto next = [&](const char* state) {
        SCOPED_TRACE(state);
        const auto in = sine1k(position, (size_t) (0.5 * kRate));
        const auto out = run(*p, in);
        position += in.size();
        const auto latency = (size_t) p->getLatencySamples();
        const size_t from = (size_t) (0.25 * kRate);
        // The default quality delays the signal, so "delayed" is put to the test.
        EXPECT_GT(latency, 0u);
        if (latency > from)
        {
            ADD_FAILURE() << "latency " << latency;
            return std::make_pair(1.0f, 0.0);
        }
        float maxDifference = 0.0f;
        for (size_t i = from; i < out.size(); ++i)
            maxDifference = std::max(maxDifference, std::fabs(out[i] - in[i - latency]));
        const double gainDb = 20.0 * std::log10(rms(out, from) / rms(in, from));
        return std::make_pair(maxDifference, gainDb);
    };
    const auto expectProcessed = [&](const char* state) {
        const auto [difference, gainDb] = next(state);
        EXPECT_NEAR(gainDb, 6.0, 0.1) << state;
        EXPECT_GT(difference, 0.01f) << state;
    };
    const auto expectDelayedDry = [&](const char* state) {
        const auto [difference, gainDb] = next(state);
        EXPECT_LT(difference, 1.0e-5f) << state << ", gain " << gainDb << " dB";
    };
    const auto setAndPump = [&](juce::AudioProcessorParameter* param, float value) {
        param->setValueNotifyingHost(value);
        pumpMessages();
    };

    expectProcessed("active");
    setAndPump(bypass, 1.0f);
    expectDelayedDry("the plug-in's Bypass on");
    // The plug-in keeps its own value: nothing of the host sets it back.
    EXPECT_EQ(bypass->getValue(), 1.0f);
    setAndPump(bypass, 0.0f);
    expectProcessed("the plug-in's Bypass off");

    if (GetParam() != 0)
    {
        // The host's enabled port still bypasses, and the plug-in shows it in its own Bypass.
        auto* enabledPort = p->getBypassParameter();
        ASSERT_NE(enabledPort, nullptr);
        ASSERT_NE(enabledPort, bypass);
        setAndPump(enabledPort, 1.0f);
        expectDelayedDry("the host's enabled port off");
        EXPECT_EQ(bypass->getValue(), 1.0f);
        setAndPump(enabledPort, 0.0f);
        expectProcessed("the host's enabled port on again");
        EXPECT_EQ(bypass->getValue(), 0.0f);
    }

    // Nothing changes now, so nothing is sent to the host, on the audio thread or the message
    // thread.
    ParameterChangeCounter counter(p->getParameters().size());
    p->addListener(&counter);
    const std::vector<float> silence(kBlock, 0.0f);
    for (int block = 0; block < 50; ++block)
    {
        run(*p, silence);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    p->removeListener(&counter);
    EXPECT_EQ(counter.total(), 0);
    for (size_t i = 0; i < counter.changes.size(); ++i)
        EXPECT_EQ(counter.changes[i].load(), 0) << p->getParameters()[(int) i]->getName(100);
}

// An export with automated switches: offline, each switch hands over from the playing chain to
// the new one as playback does, so the rendered sine never drops out (the new chain used to
// start empty, up to 1900 zero samples a switch).
TEST_P(PluginHost, OfflineSwitchesLeaveNoHoleInTheSignal)
{
    auto p = load(2, true, true);
    ASSERT_NE(p, nullptr);
    const SettingStep steps[] = { { kQuality, "Live" },           { kQuality, "Precise" },
                                  { "Mixed Phase", "Off" },       { kQuality, "Insane" },
                                  { "Fixed Latency Mode", "On" }, { kQuality, "Eco" },
                                  { "Fixed Latency Mode", "Off" } };
    const size_t stepFrames = (size_t) (0.25 * kRate);
    const size_t total = stepFrames * (std::size(steps) + 1);
    const auto in = sine1k(0, total);
    std::vector<float> out;
    for (size_t at = 0; at < total; at += stepFrames)
    {
        const size_t step = at / stepFrames;
        if (step > 0)
            set(*p, steps[step - 1].name, steps[step - 1].text);
        const std::vector<float> part(in.begin() + (long) at, in.begin() + (long) (at + stepFrames));
        const auto rendered = run(*p, part);
        out.insert(out.end(), rendered.begin(), rendered.end());
    }
    // Once the first latency has passed, the sine (0.1 at 1 kHz, never two samples in a row
    // near zero) goes on through every switch.
    size_t longestHole = 0, hole = 0, holeEnd = 0;
    for (size_t i = (size_t) (0.1 * kRate); i < out.size(); ++i)
    {
        hole = std::fabs(out[i]) < 1.0e-3f ? hole + 1 : 0;
        if (hole > longestHole)
        {
            longestHole = hole;
            holeEnd = i;
        }
    }
    EXPECT_LE(longestHole, 1u) << "ending at " << holeEnd << " of " << out.size();
    // And at the level it came in (the equaliser is flat): no switch leaves a dip either.
    for (size_t at = (size_t) (0.1 * kRate); at + 441 <= out.size(); at += 441)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + 441; ++i)
            sum += (double) out[i] * out[i];
        EXPECT_NEAR(std::sqrt(sum / 441.0), 0.1 / std::sqrt(2.0), 0.01) << "10 ms from " << at;
    }
}

// A host removing the plug-in right after a Quality switch while it plays (a click on the remove
// button, a session closed): the switch's chain is still being built on the plug-in's own thread,
// and letting go gives that build up at its next step rather than wait for its end. Each row
// frees an instance a given time after the block that carried the switch, beside rows with no
// switch; the figures show what the teardown adds (printed, as they depend on the machine).
TEST_P(PluginHost, FreedRightAfterAQualitySwitchWhileItPlays)
{
    struct Row
    {
        const char* from;
        const char* to;
        int msAfter;
    };
    const Row rows[] = { { "Precise", "Precise", 0 }, { "Precise", "Insane", 0 }, { "Precise", "Insane", 20 },
                         { "Precise", "Eco", 0 },     { "Precise", "Live", 0 },   { "Live", "Precise", 0 },
                         { "Live", "Insane", 20 },    { "Insane", "Insane", 0 } };
    const std::vector<float> silence(kBlock, 0.0f);
    std::cout << "[" << (GetParam() == 0 ? "vst3" : "lv2") << " host] freed right after a Quality switch:";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to << ", " << row.msAfter << " ms after");
        auto p = load();
        ASSERT_NE(p, nullptr);
        set(*p, kQuality, row.from);
        ASSERT_TRUE(settle(*p, false));
        set(*p, kQuality, row.to);
        run(*p, silence);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.msAfter));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << " " << row.from << ">" << row.to << "+" << row.msAfter << " " << juce::String(took, 1) << " ms;";
        // The step of the build under way takes up to a few hundred milliseconds on a busy
        // machine, over a second and a half unoptimised under the address sanitizer; a teardown
        // that waits for another thread to give up (four seconds) or for good fails.
        EXPECT_LT(took, 4000.0);
    }
    std::cout << std::endl;
}

namespace
{
// Noise below 6 kHz: a block of it matches its own copy at one delay only, and every quality
// passes it unchanged (the oversampling filters of the higher ones shape only the top octave).
std::vector<float> bandLimitedNoise(size_t length, int seed)
{
    juce::Random random(seed);
    juce::IIRFilter first, second;
    first.setCoefficients(juce::IIRCoefficients::makeLowPass(kRate, 6000.0));
    second.setCoefficients(juce::IIRCoefficients::makeLowPass(kRate, 6000.0));
    std::vector<float> x(length);
    for (auto& v : x)
        v = 0.3f * (random.nextFloat() - 0.5f);
    first.processSamples(x.data(), (int) x.size());
    second.processSamples(x.data(), (int) x.size());
    return x;
}

// How far samples [from, from + n) of a rendered track are from its dry copy delayed by `lag`,
// relative to the dry copy's level: 0 when they are that copy, about 1.4 when the delay is off.
double residual(const std::vector<float>& out, const std::vector<float>& dry, size_t from, size_t n, int lag)
{
    double error = 0.0, level = 0.0;
    for (size_t i = from; i < from + n && i < out.size(); ++i)
    {
        const double d = i >= (size_t) lag ? dry[i - (size_t) lag] : 0.0;
        error += (out[i] - d) * (out[i] - d);
        level += d * d;
    }
    return level > 0.0 ? std::sqrt(error / level) : 0.0;
}
} // namespace

// An export with automated switches that move the latency, as a host compensates it: after each
// block it reads the latency and holds the dry tracks back by it. The block whose output first
// has the new delay must come with the new latency, or the rendered track sits out of place
// against the others (by the difference, 1900 samples and more) until the host hears of it.
TEST_P(PluginHost, OfflineLatencyReachesTheHostWithTheBlockThatCarriesIt)
{
    auto p = load(2, true, true);
    ASSERT_NE(p, nullptr);
    // Most of these move the latency: Live has none, Mixed Phase shortens or lengthens the others'
    // (how much depends on the quality), and fixed latency holds every quality but Live at the
    // longest.
    const SettingStep steps[] = {
        { kQuality, "Live" }, { kQuality, "Precise" }, { "Mixed Phase", "Off" },        { "Fixed Latency Mode", "On" },
        { kQuality, "Live" }, { kQuality, "Eco" },     { "Fixed Latency Mode", "Off" }, { "Mixed Phase", "Pan+Width" }
    };
    const size_t stepBlocks = (size_t) (0.5 * kRate) / kBlock;
    const size_t totalBlocks = stepBlocks * (std::size(steps) + 1);
    const auto dry = bandLimitedNoise(totalBlocks * kBlock, 53);
    std::vector<float> out;
    std::vector<int> hostLatency; // after each block, as the host reads it
    std::vector<size_t> switchBlocks;
    for (size_t block = 0; block < totalBlocks; ++block)
    {
        if (block % stepBlocks == 0 && block > 0)
        {
            const auto& step = steps[block / stepBlocks - 1];
            set(*p, step.name, step.text);
            switchBlocks.push_back(block);
        }
        const std::vector<float> part(dry.begin() + (long) (block * kBlock),
                                      dry.begin() + (long) ((block + 1) * kBlock));
        const auto rendered = run(*p, part);
        out.insert(out.end(), rendered.begin(), rendered.end());
        hostLatency.push_back(p->getLatencySamples());
    }

    // The delays the output can have: every latency it ever reported.
    std::vector<int> lags(hostLatency.begin(), hostLatency.end());
    std::sort(lags.begin(), lags.end());
    lags.erase(std::unique(lags.begin(), lags.end()), lags.end());
    ASSERT_GE(lags.size(), 3u) << "the switches never moved the latency";

    int moved = 0;
    // Per switch: the blocks that sit out of place against the compensated dry copy, how far
    // off they are (the delay that fits them best, less the host's) and their residual.
    for (size_t s = 0; s < switchBlocks.size(); ++s)
    {
        const size_t first = switchBlocks[s];
        const size_t last = s + 1 < switchBlocks.size() ? switchBlocks[s + 1] : totalBlocks;
        int outOfPlace = 0, worstLag = 0;
        double worstResidual = 0.0;
        for (size_t block = first; block < last; ++block)
        {
            const double atHost = residual(out, dry, block * kBlock, kBlock, hostLatency[block]);
            worstResidual = std::max(worstResidual, atHost);
            if (atHost < 0.1)
                continue;
            ++outOfPlace;
            int best = hostLatency[block];
            for (int lag : lags)
                if (residual(out, dry, block * kBlock, kBlock, lag) < residual(out, dry, block * kBlock, kBlock, best))
                    best = lag;
            if (std::abs(best - hostLatency[block]) > std::abs(worstLag))
                worstLag = best - hostLatency[block];
        }
        const auto& step = steps[s];
        std::cout << "[offline latency] " << (GetParam() == 0 ? "VST3" : "LV2") << " " << step.name << " " << step.text
                  << ": latency " << hostLatency[first - 1] << " -> " << hostLatency[last - 1]
                  << ", blocks out of place " << outOfPlace << " ("
                  << juce::String(outOfPlace * kBlock * 1000.0 / kRate, 1) << " ms), lag " << worstLag
                  << " samples, worst residual " << juce::String(20.0 * std::log10(std::max(worstResidual, 1.0e-9)), 1)
                  << " dB" << std::endl;
        EXPECT_EQ(outOfPlace, 0) << step.name << " " << step.text << ": off by " << worstLag << " samples";
        moved += hostLatency[first - 1] != hostLatency[last - 1] ? 1 : 0;
    }
    EXPECT_GE(moved, 5) << "of " << switchBlocks.size() << " switches moved the latency";
}

// A host's writes act in the block that carries them, and a restored state reaches the host's
// copy of the values within two blocks: neither the host nor the plug-in waits for messages.
TEST_P(PluginHost, StateRestoresIntoAFreshInstance)
{
    juce::MemoryBlock state;
    std::vector<float> values;
    const std::vector<float> silence(kBlock, 0.0f);
    {
        auto p = load();
        ASSERT_NE(p, nullptr);
        // Continuous values, choices and switches, each away from its default.
        set(*p, kBandFreq1, "64.52");
        set(*p, kBandGain1, "-7.3");
        set(*p, kChannel, "SumDiff");
        set(*p, kBandQ1, "Shallow I");
        set(*p, kBandShape1, "Low Shelf");
        set(*p, kBandOn1, "On");
        set(*p, "Band 2 Active", "On");
        set(*p, kAutoGain, "Off");
        set(*p, "Fixed Latency Mode", "On");
        // One block carries the writes to the plug-in; the state is then what the plug-in holds.
        run(*p, silence);
        p->getStateInformation(state);
        for (auto* param : p->getParameters())
            values.push_back(param->getValue());
    }
    auto q = load();
    ASSERT_NE(q, nullptr);
    q->setStateInformation(state.getData(), (int) state.getSize());
    const auto& params = q->getParameters();
    ASSERT_EQ((size_t) params.size(), values.size());
    // The plug-in restores synchronously. The VST3 wrapper then hands every value to the host
    // itself; an LV2 host keeps its own copy of the values, which the plug-in sends with the
    // next block the host runs.
    for (int block = 0; block < 2; ++block)
        run(*q, silence);
    for (int i = 0; i < 81; ++i)
        EXPECT_FLOAT_EQ(params[i]->getValue(), values[(size_t) i]) << params[i]->getName(100);
    EXPECT_EQ(find(*q, kChannel)->getCurrentValueAsText(), "SumDiff");
    EXPECT_EQ(find(*q, kBandShape1)->getCurrentValueAsText(), "Low Shelf");
}

// The framework's LV2 hosting as the only format a test needs.
class Lv2Host : public PluginHost
{
};

// Every value a restore moved reaches the host's copy with the very first block after it. The
// LV2 client marks the values itself as it restores; the processor's own notices come later,
// from its message thread when the restore came from another one, and whether they beat the
// host's next block was a matter of timing (they won most of the time). Here they lose every
// time: with the window open the plug-in's messages run only when the host's loop calls the
// window's idle, and the host restores and plays from a thread of its own (as a validator does)
// while its loop waits. So a client that left the values to those notices misses in every round.
TEST_P(Lv2Host, EveryValueARestoreMovedReachesTheHostWithTheFirstBlockAfterIt)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        ORV_LEAVE_WITHOUT_DISPLAY("the plug-in's window holds its messages back");
    orvtest::prepareVirtualDisplay();
    auto p = load();
    ASSERT_NE(p, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    const std::vector<float> silence(kBlock, 0.0f);
    const auto valuesNow = [&] {
        std::vector<float> values;
        for (auto* param : p->getParameters())
            values.push_back(param->getValue());
        return values;
    };
    const auto settleValues = [&] {
        for (int block = 0; block < 4; ++block)
        {
            run(*p, silence);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
    };
    settleValues();
    juce::MemoryBlock defaults, edited;
    p->getStateInformation(defaults);
    const auto defaultValues = valuesNow();

    // Continuous values, choices and switches, each away from its default.
    set(*p, kBandFreq1, "64.52");
    set(*p, kBandGain1, "-7.3");
    set(*p, kChannel, "SumDiff");
    set(*p, kBandQ1, "Shallow I");
    set(*p, kBandShape1, "Low Shelf");
    set(*p, kBandOn1, "Off");
    set(*p, "Band 2 Active", "Off");
    set(*p, "Band 2 Gain", "4.5");
    set(*p, "Band 3 Gain", "-2.5");
    set(*p, kAutoGain, "On");
    settleValues();
    p->getStateInformation(edited);
    const auto editedValues = valuesNow();
    int moved = 0;
    for (size_t i = 0; i < editedValues.size(); ++i)
        moved += editedValues[i] != defaultValues[i] ? 1 : 0;
    ASSERT_GE(moved, 8);

    constexpr int kRounds = 6;
    int roundsWithAMiss = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // The host holds the other state's values: every moved value has to come from the restore.
        const bool toDefaults = round % 2 == 0;
        const auto& state = toDefaults ? defaults : edited;
        const auto& expected = toDefaults ? defaultValues : editedValues;
        std::vector<float> heard;
        std::thread host([&] {
            p->setStateInformation(state.getData(), (int) state.getSize());
            run(*p, silence);
            heard = valuesNow();
        });
        host.join();
        int missed = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::abs(heard[i] - expected[i]) > 1.0e-6f && missed++ == 0 && roundsWithAMiss == 0)
                ADD_FAILURE() << "round " << round << ": " << p->getParameters()[(int) i]->getName(100) << " reads "
                              << heard[i] << " after the first block, the restore set " << expected[i];
        roundsWithAMiss += missed > 0 ? 1 : 0;
        settleValues();
    }
    EXPECT_EQ(roundsWithAMiss, 0) << "of " << kRounds << " restores, each moving " << moved << " values";
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}

INSTANTIATE_TEST_SUITE_P(Format, Lv2Host, testing::Values(1), [](const testing::TestParamInfo<int>&) { return "LV2"; });

// A new instance's switches read what the plug-in plays before any block has run, and a host's
// reset to the defaults leaves the plug-in playing its own defaults. An LV2 host takes each
// switch's start and default from the description; the framework's host reads a default only
// as a number, and with a boolean took every switch halfway, "Off", so a switch that starts on
// read "Off" and a reset turned it off. What the plug-in plays after the reset is read back
// through a fresh instance restored from the host's saved state. The reference is the VST3,
// whose host reads the plug-in's own values.
TEST_P(PluginHost, SwitchesStartAndResetToThePlugInsDefaults)
{
    makeReference();
    ASSERT_NE(reference, nullptr);
    const std::vector<float> silence(kBlock, 0.0f);
    // The plug-in's switches as the host lists them, each with the reference's.
    const auto switchesOf = [&](juce::AudioPluginInstance& p) {
        std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> pairs;
        for (auto* mine : p.getParameters())
        {
            // An LV2 host adds the enabled port as a switch of its own, a VST3 host the program.
            if ((GetParam() != 0 && mine == p.getBypassParameter())
                || (GetParam() == 0 && mine->getParameterIndex() >= 81))
                continue;
            auto* theirs = find(*reference, mine->getName(100));
            if (theirs != nullptr && theirs->getNumSteps() == 2)
                pairs.emplace_back(mine, theirs);
        }
        return pairs;
    };
    const auto expectReference = [&](juce::AudioPluginInstance& p, bool checkDefaults) {
        const auto pairs = switchesOf(p);
        EXPECT_EQ(pairs.size(), 27u);
        int startingOn = 0;
        for (const auto& [mine, theirs] : pairs)
        {
            startingOn += theirs->getDefaultValue() > 0.5f ? 1 : 0;
            EXPECT_EQ(mine->getValue(), theirs->getValue()) << mine->getName(100);
            EXPECT_EQ(mine->getCurrentValueAsText(), theirs->getCurrentValueAsText()) << mine->getName(100);
            if (checkDefaults)
            {
                EXPECT_EQ(mine->getDefaultValue(), theirs->getDefaultValue()) << mine->getName(100);
            }
        }
        EXPECT_GE(startingOn, 10);
    };

    juce::MemoryBlock state;
    {
        SCOPED_TRACE("a new instance, before its first block");
        auto p = load();
        ASSERT_NE(p, nullptr);
        expectReference(*p, true);

        // Every switch away from its default, then reset to it by the host.
        for (const auto& [mine, theirs] : switchesOf(*p))
            mine->setValueNotifyingHost(1.0f - mine->getDefaultValue());
        run(*p, silence);
        for (const auto& [mine, theirs] : switchesOf(*p))
            mine->setValueNotifyingHost(mine->getDefaultValue());
        run(*p, silence);
        p->getStateInformation(state);
    }
    SCOPED_TRACE("what the plug-in plays after the host's reset");
    auto q = load();
    ASSERT_NE(q, nullptr);
    q->setStateInformation(state.getData(), (int) state.getSize());
    for (int block = 0; block < 2; ++block)
        run(*q, silence);
    expectReference(*q, false);
}

// A validator's "Editor Automation", through the framework's own hosting: the window shown on
// the desktop, every parameter given a random value every 10 ms from a thread of the host's that
// plays a block after each, while its message loop runs, then the window deleted at once, several
// times over. The display switch
// is among the values, yet the host's window is never asked for a new size: a host deleting the
// window has no resize of it in flight, and the run ends without a crash. The window takes a
// value of the switch that held for a while (0.3 s): a busy machine may hold the host's thread up
// that long between two values, so a resize counts only when the switch had not held that long
// around it.
// ORV_EDITOR_AUTOMATION_ROUNDS asks for another number of rounds (a long hunt for a rare race).
TEST_P(PluginHost, EditorAutomationResizesNothingAndTheWindowGoesCleanly)
{
    const char* roundsText = std::getenv("ORV_EDITOR_AUTOMATION_ROUNDS");
    const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : 4;
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    orvtest::prepareVirtualDisplay();
    auto p = load();
    ASSERT_NE(p, nullptr);
    auto& parameters = p->getParameters();
    const auto display = std::find_if(parameters.begin(), parameters.end(),
                                      [](auto* parameter) { return parameter->getName(100) == "Show Freq Magnitude"; });
    ASSERT_NE(display, parameters.end());

    const std::vector<float> silence(kBlock, 0.0f);
    // Shorter than the window's wait for a value to hold, longer than a frame of its.
    constexpr double kHeldMs = 250.0;
    // When the automation last switched the display, and how long the value had held before it.
    // The framework's VST3 host hands a write from another thread to the plug-in only on its
    // message thread, a frame's timer later, and then only the latest value: a switch turned and
    // back meanwhile, or while a loaded machine holds that thread up, never reaches the window,
    // which rightly takes the value it has held. So the automation writes the switch through the
    // message thread, where the plug-in receives each write as it is made and stamped.
    struct Changes
    {
        std::mutex lock;
        double lastMs = 0.0, heldBeforeMs = 0.0;
        std::atomic<int> queued{ 0 }, stamped{ 0 };
    } changes;
    // A resize counts against the window when the switch had not held since long before it: the
    // last change came sooner than the wait, and the one before it as well. A value that held
    // while the host's thread was held up may be taken in the frame that also reads the next.
    struct SizeWatch : juce::ComponentListener
    {
        explicit SizeWatch(Changes& c) : changes(c) {}
        void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
        {
            if (! wasResized)
                return;
            const std::lock_guard<std::mutex> guard(changes.lock);
            const double sinceChangeMs = juce::Time::getMillisecondCounterHiRes() - changes.lastMs;
            const bool soon = sinceChangeMs < kHeldMs && changes.heldBeforeMs < kHeldMs;
            ++(soon ? tooSoon : afterARest);
            if (soon)
                soonest = std::min(soonest, sinceChangeMs);
        }
        Changes& changes;
        int tooSoon = 0, afterARest = 0;
        double soonest = kHeldMs;
    };
    const auto stampSwitch = [](Changes& c) {
        const std::lock_guard<std::mutex> guard(c.lock);
        const double now = juce::Time::getMillisecondCounterHiRes();
        c.heldBeforeMs = now - c.lastMs;
        c.lastMs = now;
    };
    const bool lv2 = GetParam() != 0;
    juce::Random random(11);
    int resizes = 0, resizesAfterARest = 0;
    double soonestMs = kHeldMs;
    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

        SizeWatch watch(changes);
        editor->addComponentListener(&watch);
        std::atomic<bool> done{ false };
        std::thread automation([&] {
            bool shown = (*display)->getValue() >= 0.5f;
            for (int block = 0; block < 100; ++block)
            {
                float displayValue = -1.0f;
                bool displaySwitched = false;
                for (auto* parameter : parameters)
                {
                    const float value = random.nextFloat();
                    if (parameter != *display)
                    {
                        parameter->setValue(value);
                        continue;
                    }
                    const bool switched = (value >= 0.5f) != shown;
                    shown = value >= 0.5f;
                    if (lv2)
                    {
                        displayValue = value;
                        displaySwitched = switched;
                        continue;
                    }
                    ++changes.queued;
                    juce::MessageManager::callAsync([&changes, stampSwitch, parameter, value, switched] {
                        if (switched)
                            stampSwitch(changes);
                        parameter->setValue(value);
                        ++changes.stamped;
                    });
                }
                // The host plays as it automates. An LV2 plug-in takes the host's values only with
                // its blocks, so the switch is written and stamped right before the block that
                // hands it over.
                if (displayValue >= 0.0f)
                {
                    if (displaySwitched)
                        stampSwitch(changes);
                    (*display)->setValue(displayValue);
                }
                run(*p, silence);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            done.store(true);
        });
        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        automation.join();
        for (int wait = 0; wait < 2000 && changes.stamped.load() != changes.queued.load(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(changes.stamped.load(), changes.queued.load())
            << "the switch's writes queued on the message thread all ran";
        editor->removeComponentListener(&watch);
        resizes += watch.tooSoon;
        resizesAfterARest += watch.afterARest;
        soonestMs = std::min(soonestMs, watch.soonest);
        editor.reset();
        // Whatever the plug-in queued for the window it had runs now, after the window is gone.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    std::cout << "[editor automation] " << (GetParam() == 0 ? "VST3" : "LV2") << ": " << rounds << " rounds, "
              << resizes << " host resizes while automated, " << resizesAfterARest
              << " more after the host's thread rested" << std::endl;
    EXPECT_EQ(resizes, 0) << "the soonest " << soonestMs << " ms after the switch's last change";
}

// A program the host selects reaches the host's copy of the values within two blocks (the host's
// loop turning between them), compared with the same program chosen through another VST3
// instance. An LV2 host hears of each value
// the program changed once, of the others not at all, also once the plug-in's own notices from
// its message thread have come. (A VST3 host reads every value again on the plug-in's restart
// request, as the format has it.)
TEST_P(PluginHost, ProgramValuesReachTheHostWithinTwoBlocks)
{
    auto p = load();
    ASSERT_NE(p, nullptr);
    makeReference();
    ASSERT_NE(reference, nullptr);
    const int programs = p->getNumPrograms();
    ASSERT_GE(programs, 2);
    std::map<juce::String, int> referenceProgram;
    for (int i = 0; i < reference->getNumPrograms(); ++i)
        referenceProgram[reference->getProgramName(i)] = i;

    // The equaliser's own parameters, paired by name (an LV2 host adds its enabled port as one
    // more "Bypass").
    std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> pairs;
    for (auto* mine : p->getParameters())
    {
        // VST3 lists the program as one more parameter after the equaliser's 81.
        if ((GetParam() != 0 && mine == p->getBypassParameter())
            || (GetParam() == 0 && mine->getParameterIndex() >= 81))
            continue;
        for (auto* theirs : reference->getParameters())
            if (theirs->getName(100) == mine->getName(100) && theirs->getParameterIndex() < 81)
                pairs.emplace_back(mine, theirs);
    }
    ASSERT_EQ(pairs.size(), 81u);

    const std::vector<float> silence(kBlock, 0.0f);
    run(*p, silence);
    int programsRead = 0, programsReadWrong = 0;
    // Every program, then the first again.
    for (int step = 1; step <= programs; ++step)
    {
        const int program = step % programs;
        const auto name = p->getProgramName(program);
        SCOPED_TRACE(testing::Message() << "program " << program << " " << name);
        const auto matching = referenceProgram.find(name);
        ASSERT_NE(matching, referenceProgram.end());
        std::vector<float> before;
        for (const auto& pair : pairs)
            before.push_back(pair.second->getValue());
        reference->setCurrentProgram(matching->second);
        // The reference hears of the program's values once its call has returned, on its
        // message thread.
        bool programMovesValues = false;
        for (int wait = 0; wait < 40 && ! programMovesValues; ++wait)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            for (size_t i = 0; i < pairs.size(); ++i)
                programMovesValues = programMovesValues || pairs[i].second->getValue() != before[i];
        }
        if (! programMovesValues)
            continue; // the same values again (an empty slot): nothing to arrive

        std::vector<float> hostHad;
        for (const auto& pair : pairs)
            hostHad.push_back(pair.first->getValue());
        ParameterChangeCounter counter(p->getParameters().size());
        p->addListener(&counter);
        p->setCurrentProgram(program);
        // The host's loop turns between blocks: a VST3 host hears of the values once its call
        // has returned.
        for (int block = 0; block < 2; ++block)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            run(*p, silence);
        }

        ++programsRead;
        int wrong = 0;
        for (const auto& [mine, theirs] : pairs)
        {
            if (std::abs(mine->getValue() - theirs->getValue()) <= 1.0e-5f)
                continue;
            ++wrong;
            ADD_FAILURE() << mine->getName(100) << ": " << mine->getCurrentValueAsText() << ", the program has "
                          << theirs->getCurrentValueAsText();
        }
        programsReadWrong += wrong > 0 ? 1 : 0;

        for (int block = 0; block < 10; ++block)
        {
            run(*p, silence);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        p->removeListener(&counter);
        if (GetParam() == 0)
            continue;
        int repeated = 0;
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const int told = counter.changes[(size_t) pairs[i].first->getParameterIndex()].load();
            const int expected = pairs[i].first->getValue() != hostHad[i] ? 1 : 0;
            repeated += std::max(0, told - expected);
            EXPECT_EQ(told, expected) << pairs[i].first->getName(100);
        }
        EXPECT_EQ(repeated, 0) << "values the host had";
    }
    EXPECT_GE(programsRead, 5);
    EXPECT_EQ(programsReadWrong, 0) << "of " << programsRead << " programs";
}

class Vst3FrameworkAutomation : public PluginHost
{
};

// A validator's automation through the framework's VST3 hosting: every 10 ms a thread of the
// host's writes a random value to every parameter the host lists, the program among them; the
// host caches each write at once and hands it to the plug-in on its message thread a frame later.
// Then the same host's thread writes every value once more while the host is busy taking a
// program's values (a listener of the host's on the first value holds its message thread there
// until the writes are cached, and then for as long as the row says): the host rereads its copy
// before it hands those writes over. Each row with the window open or closed (the usual case
// while a host automates: no run loop lent, no call of the host's but its writes).
// Afterwards, before any call of its own into the plug-in, the host's message thread runs what it
// was told once its last writes were handed over, and another thread reads every value the host
// holds: each is the one the plug-in plays. What the plug-in plays is read through a second
// instance restored with its state, so each side is read by the host's own means; values are
// compared as the texts they stand for (a switch written as 0.42 is Off).
TEST_P(Vst3FrameworkAutomation, EveryValueTheHostHoldsIsPlayedAfterAutomatingThePrograms)
{
    makeReference();
    ASSERT_NE(reference, nullptr);
    const bool display = ! juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty();
    if (display)
        orvtest::prepareVirtualDisplay();

    // On the first value the plug-in's program moves, the host's other thread writes every value
    // (the program aside) while the message thread waits for it.
    struct WritesWhileTaking : juce::AudioProcessorParameter::Listener
    {
        explicit WritesWhileTaking(juce::Array<juce::AudioProcessorParameter*> all) : parameters(std::move(all)) {}
        void parameterValueChanged(int index, float value) override
        {
            // Only the pick moves a value from those the host held before it: a reread of the
            // same values (an earlier hand-over's notice) is not the pick taken.
            if (index < 0 || index >= (int) held.size() || std::abs(value - held[(size_t) index]) <= 1.0e-5f
                || ! armed.exchange(false))
                return;
            std::thread writer([this] {
                for (int i = 0; i < 81; ++i)
                    parameters[i]->setValue(random.nextFloat());
            });
            writer.join();
            // A host busy this long before it hands its cached writes over: no time the plug-in
            // could wait for is long enough.
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            ++fired;
        }
        void parameterGestureChanged(int, bool) override {}
        juce::Array<juce::AudioProcessorParameter*> parameters;
        juce::Random random{ 7 };
        std::atomic<bool> armed{ false };
        std::atomic<int> fired{ 0 };
        int holdMs = 0;
        std::vector<float> held;
    };

    // The host reads every value back on a "values changed" notice, and only then tells its
    // listeners of parameters it did not write itself: a listener on one value counts rereads.
    struct Rereads : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++count; }
        void parameterGestureChanged(int, bool) override {}
        std::atomic<int> count{ 0 };
    };

    // The host's message thread ends every notice it takes, after reading the values back for one
    // that says they changed, by telling its listeners the program changed.
    struct NoticesRun : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                ++count;
        }
        std::atomic<int> count{ 0 };
    };

    // A timer of ours started once the host's last write is cached, due later than the host's
    // next frame: the host's timer hands the writes over first, as timers run in the order they
    // fall due.
    struct AfterHostsFrame : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            ran = true;
        }
        bool ran = false;
    };

    // The longest hold: a few seconds (ORV_PROGRAM_AUTOMATION_HOLD_MS sets it).
    const char* holdText = std::getenv("ORV_PROGRAM_AUTOMATION_HOLD_MS");
    const int longestHoldMs = holdText != nullptr ? std::max(0, std::atoi(holdText)) : 2500;
    struct Row
    {
        bool window;
        int holdMs;
    };
    const Row rows[] = { { false, 0 }, { false, 1000 }, { false, longestHoldMs },
                         { true, 0 },  { true, 1000 },  { true, longestHoldMs } };

    // The program a plug-in plays, read through its state restored into the reference, which then
    // plays what it plays: the host hands its cached writes over before it reads a state, and
    // reads every value back before a restore returns.
    auto playedBy = [this](juce::AudioPluginInstance& instance) {
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        reference->setStateInformation(state.getData(), (int) state.getSize());
        return reference->getCurrentProgram();
    };
    // The host's hand-overs wait for its timer, and its reread for the plug-in's notice: on a
    // loaded machine that takes a while. The bound only ends a run in which they never come.
    const double handOverBoundMs = 30000.0;

    int round = 0;
    for (const auto& row : rows)
    {
        ++round;
        const auto rowName = juce::String(row.window ? "window open" : "window closed") + ", host held "
                             + juce::String(row.holdMs) + " ms";
        SCOPED_TRACE(rowName);
        if (row.window && ! display)
        {
            std::cout << "[program automation] " << rowName << ": left out, no display" << std::endl;
            continue;
        }
        auto p = load();
        ASSERT_NE(p, nullptr);
        auto& parameters = p->getParameters();
        // The equaliser's 81 and the program the VST3 client lists after them.
        ASSERT_EQ(parameters.size(), 82);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (row.window)
        {
            editor.reset(p->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            editor->addToDesktop(0);
            editor->setVisible(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        }

        Rereads rereads;
        parameters[40]->addListener(&rereads);
        const auto automationStart = juce::Time::getMillisecondCounterHiRes();
        std::atomic<bool> done{ false };
        std::thread automation([&] {
            juce::Random random(1000 + round);
            for (int block = 0; block < 100; ++block)
            {
                // Spread over about a frame of the host's, so its hand-overs and the plug-in's
                // notices fall among the writes of a round, as on a loaded machine.
                for (auto* parameter : parameters)
                {
                    parameter->setValue(random.nextFloat());
                    std::this_thread::sleep_for(std::chrono::microseconds(150));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            done = true;
        });
        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        automation.join();
        parameters[40]->removeListener(&rereads);
        const double rereadsPerSecond =
            rereads.count.load() * 1000.0 / (juce::Time::getMillisecondCounterHiRes() - automationStart);

        auto* program = parameters[81];
        const int programs = p->getNumPrograms();
        auto hostPicks = [&](int index) {
            std::thread host([&] { program->setValue((float) index / (float) (programs - 1)); });
            host.join();
        };
        // The values the host holds that the reference does not play, as "name held (played)".
        auto valuesOff = [&] {
            juce::StringArray off;
            for (int i = 0; i < 81; ++i)
            {
                const float held = parameters[i]->getValue(), played = reference->getParameters()[i]->getValue();
                if (std::abs(held - played) > 1.0e-5f)
                    off.add(parameters[i]->getName(100) + " " + juce::String(held) + " (" + juce::String(played) + ")");
            }
            return off;
        };

        // The automation leaves the plug-in on a program the host may not show (a loaded host
        // hands its last two program writes over as one), and a pick of the program the plug-in
        // plays changes nothing (the VST3 client passes it over). So the row starts from a program
        // of its own: one the plug-in does not play, handed over (a state read hands the host's
        // writes over) and waited for until the host has read back what the plug-in plays.
        const int shownAfterAutomation = p->getCurrentProgram();
        const int playedAfterAutomation = playedBy(*p);
        const int start = playedAfterAutomation == 3 ? 4 : 3;
        hostPicks(start);
        const int playedAtStart = playedBy(*p);
        const auto startWaitStart = juce::Time::getMillisecondCounterHiRes();
        while (! valuesOff().isEmpty() && juce::Time::getMillisecondCounterHiRes() - startWaitStart < handOverBoundMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (playedAtStart != start || ! valuesOff().isEmpty())
        {
            ADD_FAILURE() << "after the automation the host showed program " << shownAfterAutomation
                          << " and the plug-in played " << playedAfterAutomation << "; program " << start
                          << " was picked, the plug-in played " << playedAtStart << ", values held (played) after "
                          << juce::String(juce::Time::getMillisecondCounterHiRes() - startWaitStart, 0)
                          << " ms: " << valuesOff().joinIntoString(", ");
            continue;
        }

        // A different factory program, every value written while the host takes its values, and
        // a last program that selects nothing (an empty user slot). The pick's own reread is the
        // first that moves a value from those the host holds now.
        const int factory = start == 3 ? 4 : 3;
        WritesWhileTaking writes(parameters);
        writes.holdMs = row.holdMs;
        for (int i = 0; i < 81; ++i)
            writes.held.push_back(parameters[i]->getValue());
        for (int i = 0; i < 81; ++i)
            parameters[i]->addListener(&writes);
        writes.armed = true;
        const int shownBeforePick = p->getCurrentProgram();
        hostPicks(factory);
        const auto programWaitStart = juce::Time::getMillisecondCounterHiRes();
        while (writes.fired.load() == 0
               && juce::Time::getMillisecondCounterHiRes() - programWaitStart < handOverBoundMs + row.holdMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        const double programWaitMs = juce::Time::getMillisecondCounterHiRes() - programWaitStart;
        for (int i = 0; i < 81; ++i)
            parameters[i]->removeListener(&writes);
        if (writes.fired.load() != 1)
        {
            const int playedAfterPick = playedBy(*p);
            ADD_FAILURE() << "the host showed program " << shownBeforePick << " and the plug-in played " << start
                          << "; program " << factory << " was picked and no value of it read back in "
                          << juce::String(programWaitMs, 1) << " ms; the host shows " << p->getCurrentProgram()
                          << ", the plug-in plays " << playedAfterPick
                          << ", values held (played): " << valuesOff().joinIntoString(", ");
            continue;
        }

        NoticesRun noticesRun;
        p->addListener(&noticesRun);
        std::thread last([&] { program->setValue(1.0f); });
        last.join();

        // The host's last writes are cached: its next frame hands them over, and what the plug-in
        // tells it once they are is run on its message thread after that. No call of the test's
        // into the plug-in: it would bring what is due itself.
        AfterHostsFrame afterFrame;
        afterFrame.startTimer(200);
        while (! afterFrame.ran)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        // What the plug-in tells once the writes are handed over runs on the host's message
        // thread; a notice run after them ends the wait. Whether one is due at all the host cannot
        // see (none is once it holds what the plug-in plays), so a few seconds with none end it
        // too: a reread that never comes leaves the values off for good, and they show it.
        const int noticesBefore = noticesRun.count.load();
        const auto noticeWaitStart = juce::Time::getMillisecondCounterHiRes();
        for (int wait = 0; wait < 200 && noticesRun.count.load() == noticesBefore; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        const bool noticeRan = noticesRun.count.load() != noticesBefore;
        const double noticeWaitMs = juce::Time::getMillisecondCounterHiRes() - noticeWaitStart;
        p->removeListener(&noticesRun);

        // Another thread of the host's reads what it holds.
        std::vector<float> heldValues;
        std::thread reader([&] {
            for (int i = 0; i < 81; ++i)
                heldValues.push_back(parameters[i]->getValue());
        });
        reader.join();

        // As a validator goes on to its next check: the window closes and the host reads the
        // state (handing the plug-in what is still pending first).
        editor.reset();
        juce::MemoryBlock state;
        p->getStateInformation(state);
        reference->setStateInformation(state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        int here = 0;
        for (int i = 0; i < 81; ++i)
        {
            auto* held = parameters[i];
            auto* played = reference->getParameters()[i];
            ASSERT_EQ(held->getName(100), played->getName(100));
            const auto heldText = held->getText(heldValues[(size_t) i], 100);
            const auto playedText = played->getText(played->getValue(), 100);
            if (heldText == playedText)
                continue;
            ++here;
            ADD_FAILURE() << held->getName(100) << " held " << heldText << " (" << heldValues[(size_t) i]
                          << "), played " << playedText << " (" << played->getValue() << ")";
        }
        std::cout << "[program automation] " << rowName << ": " << here
                  << " values the host holds that the plug-in does not play; " << juce::String(rereadsPerSecond, 1)
                  << " rereads a second while automating; the program taken in " << juce::String(programWaitMs, 1)
                  << " ms; after the last writes " << (noticeRan ? "a notice ran in " : "no notice in ")
                  << juce::String(noticeWaitMs, 1) << " ms" << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Format, Vst3FrameworkAutomation, testing::Values(0),
                         [](const testing::TestParamInfo<int>&) { return "VST3"; });

// The description files the build writes into the LV2 bundle: hosts file the plug-in by the
// class given there, and show the maker's addresses from it. An empty address, "<>", is no
// address at all but the description file's own path.
TEST(Lv2Bundle, DescribesAnEqualiserWithNoEmptyAddresses)
{
    const juce::File bundle(ORV_LV2_BUNDLE);
    const auto files = bundle.findChildFiles(juce::File::findFiles, false, "*.ttl");
    ASSERT_FALSE(files.isEmpty()) << bundle.getFullPathName();

    // The head of the plug-in's own statement in the DSP description: its classes, names and
    // maker.
    juce::String pluginStatement;
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto text = file.loadFileAsString();
        for (const char* property : { "foaf:homepage", "foaf:mbox", "doap:homepage", "doap:mbox" })
            EXPECT_FALSE(text.contains(juce::String(property) + " <>")) << property;
        EXPECT_FALSE(text.contains("<>"));

        const auto start = text.indexOf("\n<urn:orvanel:tessaly-m>\n");
        if (start >= 0 && text.substring(start).contains("doap:name"))
        {
            const auto body = text.substring(start + 1);
            pluginStatement = body.upToFirstOccurrenceOf("\n\t] ;\n\tdoap:release", false, false);
        }
    }
    ASSERT_TRUE(pluginStatement.isNotEmpty()) << "no description of urn:orvanel:tessaly-m";

    // "a lv2:Plugin , lv2:EQPlugin ;" or in any order.
    const auto typeLine =
        pluginStatement.fromFirstOccurrenceOf("\n\ta ", false, false).upToFirstOccurrenceOf(";", false, false);
    juce::StringArray types;
    types.addTokens(typeLine, ", \t", "");
    types.removeEmptyStrings();
    EXPECT_TRUE(types.contains("lv2:EQPlugin")) << typeLine;
    EXPECT_FALSE(types.contains("lv2:InstrumentPlugin")) << typeLine;
    EXPECT_TRUE(pluginStatement.contains("foaf:name \"Orvanel\"")) << pluginStatement;

    // And as a host reads it, through lilv with the LV2 core vocabulary.
    const auto format = makeLv2();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, "urn:orvanel:tessaly-m");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->category, "Equaliser Plugin");
    EXPECT_EQ(found[0]->manufacturerName, "Orvanel");
    EXPECT_FALSE(found[0]->isInstrument);
}

// A host that holds a lock of its own around its calls that change values or state, and takes it
// again in restartComponent (as Ardour 7.3 does): the plug-in must hand it no restart request
// while such a call is on its stack, or that host hangs for good. It still hears of every change
// once its call has returned: a program it chose (from its own preset menu) and values it wrote
// (one of them moving the latency), on its own loop's thread while an editor has lent the
// plug-in that loop. A state it restored it reads itself once the controller's
// setComponentState has succeeded, as Ardour 7.3 does, and needs no notice.
class Vst3HostLocking : public Vst3Host, public testing::WithParamInterface<bool>
{
protected:
    // Lets the host's loop run (with an editor) until a notice with these flags has come since
    // `since`; false when none came within ten seconds (a busy machine's threads start late).
    bool waitForNotice(std::size_t since, Steinberg::int32 flags)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            const auto calls = handler.restartCalls();
            for (auto i = since; i < calls.size(); ++i)
                if ((calls[i].flags & flags) != 0)
                {
                    if (view != nullptr)
                    {
                        EXPECT_EQ(calls[i].thread, hostThread) << "not on the host's loop";
                    }
                    return true;
                }
            idle(5);
        }
        return false;
    }

    std::vector<double> valuesOf(const std::vector<Steinberg::Vst::ParamID>& ids)
    {
        std::vector<double> values;
        for (auto id : ids)
            values.push_back(controller->getParamNormalized(id));
        return values;
    }

    // Projects to reopen in turn: each holds every value set at random (under the host's lock,
    // as the host writes them), then the state saved.
    void saveProjects(vst3host::MemoryStream (&projects)[2], const std::vector<Steinberg::Vst::ParamID>& ids, int seed)
    {
        juce::Random random(seed);
        for (auto& project : projects)
        {
            for (auto id : ids)
                handler.hostLock([&] { return controller->setParamNormalized(id, random.nextDouble()); });
            ASSERT_EQ(component->getState(&project), Steinberg::kResultOk);
        }
    }

    static int differing(const std::vector<double>& a, const std::vector<double>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += std::abs(a[i] - b[i]) > 1.0e-6 ? 1 : 0;
        return count;
    }
};

TEST_P(Vst3HostLocking, NoRestartRequestWithinTheHostsLockedCalls)
{
    using namespace Steinberg;
    if (GetParam() && ! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    auto& lock = handler.hostLock;
    const auto ids = automatableParameters();
    std::map<std::string, int> within;
    auto countWithin = [&](const std::string& what) { within[what] += handler.restartsWithinLockedCalls.exchange(0); };

    // Factory programs, as the host's preset menu chooses them.
    const auto programParam = programParameter();
    const auto programId = programParam.id;
    const auto lastProgram = programParam.last;
    ASSERT_GE(lastProgram, 2);
    // Every factory program in turn, the one a fresh instance has last: each is heard once its
    // call has returned, exactly once.
    for (const int32 program : factoryProgramsFreshLast(programParam))
    {
        SCOPED_TRACE(testing::Message() << "program " << program);
        const auto before = valuesOf(ids);
        const auto notices = handler.restartCalls().size();
        const auto heard = handler.noticesWith(Vst::kParamValuesChanged);
        EXPECT_EQ(lock([&] { return controller->setParamNormalized(programId, (double) program / lastProgram); }),
                  kResultOk);
        countWithin("program");
        EXPECT_TRUE(waitForNotice(notices, Vst::kParamValuesChanged)) << "the host never heard of the program";
        idle(40);
        EXPECT_EQ(handler.noticesWith(Vst::kParamValuesChanged), heard + 1) << "not heard exactly once";
        EXPECT_GT(differing(valuesOf(ids), before), 0) << "the program's values did not reach the controller";
        EXPECT_NEAR(controller->getParamNormalized(programId), (double) program / lastProgram, 1.0e-6);
    }

    // Values the host writes, Quality among them: its latency settles blocks later.
    int32 steps = 0;
    const auto quality = findParameter("Quality", &steps);
    for (const double target : { 1.0, 0.0 })
    {
        const auto latency = processor->getLatencySamples();
        const auto notices = handler.restartCalls().size();
        vst3host::ParameterChanges changes;
        int32 index = 0;
        lock([&] {
            controller->setParamNormalized(quality, target);
            for (size_t i = 0; i < ids.size(); i += 7)
                controller->setParamNormalized(ids[i], 0.25);
            return kResultOk;
        });
        changes.addParameterData(quality, index)->addPoint(0, target, index);
        countWithin("parameter writes");
        processBlock(&changes);
        // The new chain is built on the plug-in's thread, which a busy machine starts late.
        const auto until = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (processor->getLatencySamples() == latency && juce::Time::getMillisecondCounterHiRes() < until)
        {
            processBlock();
            idle(2);
        }
        EXPECT_NE(processor->getLatencySamples(), latency) << "the switch never settled";
        EXPECT_TRUE(waitForNotice(notices, Vst::kLatencyChanged)) << "the host never heard of the latency";
        countWithin("latency");
    }

    // A restored project: the component's state, then the controller's.
    juce::Random random(61);
    for (auto id : ids)
        lock([&] { return controller->setParamNormalized(id, random.nextDouble()); });
    vst3host::MemoryStream saved, savedController;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    controller->getState(&savedController);
    const auto expected = valuesOf(ids);
    for (auto id : ids)
        lock([&] { return controller->setParamNormalized(id, random.nextDouble()); });
    countWithin("parameter writes");
    const auto notices = handler.restartCalls().size();
    const auto edits = handler.editCalls().size();
    saved.rewind();
    EXPECT_EQ(lock([&] { return component->setState(&saved); }), kResultOk);
    saved.rewind();
    EXPECT_EQ(lock([&] { return controller->setComponentState(&saved); }), kResultOk)
        << "the host would wait for a notice to read the restored values";
    savedController.rewind();
    lock([&] { return controller->setState(&savedController); });
    countWithin("restore");
    idle(100);
    countWithin("restore");
    EXPECT_EQ(differing(valuesOf(ids), expected), 0);
    const auto calls = handler.restartCalls();
    EXPECT_EQ(std::count_if(calls.begin() + (long) notices, calls.end(),
                            [](const auto& c) { return (c.flags & Vst::kParamValuesChanged) != 0; }),
              0)
        << "a restore needs no notice: the host reads the values once setComponentState succeeded";
    EXPECT_EQ(handler.editCalls().size(), edits) << "a restore is not an edit";

    std::string counts;
    for (const auto& [what, count] : within)
        counts += " " + what + " " + std::to_string(count) + ";";
    std::cout << "[vst3 host] restart requests within the host's locked calls" << (GetParam() ? " (editor)" : "") << ":"
              << counts << std::endl;
    report(GetParam() ? "locked calls, editor" : "locked calls");
    for (const auto& [what, count] : within)
        EXPECT_EQ(count, 0) << what;
}

// A host whose generic controls poll every value from a thread of their own while the user picks
// programs from its preset menu and reopens projects: each program change and each restore
// reaches the host as exactly one "values changed" notice, none lost (the host's controls and
// its saved project would keep the previous values) and none twice.
TEST_P(Vst3HostLocking, EveryProgramAndRestoreIsHeardOnceWhileAViewPolls)
{
    using namespace Steinberg;
    if (GetParam() && ! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    auto& lock = handler.hostLock;
    const auto ids = automatableParameters();

    const auto programParam = programParameter();
    const auto programId = programParam.id;
    const auto lastProgram = programParam.last;
    ASSERT_GE(lastProgram, 2);
    const auto programs = factoryProgramsFreshLast(programParam);
    ASSERT_GE(programs.size(), 3u);

    vst3host::MemoryStream projects[2];
    saveProjects(projects, ids, 7);
    ASSERT_FALSE(HasFatalFailure());

    std::atomic<bool> polling{ true };
    std::atomic<long> sweeps{ 0 };
    std::thread view([&] {
        while (polling)
        {
            for (auto id : ids)
                controller->getParamNormalized(id);
            ++sweeps;
            std::this_thread::yield();
        }
    });

    // Waits (the host's loop running with an editor) for the change's notice, ten seconds at most
    // (a busy machine's threads start late), then a while longer for a second one; a second one
    // later still lands in the next change's count. A host that read the values itself after its
    // call (see below) waits only briefly for a notice it should not get.
    auto heardAfter = [&](int before, int waitMs = 10000) {
        const auto until = juce::Time::getMillisecondCounterHiRes() + waitMs;
        while (handler.noticesWith(Vst::kParamValuesChanged) == before
               && juce::Time::getMillisecondCounterHiRes() < until)
            idle(1);
        idle(40);
        return handler.noticesWith(Vst::kParamValuesChanged) - before;
    };

    std::map<std::string, std::map<int, int>> heard; // what changed -> notices heard -> times
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        for (const int32 program : programs)
        {
            const auto before = handler.noticesWith(Vst::kParamValuesChanged);
            EXPECT_EQ(lock([&] { return controller->setParamNormalized(programId, (double) program / lastProgram); }),
                      kResultOk);
            ++heard["program"][heardAfter(before)];
        }
        for (auto& project : projects)
        {
            const auto before = handler.noticesWith(Vst::kParamValuesChanged);
            project.rewind();
            EXPECT_EQ(lock([&] { return component->setState(&project); }), kResultOk);
            project.rewind();
            // Ardour 7.3 reads every value itself after a restore whose setComponentState
            // succeeded, and hears of it so without a notice.
            const auto readItself = lock([&] { return controller->setComponentState(&project); }) == kResultOk;
            ++heard["restore"][heardAfter(before, readItself ? 100 : 10000) + (readItself ? 1 : 0)];
        }
    }
    polling = false;
    view.join();

    std::cout << "[vst3 host] values notices heard per change while a view polled (" << sweeps.load() << " sweeps)"
              << (GetParam() ? ", editor" : "") << ":";
    for (const auto& [what, counts] : heard)
        for (const auto& [notices, times] : counts)
            std::cout << " " << what << " " << notices << "x" << times;
    std::cout << std::endl;
    EXPECT_EQ(heard["program"][1], kRounds * (int) programs.size()) << "programs heard not exactly once";
    EXPECT_EQ(heard["restore"][1], kRounds * 2) << "restores heard not exactly once";
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0);
    EXPECT_EQ(handler.restartsThatGaveUp.load(), 0);
}

// A host whose audio thread runs blocks under the lock it holds around a program change and takes
// in restartComponent (trying it, never waiting), and which takes a block's output changes into
// its copy of the values without telling its controls (Ardour 7.3). Whether a block or the
// "values changed" notice gets the lock first after the host's call, the controls show every
// value the plug-in has, with one notice per program change or restore.
TEST_P(Vst3HostLocking, ControlsFollowEveryProgramAndRestoreWhileBlocksRun)
{
    using namespace Steinberg;
    if (GetParam() && ! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    auto& lock = handler.hostLock;
    const auto ids = automatableParameters();

    const auto programParam = programParameter();
    const auto programId = programParam.id;
    const auto lastProgram = programParam.last;
    ASSERT_GE(lastProgram, 2);
    const auto programs = factoryProgramsFreshLast(programParam);
    ASSERT_GE(programs.size(), 3u);

    vst3host::MemoryStream projects[2];
    saveProjects(projects, ids, 11);
    ASSERT_FALSE(HasFatalFailure());

    vst3host::HostValueCopies copies(*controller, ids);
    vst3host::ParameterChanges nextBlockInputs; // under the host's lock
    handler.onEdit = [&](Vst::ParamID id, Vst::ParamValue value) { copies.edited(id, value); };
    handler.onRestart = [&](int32 flags) {
        if ((flags & Vst::kParamValuesChanged) != 0)
            copies.valuesChanged(nextBlockInputs);
    };

    std::atomic<bool> running{ true }, blockFirst{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio([&] {
        while (running)
        {
            lock.tryWith([&] {
                vst3host::ParameterChanges outputs;
                processBlock(&nextBlockInputs, &outputs);
                nextBlockInputs.queues.clear();
                copies.blockOutput(outputs);
                ++blocks;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The audio thread takes the lock before the notice does.
    handler.beforeTakingLock = [&](int32 flags) {
        if (! blockFirst || (flags & Vst::kParamValuesChanged) == 0)
            return;
        const auto seen = blocks.load();
        const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        while (blocks.load() == seen && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::yield();
    };

    struct Outcome
    {
        int notices;
        int stale; // controls not showing the plug-in's value
        bool changed;
    };
    // Waits for the change's notice (ten seconds at most: a busy machine's threads start late),
    // then a while longer for a second one; a host that read the values itself waits only briefly
    // for a notice it should not get.
    auto settle = [&](int before, const std::map<Vst::ParamID, double>& shownBefore, bool readItself = false) {
        const auto until = juce::Time::getMillisecondCounterHiRes() + (readItself ? 100.0 : 10000.0);
        while (handler.noticesWith(Vst::kParamValuesChanged) == before
               && juce::Time::getMillisecondCounterHiRes() < until)
            idle(1);
        idle(40);
        Outcome outcome{ handler.noticesWith(Vst::kParamValuesChanged) - before + (readItself ? 1 : 0), 0, false };
        const auto shown = copies.controls();
        for (auto id : ids)
        {
            outcome.stale += std::abs(shown.at(id) - controller->getParamNormalized(id)) > 1.0e-6 ? 1 : 0;
            outcome.changed =
                outcome.changed || std::abs(controller->getParamNormalized(id) - shownBefore.at(id)) > 1.0e-6;
        }
        return outcome;
    };

    std::map<std::string, std::vector<Outcome>> outcomes; // "program"/"restore", then who took the lock first
    for (const bool first : { true, false })
    {
        blockFirst = first;
        const std::string order = first ? ", block first" : ", as they came";
        for (const int32 program : programs)
        {
            const auto before = handler.noticesWith(Vst::kParamValuesChanged);
            const auto shown = copies.controls();
            EXPECT_EQ(lock([&] { return controller->setParamNormalized(programId, (double) program / lastProgram); }),
                      kResultOk);
            outcomes["program" + order].push_back(settle(before, shown));
        }
        for (auto& project : projects)
        {
            const auto before = handler.noticesWith(Vst::kParamValuesChanged);
            const auto shown = copies.controls();
            project.rewind();
            EXPECT_EQ(lock([&] { return component->setState(&project); }), kResultOk);
            project.rewind();
            // Ardour 7.3's restore reads every value itself, within its call, when the
            // controller's setComponentState succeeded.
            const auto readItself = lock([&] {
                const auto synced = controller->setComponentState(&project) == kResultOk;
                if (synced)
                    copies.valuesChanged(nextBlockInputs);
                return synced;
            });
            outcomes["restore" + order].push_back(settle(before, shown, readItself));
        }
    }
    running = false;
    audio.join();
    handler.beforeTakingLock = nullptr;

    std::cout << "[vst3 host] while blocks ran" << (GetParam() ? ", editor" : "") << " (" << blocks.load()
              << " blocks):";
    for (const auto& [what, list] : outcomes)
    {
        int once = 0, stale = 0, changed = 0;
        for (const auto& o : list)
        {
            once += o.notices == 1 ? 1 : 0;
            stale += o.stale > 0 ? 1 : 0;
            changed += o.changed ? 1 : 0;
        }
        std::cout << " " << what << ": heard once " << once << "/" << list.size() << ", controls stale " << stale
                  << ";";
        EXPECT_EQ(once, (int) list.size()) << what << ": not heard exactly once";
        EXPECT_EQ(stale, 0) << what << ": the host's controls kept values the plug-in no longer has";
        EXPECT_GE(changed, (int) list.size() - 1) << what << ": the changes changed nothing";
    }
    std::cout << std::endl;
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0);
    EXPECT_EQ(handler.restartsThatGaveUp.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3HostLocking, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Editor" : "NoEditor"; });

// A host that holds its own lock, the one its restartComponent takes, around a program change and
// tears the plug-in down as soon as it has let the lock go (every call, in Ardour's order, the
// final releases too): the program's notice, on its way, takes that lock inside the host's
// restartComponent as the teardown begins. Letting go waits at most for that call's own work, and
// the notice is heard once.
TEST_F(Vst3Host, TeardownRightAfterAProgramUnderTheHostsLockWaitsOnlyForTheHostsOwnWork)
{
    using namespace Steinberg;
    const auto before = handler.noticesWith(Vst::kParamValuesChanged);
    std::atomic<int> waiting{ 0 };
    const auto took = tearDownUnderHostLock(handler, waiting, 5000.0);

    std::cout << "[vst3 host] teardown under the host's lock with a notice waiting in the host (" << waiting.load()
              << "):";
    for (const auto& [call, ms] : took)
        std::cout << " " << call << " " << juce::String(ms, 2) << " ms;";
    std::cout << " notices that gave up " << handler.restartsThatGaveUp.load() << std::endl;
    EXPECT_EQ(waiting.load(), 1) << "no notice was waiting in the host, so nothing was shown";
    ASSERT_EQ(took.size(), 10u);
    // The teardown's own work (threads joined, chains freed) takes tens of milliseconds, a few
    // hundred on a busy machine; host and plug-in waiting for each other, until the notice gives
    // up (four seconds).
    for (const auto& [call, ms] : took)
        EXPECT_LT(ms, 2000.0) << call << " waited for the host";
    EXPECT_EQ(handler.restartsThatGaveUp.load(), 0) << "host and plug-in waited for each other";
    EXPECT_EQ(handler.noticesWith(Vst::kParamValuesChanged), before + 1);
}

// The same teardown by a host whose handler counts no references (its addRef answers 1 whatever
// happened): the notice comes out of the handler before letting go returns.
TEST_F(Vst3Host, TeardownRightAfterAProgramByAHostThatCountsNoReferencesNeverFreezes)
{
    using namespace Steinberg;
    vst3host::CountingNoneHandler countingNone;
    controller->setComponentHandler(&countingNone);
    std::atomic<int> waiting{ 0 };
    // The host keeps its handler until the notice has come out of it.
    const auto took = tearDownUnderHostLock(countingNone, waiting, 10000.0);

    std::cout << "[vst3 host] teardown under the lock of a host that counts no references, a notice waiting "
                 "in it ("
              << waiting.load() << "):";
    for (const auto& [call, ms] : took)
        std::cout << " " << call << " " << juce::String(ms, 2) << " ms;";
    std::cout << " notices that gave up " << countingNone.restartsThatGaveUp.load() << std::endl;
    EXPECT_EQ(waiting.load(), 1) << "no notice was waiting in the host, so nothing was shown";
    ASSERT_EQ(took.size(), 10u);
    // Host and plug-in waiting for each other wait until the notice gives up (four seconds).
    for (const auto& [call, ms] : took)
        EXPECT_LT(ms, 2000.0) << call << " waited for the host";
    EXPECT_EQ(countingNone.restartsThatGaveUp.load(), 0) << "host and plug-in waited for each other";
    EXPECT_EQ(countingNone.noticesWith(Vst::kParamValuesChanged), 1);
}

// A host that tears the plug-in down in Ardour's order while the notice of a program it chose
// (told after its call, as Ardour is told), or the latency notice of a Quality switch, is inside
// its restartComponent, and frees its handler
// right after the teardown. The handler's restartComponent works a while, then reads values back
// from the controller, as a host updating its copy on "values changed" does. Letting go waits for
// that call, so the host's code never runs in a freed handler nor meets a released controller; a
// host that counts references frees the handler with its last one, one that counts none (Ardour)
// right after the teardown, and nothing of the plug-in's touches it after its call.
class Vst3HostLettingGo : public Vst3Host, public testing::WithParamInterface<std::tuple<bool, bool>>
{
protected:
    struct HeldNotice
    {
        std::atomic<int> counted{ 0 }, inCall{ 0 }, freedDuringACall{ 0 }, returned{ 0 }, releasedAfterCall{ 0 };
        std::atomic<int> readsAfterLettingGo{ 0 };
        std::atomic<bool> tearingDown{ false }, letGo{ false }, freed{ false };
        const std::thread::id hostThread = std::this_thread::get_id();
    };

    class HoldingHandler final : public vst3host::HostObject<Steinberg::Vst::IComponentHandler>
    {
    public:
        HoldingHandler(HeldNotice& w, bool countsIn, Steinberg::Vst::IEditController* c)
            : watch(w), counts(countsIn), controller(c)
        {
        }
        ~HoldingHandler()
        {
            watch.freedDuringACall += watch.inCall.load();
            watch.freed = true;
        }

        Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
        {
            const auto result = HostObject::queryInterface(iid, obj);
            if (result == Steinberg::kResultOk)
                addRef();
            return result;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return counts ? ++references : 1; }
        Steinberg::uint32 PLUGIN_API release() override
        {
            if (! counts)
            {
                // The host's own calls (letting go, terminate) release the handler on its thread.
                if (std::this_thread::get_id() != watch.hostThread)
                    watch.releasedAfterCall += watch.returned.load();
                return 1;
            }
            const auto left = --references;
            if (left == 0)
                delete this;
            return left;
        }
        Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
        {
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
        {
            ++watch.inCall;
            ++watch.counted;
            // Until the teardown has begun; ten seconds at most.
            const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
            while (! watch.tearingDown && juce::Time::getMillisecondCounterHiRes() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The host's own work, then its copy of eight values read back.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (Steinberg::int32 i = 0; i < 8; ++i)
            {
                if (watch.letGo)
                    ++watch.readsAfterLettingGo;
                Steinberg::Vst::ParameterInfo info{};
                if (controller->getParameterInfo(i, info) == Steinberg::kResultOk)
                    lastValue = controller->getParamNormalized(info.id);
            }
            lastFlags = flags;
            --watch.inCall;
            ++watch.returned;
            return Steinberg::kResultOk;
        }

    private:
        HeldNotice& watch;
        const bool counts;
        Steinberg::Vst::IEditController* const controller;
        std::atomic<Steinberg::uint32> references{ 1 };
        Steinberg::int32 lastFlags = 0;
        Steinberg::Vst::ParamValue lastValue = 0.0;
    };
};

TEST_P(Vst3HostLettingGo, AHandlerFreedRightAfterTheTeardownNeverHasANoticeRunInIt)
{
    using namespace Steinberg;
    const auto [countsReferences, afterAQualitySwitch] = GetParam();
    HeldNotice watch;
    auto* holding = new HoldingHandler(watch, countsReferences, controller);
    controller->setComponentHandler(holding);
    // A program the user picks, or a Quality switch, whose notice comes once the new chain plays.
    std::atomic<bool> playing{ afterAQualitySwitch };
    std::thread audio;
    if (afterAQualitySwitch)
    {
        hostSwitchesQualityToItsLastChoice();
        audio = std::thread([&] {
            while (playing.load())
            {
                processBlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    else
    {
        const auto program = programParameter();
        const auto programs = factoryProgramsFreshLast(program);
        ASSERT_GE(programs.size(), 2u);
        controller->setParamNormalized(program.id, program.valueOf(programs[0]));
    }
    const auto until = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (watch.counted == 0 && juce::Time::getMillisecondCounterHiRes() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    playing = false;
    if (audio.joinable())
        audio.join();
    ASSERT_EQ(watch.counted, 1) << "no notice came to the host";

    afterTeardownCall = [&](const std::string& call) {
        if (call == "setComponentHandler(nullptr)")
            watch.letGo = true;
    };
    watch.tearingDown = true;
    const auto took = tearDownAsArdourDoes();
    afterTeardownCall = nullptr;
    const int inCallAfterTeardown = watch.inCall.load();
    // The host frees its handler right after the teardown.
    if (countsReferences)
        holding->release();
    else
        delete holding;

    std::cout << "[vst3 host] handler freed right after the teardown (" << (countsReferences ? "" : "not ")
              << "counting references, after " << (afterAQualitySwitch ? "a Quality switch" : "a program") << "):";
    for (const auto& [call, ms] : took)
        std::cout << " " << call << " " << juce::String(ms, 2) << " ms;";
    std::cout << std::endl;
    EXPECT_EQ(inCallAfterTeardown, 0) << "the teardown returned with the notice still in the host";
    EXPECT_EQ(watch.freedDuringACall, 0) << "the handler was freed with the plug-in's notice running in it";
    EXPECT_EQ(watch.readsAfterLettingGo, 0) << "the host's code ran on a notice after it let go";
    EXPECT_EQ(watch.returned, 1);
    EXPECT_EQ(watch.releasedAfterCall, 0) << "the notice touched the handler after its call";
    if (countsReferences)
    {
        EXPECT_TRUE(watch.freed) << "the plug-in kept a reference on the handler";
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3HostLettingGo, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "CountingReferences" : "CountingNone")
                                    + (std::get<1>(info.param) ? "AfterAQualitySwitch" : "AfterAProgram");
                         });

// A host built as the framework's own VST3 hosting is: a restart request on its own thread is
// taken at once (it reads every value); one from another thread is kept and taken later on its
// own thread. Such a host restores a project and deletes the instance at once, going on with its
// own work meanwhile; a request it kept then runs on the deleted instance (in the framework's
// hosting a crash), so none may come. Restores and program changes are counted by the thread
// their notices came on. It counts references and goes with the last one, as a host's handler
// that the host frees must.
class DeferringHandler : public vst3host::CountedHostObject<Steinberg::Vst::IComponentHandler>
{
public:
    explicit DeferringHandler(Steinberg::Vst::IEditController& c) : CountedHostObject(true), controller(&c) {}

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (std::this_thread::get_id() == hostThread)
        {
            ++onHostThread;
            take(flags);
        }
        else
        {
            ++offHostThread;
            kept.push_back(flags);
        }
        return Steinberg::kResultOk;
    }

    // The host's loop takes what it kept.
    void runKept()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto flags : kept)
            take(flags);
        kept.clear();
    }

    void instanceDeleted()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        controller = nullptr;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> onHostThread{ 0 }, offHostThread{ 0 }, ranOnDeletedInstance{ 0 };

private:
    void take(Steinberg::int32 flags)
    {
        if ((flags & Steinberg::Vst::kParamValuesChanged) == 0)
            return;
        if (controller == nullptr)
            ++ranOnDeletedInstance;
        else
            for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Steinberg::Vst::ParameterInfo info{};
                if (controller->getParameterInfo(i, info) == Steinberg::kResultOk)
                    controller->getParamNormalized(info.id);
            }
    }

    std::mutex mutex;
    Steinberg::Vst::IEditController* controller;
    std::vector<Steinberg::int32> kept;
};

// The framework's hosting names itself after its application, never as Ardour.
class Vst3DeferringHost : public Vst3Host
{
protected:
    Vst3DeferringHost() { host.name = "Validator"; }
};

TEST_F(Vst3DeferringHost, DeletingTheInstanceAtOnceAfterARestoreLeavesNoRequestToRun)
{
    using namespace Steinberg;
    const auto ids = valueParameters();
    juce::Random random(23);
    for (auto id : ids)
        controller->setParamNormalized(id, random.nextDouble());
    vst3host::MemoryStream saved;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    for (auto id : ids)
        controller->setParamNormalized(id, random.nextDouble());

    const auto deferring = Steinberg::owned(new DeferringHandler(*controller));
    controller->setComponentHandler(deferring);
    // The restore first flushes a program value the host had pending, then sets the state.
    const auto program = programParameter();
    controller->setParamNormalized(program.id, program.valueOf(1));
    const int programOn = deferring->onHostThread, programOff = deferring->offHostThread;
    saved.rewind();
    ASSERT_EQ(component->setState(&saved), kResultOk);
    saved.rewind();
    const auto synced = controller->setComponentState(&saved);
    // The host reads the values itself, as the framework's hosting does after every restore.
    for (auto id : ids)
        controller->getParamNormalized(id);
    // The host's other work, long enough for anything the plug-in sends from its own threads.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 300.0;
    while (deferring->offHostThread == 0 && juce::Time::getMillisecondCounterHiRes() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    tearDownAsArdourDoes();
    deferring->instanceDeleted();
    deferring->runKept();

    std::cout << "[vst3 host] deferring host: program notices within its call " << programOn << ", off its thread "
              << deferring->offHostThread << "; restore notices on its thread " << deferring->onHostThread - programOn
              << "; kept requests run on the deleted instance " << deferring->ranOnDeletedInstance
              << "; setComponentState " << synced << std::endl;
    EXPECT_EQ(deferring->ranOnDeletedInstance, 0) << "the framework's hosting crashes here";
    EXPECT_EQ(programOn, 1) << "the program was not heard within the host's call";
    EXPECT_EQ(programOff, 0);
    EXPECT_EQ(deferring->onHostThread + deferring->offHostThread, programOn)
        << "a restore needs no notice: the host reads the values after its call";
    EXPECT_EQ(synced, kResultOk) << "a host that reads the values only after a restore that succeeded";
}

// A call of the host's that the plug-in keeps open while the test acts: a restore whose state
// stream runs `whileOpen` at its first read (and then holds nothing, so the restore fails). What
// the host does there happens within that call, on the thread that made it.
class StreamOpenDuring : public vst3host::HostObject<Steinberg::IBStream>
{
public:
    explicit StreamOpenDuring(std::function<void()> f) : whileOpen(std::move(f)) {}

    Steinberg::tresult PLUGIN_API read(void*, Steinberg::int32, Steinberg::int32* numBytesRead) override
    {
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64* result) override
    {
        if (result != nullptr)
            *result = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        *pos = 0;
        return Steinberg::kResultOk;
    }

private:
    std::function<void()> whileOpen;
};

// Such a host choosing programs while a view of its polls every value from another thread: each
// program is heard once, within the host's call and on its thread, never on the polling thread,
// whose calls end while the program's notice waits for the host's call to return. Half the picks
// are made inside a longer call of the host's (a restore reading its state), where the test lets
// the view finish whole calls while the notice waits: the plain picks leave that to chance.
TEST_F(Vst3DeferringHost, ProgramsChosenWhileAViewPollsAreHeardWithinTheCallOnTheHostsThread)
{
    using namespace Steinberg;
    const auto ids = automatableParameters();
    const auto program = programParameter();
    const auto programs = factoryProgramsFreshLast(program);
    ASSERT_GE(programs.size(), 3u);
    const auto deferring = Steinberg::owned(new DeferringHandler(*controller));
    controller->setComponentHandler(deferring);

    std::atomic<bool> polling{ true };
    std::atomic<long> polls{ 0 };
    std::thread view([&] {
        while (polling)
            for (auto id : ids)
            {
                controller->getParamNormalized(id);
                ++polls;
            }
    });
    int heardWithin = 0, pollsWhileWaiting = 0, heardBeforeTheCallReturned = 0;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < programs.size(); ++i)
        {
            const int before = deferring->onHostThread;
            controller->setParamNormalized(program.id, program.valueOf(programs[i]));
            heardWithin += deferring->onHostThread - before == 1 ? 1 : 0;

            // One the pick before and the pick after differ from: the same program again would
            // change nothing.
            const int32 next = programs[(i + 2) % programs.size()];
            StreamOpenDuring restore([&] {
                const int told = deferring->onHostThread + deferring->offHostThread;
                controller->setParamNormalized(program.id, program.valueOf(next));
                // Two polls ended: the second began after the program's request was held.
                const auto polled = polls.load();
                while (polls.load() < polled + 2)
                    std::this_thread::yield();
                ++pollsWhileWaiting;
                heardBeforeTheCallReturned += deferring->onHostThread + deferring->offHostThread - told;
            });
            const int beforeRestore = deferring->onHostThread;
            component->setState(&restore);
            heardWithin += deferring->onHostThread - beforeRestore == 1 ? 1 : 0;
        }
    polling = false;
    view.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const int picks = 2 * kRounds * (int) programs.size();
    std::cout << "[vst3 host] deferring host, a view polling: programs heard within the call " << heardWithin << " of "
              << picks << " (" << pollsWhileWaiting << " while the view polled with the notice waiting), notices off "
              << "the host's thread " << deferring->offHostThread << ", before the call returned "
              << heardBeforeTheCallReturned << std::endl;
    EXPECT_EQ(pollsWhileWaiting, kRounds * (int) programs.size());
    EXPECT_EQ(heardWithin, picks);
    EXPECT_EQ(heardBeforeTheCallReturned, 0) << "told before the host's call returned";
    EXPECT_EQ(deferring->offHostThread, 0) << "a notice the host keeps and runs later";
    controller->setComponentHandler(&handler);
}

// Calls of the host's on two threads at once, each changing the program: each request reaches
// the host as the call that made it returns, on that call's thread. The first call (a restore
// on the host's thread) is kept open while a thread of the host's other work picks a program and
// returns; the first call's request must not leave with the second's.
TEST_F(Vst3DeferringHost, RequestsOfCallsOnTwoThreadsAtOnceAreEachToldOnTheirOwnThread)
{
    using namespace Steinberg;
    const auto program = programParameter();
    const auto programs = factoryProgramsFreshLast(program);
    ASSERT_GE(programs.size(), 3u);
    const auto hostThread = std::this_thread::get_id();
    std::atomic<std::thread::id> otherThread{};
    std::map<std::string, int> told;
    std::mutex toldMutex;
    std::atomic<bool> otherCallReturned{ false }, firstCallReturned{ false };
    handler.onRestart = [&](int32 flags) {
        if ((flags & Vst::kParamValuesChanged) == 0)
            return;
        const auto thread = std::this_thread::get_id();
        const std::lock_guard<std::mutex> lock(toldMutex);
        if (thread == hostThread)
            ++told[firstCallReturned ? "host's thread, late" : "host's thread, its call returning"];
        else if (thread == otherThread)
            ++told[otherCallReturned ? "other thread, late" : "other thread, its call returning"];
        else
            ++told["another thread"];
    };

    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round)
    {
        otherCallReturned = firstCallReturned = false;
        // Each a program other than the one playing, which would change nothing.
        const int32 first = programs[(size_t) (2 * round) % programs.size()];
        const int32 second = programs[(size_t) (2 * round + 1) % programs.size()];
        StreamOpenDuring restore([&] {
            controller->setParamNormalized(program.id, program.valueOf(first));
            std::thread other([&] {
                otherThread = std::this_thread::get_id();
                controller->setParamNormalized(program.id, program.valueOf(second));
                otherCallReturned = true;
            });
            other.join();
        });
        component->setState(&restore);
        firstCallReturned = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    handler.onRestart = nullptr;

    std::cout << "[vst3 host] calls on two threads at once, " << kRounds << " rounds:";
    for (const auto& [where, count] : told)
        std::cout << " " << where << " " << count << ";";
    std::cout << std::endl;
    EXPECT_EQ(told["host's thread, its call returning"], kRounds) << "the first call's program was not heard on it";
    EXPECT_EQ(told["other thread, its call returning"], kRounds);
    EXPECT_EQ(told["host's thread, late"] + told["other thread, late"] + told["another thread"], 0);
}

// Which delivery a host gets is told by its name: only the names Ardour's builds give themselves
// ("Ardour", the "Mixbus" builds of its code, with a version at most) hear of a program after the
// host's call, from the notice thread; any other host, whatever its name contains, hears within
// its call, on its thread (told later, a host of the framework's kind runs it on an instance it
// may have deleted).
struct HostNameCase
{
    const char* name;
    bool ardoursDelivery;
};

class Vst3HostNamed : public Vst3Host, public testing::WithParamInterface<HostNameCase>
{
protected:
    Vst3HostNamed() { host.name = GetParam().name; }
};

TEST_P(Vst3HostNamed, OnlyArdoursOwnNamesHearOfAProgramAfterTheCall)
{
    using namespace Steinberg;
    const auto program = programParameter();
    const auto programs = factoryProgramsFreshLast(program);
    ASSERT_GE(programs.size(), 2u);
    const auto deferring = Steinberg::owned(new DeferringHandler(*controller));
    controller->setComponentHandler(deferring);
    controller->setParamNormalized(program.id, program.valueOf(programs[0]));
    const int within = deferring->onHostThread;
    // The notice after the call comes from the plug-in's notice thread, which a busy machine may
    // start seconds late: waited for, ten seconds at most (a notice told within the call is
    // counted at once).
    const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (deferring->onHostThread + deferring->offHostThread == 0 && juce::Time::getMillisecondCounterHiRes() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (GetParam().ardoursDelivery)
    {
        EXPECT_EQ(within, 0) << "Ardour hangs on a notice within its locked call";
        EXPECT_EQ(deferring->offHostThread.load(), 1) << "never heard after the call";
    }
    else
    {
        EXPECT_EQ(within, 1) << "not heard within the host's call";
        EXPECT_EQ(deferring->offHostThread.load(), 0) << "a notice the host keeps and runs later";
    }
    controller->setComponentHandler(&handler);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Vst3HostNamed,
    testing::Values(HostNameCase{ "Ardour", true }, HostNameCase{ "ardour", true }, HostNameCase{ "Ardour8", true },
                    HostNameCase{ "Mixbus", true }, HostNameCase{ "Mixbus32C", true },
                    HostNameCase{ "MixbusVBM-10", true }, HostNameCase{ "Ardour-like-host", false },
                    HostNameCase{ "ardourish", false }, HostNameCase{ "My Ardour Tool", false },
                    HostNameCase{ "Mixbus-like-host", false }, HostNameCase{ "Ardour Mixbus Bridge", false },
                    HostNameCase{ "Validator", false }, HostNameCase{ "", false }),
    [](const testing::TestParamInfo<HostNameCase>& info) {
        auto name = juce::String(info.param.name)
                        .retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        return (name.isEmpty() ? juce::String("Unnamed") : name).toStdString() + "_" + std::to_string(info.index);
    });

// The framework's own VST3 hosting restoring a project and deleting the instance at once, as a
// validator's state checks do: a value written to the program parameter from the validator's
// thread waits in the host until its restore, on the message thread, flushes it before the state
// goes in, so the plug-in changes program within that call. A restart request the plug-in sends
// from another thread is kept by the host and run later on its message thread; deleted from the
// validator's thread meanwhile, the instance's controller is gone when it runs (the framework's
// hosting crashes there). In every other round the host's loop runs a while after the restore
// instead, and any notice the host runs after its call has returned is one it kept: none may
// come. ORV_VST3_RESTORE_DELETE_ROUNDS asks for another number of rounds.
class HostNoticeCounter : public juce::AudioProcessorListener
{
public:
    // The host runs a restart request by re-reading every value and telling its listeners that
    // program and parameter info changed: that pair is the restart's mark.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged && details.parameterInfoChanged)
            ++(withinHostCall ? within : afterwards);
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

    bool withinHostCall = false; // the message thread's only
    int within = 0, afterwards = 0;
};

TEST(Vst3FrameworkHost, RestoringAndDeletingAtOnceLeavesNothingToRunOnTheDeletedInstance)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(
        found, juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName());
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    juce::MemoryBlock state;
    {
        auto source = vst3.createInstanceFromDescription(*found[0], kRate, kBlock, error);
        ASSERT_NE(source, nullptr) << error;
        // Values only: a restored quality, Mixed Phase or fixed latency may change the latency,
        // which the restore tells the host itself.
        const juce::StringArray kept{ "Program", "Quality", "Mixed Phase", "Fixed Latency Mode" };
        juce::Random random(5);
        for (auto* param : source->getParameters())
            if (! kept.contains(param->getName(100)))
                param->setValueNotifyingHost(random.nextFloat());
        pumpMessages();
        source->getStateInformation(state);
    }
    auto runLoopUntil = [](const std::function<bool()>& done, double ms) {
        const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! done() && juce::Time::getMillisecondCounterHiRes() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    };

    const auto* requested = std::getenv("ORV_VST3_RESTORE_DELETE_ROUNDS");
    const int rounds = requested != nullptr ? std::max(1, std::atoi(requested)) : 24;
    std::map<std::string, int> late, heardWithin, pendingRounds;
    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<juce::AudioPluginInstance> instance =
            vst3.createInstanceFromDescription(*found[0], kRate, kBlock, error);
        ASSERT_NE(instance, nullptr) << error;
        instance->prepareToPlay(kRate, kBlock);
        HostNoticeCounter notices;
        instance->addListener(&notices);

        // Half the rounds a factory program is pending when the restore comes. Written from a
        // thread of the validator's while the message loop is not running, it waits in the host.
        const bool programPending = round % 2 == 0;
        const std::string kind = programPending ? "a program value pending" : "nothing pending";
        if (programPending)
        {
            auto& params = instance->getParameters();
            const auto program =
                std::find_if(params.begin(), params.end(), [](auto* p) { return p->getName(100) == "Program"; });
            ASSERT_NE(program, params.end());
            const int count = instance->getNumPrograms();
            ASSERT_GT(count, 4);
            std::thread([&] { (*program)->setValue((float) (1 + round % 3) / (float) (count - 1)); }).join();
            ++pendingRounds[kind];
        }
        notices.withinHostCall = true;
        instance->setStateInformation(state.getData(), (int) state.getSize());
        notices.withinHostCall = false;
        heardWithin[kind] += notices.within > 0 ? 1 : 0;

        if (round % 4 < 2)
        {
            // Whatever the host kept for later runs on its loop meanwhile.
            runLoopUntil([&] { return notices.afterwards > 0; }, 250.0);
            late[kind] += notices.afterwards;
            instance->removeListener(&notices);
        }
        std::atomic<bool> done{ false };
        std::thread validator([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 3)));
            instance->releaseResources();
            instance.reset();
            done = true;
        });
        runLoopUntil([&] { return done.load(); }, 1.0e9);
        validator.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    std::cout << "[vst3 framework host] " << rounds << " restores each followed by deleting the instance;";
    for (const auto& [kind, count] : late)
        std::cout << " " << kind << ": notices run after the host's call " << count << ";";
    std::cout << " program heard within the restore in " << heardWithin["a program value pending"] << " of "
              << pendingRounds["a program value pending"] << " rounds" << std::endl;
    for (const auto& [kind, count] : late)
        EXPECT_EQ(count, 0) << kind << ": the host ran a request it had kept, after its call";
    EXPECT_EQ(heardWithin["a program value pending"], pendingRounds["a program value pending"])
        << "the host never heard of the program the restore's flush chose";
    EXPECT_EQ(heardWithin["nothing pending"], 0) << "a restore needs no notice: the host reads the values itself";
}

// A restored project is not an edit: a host writing automation would record every value, and
// an edit the plug-in sends late can arrive after the next restore and undo one of its values.
// The host reads the restored values when its own calls return.
TEST_F(Vst3Host, RestoresSendNoEditsAndLeaveTheRestoredValues)
{
    using namespace Steinberg;
    const auto ids = automatableParameters();
    ASSERT_GT(ids.size(), 50u);

    juce::Random random(45);
    auto setAll = [&] {
        for (auto id : ids)
            controller->setParamNormalized(id, random.nextDouble());
    };
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        setAll();
        vst3host::MemoryStream saved;
        ASSERT_EQ(component->getState(&saved), kResultOk);
        std::vector<double> expected;
        for (auto id : ids)
            expected.push_back(controller->getParamNormalized(id));

        setAll();
        saved.seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(handler.hostLock([&] { return component->setState(&saved); }), kResultOk);
        saved.seek(0, IBStream::kIBSeekSet, nullptr);
        // The framework's controller answers "not implemented" after reading the values.
        handler.hostLock([&] { return controller->setComponentState(&saved); });
        // What the plug-in left for its own threads has time to reach the host.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        int wrong = 0;
        for (size_t i = 0; i < ids.size(); ++i)
            if (std::abs(controller->getParamNormalized(ids[i]) - expected[i]) > 1.0e-6)
                ++wrong;
        EXPECT_EQ(wrong, 0) << "of " << ids.size() << " parameters";
    }
    report("restores");
    EXPECT_EQ(handler.editCalls().size(), 0u);
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0);
}

// A host that only plays (no editor open, nothing called on its other threads) while automation
// moves the latency: Quality between Precise and Live, four times. It hears of each new latency
// from the plug-in's thread and compensates it from its next block, as Ardour does; the track
// must stay on its dry copy held back by the latency the host has, so the chain may take its new
// delay only once the host has been told, and the notice must come within a block or two.
//
// The chain for a new quality is built on the plug-in's own thread, which a busy machine starts
// late: each request is held until the latency the host reads has moved (a switch made), then
// played on for the same stretch. Every switch made must have reached the host.
TEST_F(Vst3Host, ALatencyMovedWhileTheHostOnlyPlaysReachesItWithinABlockOrTwo)
{
    using namespace Steinberg;
    int32 qualitySteps = 0;
    const auto quality = findParameter("Quality", &qualitySteps);
    ASSERT_EQ(qualitySteps, 3);

    std::atomic<int32> hostLatency{ (int32) processor->getLatencySamples() };
    std::atomic<std::uint64_t> framesDone{ 0 };
    std::vector<std::uint64_t> noticeFrames;
    std::mutex noticeMutex;
    handler.onRestart = [&](int32 flags) {
        if ((flags & Vst::kLatencyChanged) == 0)
            return;
        hostLatency = (int32) processor->getLatencySamples();
        const std::lock_guard<std::mutex> guard(noticeMutex);
        noticeFrames.push_back(framesDone.load());
    };

    const size_t blocksPerStep = (size_t) (0.6 * vst3host::kRate) / vst3host::kBlock;
    // How long of playing a step waits for its switch: far more than a machine busy with other
    // work needs to build a chain (a quiet one takes a few blocks).
    const size_t mostBlocksPerStep = (size_t) (15.0 * vst3host::kRate) / vst3host::kBlock;
    // Precise (as it is), then Live and Precise by turns: every later step moves the latency.
    const std::vector<double> targets = { 0.0, 1.0, 0.0, 1.0, 0.0 };
    const size_t capacity = (blocksPerStep + mostBlocksPerStep) * targets.size();
    const auto dry = bandLimitedNoise(capacity * vst3host::kBlock, 91);
    std::vector<float> out(dry.size());
    std::vector<int32> compensated(capacity);
    std::vector<size_t> stepOfBlock(capacity);
    std::vector<bool> switched(targets.size(), false);
    size_t blocks = 0;
    // The host's audio thread, at the pace of real time.
    std::thread audio([&] {
        const auto blockMs = 1000.0 * vst3host::kBlock / vst3host::kRate;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        for (size_t step = 0; step < targets.size(); ++step)
        {
            const auto latencyBefore = processor->getLatencySamples();
            size_t played = 0, sinceSwitch = 0;
            while (blocks < capacity
                   && ((switched[step] || step == 0) ? sinceSwitch < blocksPerStep : played < mostBlocksPerStep))
            {
                const size_t block = blocks;
                vst3host::ParameterChanges changes;
                if (played == 0)
                {
                    int32 index = 0;
                    changes.addParameterData(quality, index)->addPoint(0, targets[step], index);
                }
                compensated[block] = hostLatency.load();
                stepOfBlock[block] = step;
                process(&dry[block * vst3host::kBlock], &out[block * vst3host::kBlock], Vst::kRealtime, true, &changes,
                        nullptr);
                framesDone += (std::uint64_t) vst3host::kBlock;
                ++blocks;
                ++played;
                if (switched[step] || step == 0)
                    ++sinceSwitch;
                else if (processor->getLatencySamples() != latencyBefore)
                    switched[step] = true;
                const auto due = started + blockMs * (double) blocks;
                const auto now = juce::Time::getMillisecondCounterHiRes();
                if (due > now)
                    std::this_thread::sleep_for(std::chrono::microseconds((int64) (1000.0 * (due - now))));
            }
        }
    });
    audio.join();
    handler.onRestart = nullptr;

    // Each block against the dry copy held back by the latency the host compensated it with: the
    // frames between the chain's change of delay and the host's notice are out of place.
    std::vector<int> offPerSwitch(targets.size(), 0);
    for (size_t block = 4; block < blocks; ++block)
    {
        const double atHost = residual(out, dry, block * vst3host::kBlock, vst3host::kBlock, compensated[block]);
        if (atHost > 0.1)
        {
            offPerSwitch[stepOfBlock[block]] += vst3host::kBlock;
            std::cout << "[rt latency]   block " << block << " compensated by " << compensated[block] << ", residual "
                      << juce::String(20.0 * std::log10(atHost), 1) << " dB" << std::endl;
        }
    }
    const auto switchesMade = (size_t) std::count(switched.begin() + 1, switched.end(), true);
    std::cout << "[rt latency] " << blocks << " blocks, " << switchesMade << " switches made; frames off per switch:";
    for (size_t step = 1; step < targets.size(); ++step)
        std::cout << " " << offPerSwitch[step];
    std::cout << "; notices at frames:";
    for (auto f : noticeFrames)
        std::cout << " " << f;
    std::cout << std::endl;
    EXPECT_EQ(switchesMade, targets.size() - 1) << "a quality set by the host never moved the latency";
    EXPECT_GE(noticeFrames.size(), switchesMade) << "a latency the host was never told of";
    for (size_t step = 1; step < targets.size(); ++step)
        EXPECT_LE(offPerSwitch[step], 2 * vst3host::kBlock) << "switch " << step;
    EXPECT_EQ(handler.editCalls().size(), 0u);
}

// An offline render runs as fast as the host can go, and the host reads the latency after each
// block. A latency a block settles is told within that block's process call, on the host's
// rendering thread, whether the host only reads it then or re-activates the plug-in as the VST3
// documentation asks (as Ardour does); either way the rendered track stays on its dry copy as
// the host compensates it, through every switch.
TEST_F(Vst3Host, AnOfflineBlockThatMovesTheLatencyTellsTheHostWithinItsCall)
{
    using namespace Steinberg;
    processor->setProcessing(false);
    component->setActive(false);
    Vst::ProcessSetup offline{ Vst::kOffline, Vst::kSample32, vst3host::kBlock, vst3host::kRate };
    ASSERT_EQ(processor->setupProcessing(offline), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    processor->setProcessing(true);

    int32 qualitySteps = 0;
    const auto quality = findParameter("Quality", &qualitySteps);
    ASSERT_EQ(qualitySteps, 3);

    for (const bool reactivates : { false, true })
    {
        SCOPED_TRACE(reactivates ? "host re-activates on the notice" : "host reads the latency on the notice");
        // What the host compensates: the latency it read when last told.
        int32 hostLatency = (int32) processor->getLatencySamples();
        handler.onRestart = [&](int32 flags) {
            if ((flags & Vst::kLatencyChanged) == 0)
                return;
            if (reactivates)
            {
                processor->setProcessing(false);
                component->setActive(false);
                component->setActive(true);
                processor->setProcessing(true);
            }
            hostLatency = (int32) processor->getLatencySamples();
        };

        const int32 blocksPerStep = (int32) (0.5 * vst3host::kRate) / vst3host::kBlock;
        // Precise (as it is), then Live and Precise by turns: every step moves the latency.
        const std::vector<double> targets = { 0.0, 1.0, 0.0, 1.0, 0.0, 1.0 };
        const auto dry = bandLimitedNoise((size_t) (blocksPerStep * (int32) targets.size() * vst3host::kBlock), 77);
        std::vector<float> out(dry.size());
        std::vector<int32> compensated(targets.size() * (size_t) blocksPerStep);
        int latencyChanges = 0, noticesOutsideTheBlock = 0;
        for (size_t block = 0; block < compensated.size(); ++block)
        {
            vst3host::ParameterChanges changes;
            if (block % (size_t) blocksPerStep == 0)
            {
                int32 index = 0;
                changes.addParameterData(quality, index)->addPoint(0, targets[block / (size_t) blocksPerStep], index);
            }
            const auto latencyBefore = processor->getLatencySamples();
            const auto noticesBefore = handler.restartCalls().size();
            processOfflineBlock(&dry[block * vst3host::kBlock], &out[block * vst3host::kBlock], &changes);
            const auto calls = handler.restartCalls();
            const bool told = std::any_of(calls.begin() + (long) noticesBefore, calls.end(), [this](const auto& c) {
                return (c.flags & Vst::kLatencyChanged) != 0 && c.thread == hostThread;
            });
            if (processor->getLatencySamples() != latencyBefore)
            {
                ++latencyChanges;
                if (! told)
                    ++noticesOutsideTheBlock;
            }
            compensated[block] = hostLatency;
        }
        EXPECT_GE(latencyChanges, 5);
        EXPECT_EQ(noticesOutsideTheBlock, 0) << "of " << latencyChanges << " latency changes";

        // The track against its dry copy held back by the latency the host had after each block.
        int outOfPlace = 0;
        double worst = 0.0;
        for (size_t block = 1; block < compensated.size(); ++block)
        {
            const double r = residual(out, dry, block * vst3host::kBlock, vst3host::kBlock, compensated[block]);
            worst = std::max(worst, r);
            outOfPlace += r > 0.1 ? 1 : 0;
            if (r > 0.1)
                std::cout << "[offline latency]   block " << block << " compensated by " << compensated[block]
                          << " (before " << compensated[block - 1] << "), residual "
                          << juce::String(20.0 * std::log10(r), 1) << " dB" << std::endl;
        }
        std::cout << "[offline latency] raw VST3 host" << (reactivates ? ", re-activating" : "") << ": "
                  << latencyChanges << " latency changes, notices outside their block " << noticesOutsideTheBlock
                  << ", blocks out of place " << outOfPlace << ", worst residual "
                  << juce::String(20.0 * std::log10(std::max(worst, 1.0e-9)), 1) << " dB" << std::endl;
        EXPECT_EQ(outOfPlace, 0);
        handler.onRestart = nullptr;
    }
    report("offline latency switches");
    EXPECT_EQ(countOffThisThread(handler.restartCalls()), 0u);
}

// A validator's editor automation: a random value for the display switch every 10 ms, with the
// window open and the host's loop running in between. The window follows the switch (it is
// automatable), but a value the host writes reshapes it only once it has held for a while: no
// resize at all while the host keeps changing it, so a host closing the window then has none in
// flight, and one once the automation rests, to the size of the value it rested on.
//
// A busy machine may hold the host's thread up between two values for longer than the window
// waits; the value has then rested, and the window may take it. So a resize counts against the
// window only when it came sooner after the last change than the wait allows, and the switches
// are counted, not the seconds they take.
TEST_F(Vst3Host, AutomatedDisplaySwitchResizesTheWindowOnlyOnceItRests)
{
    using namespace Steinberg;
    // Shorter than the window's wait for a value to hold (0.3 s), longer than a frame of its.
    constexpr double kHeldMs = 250.0;
    constexpr int kSwitches = 150;
    if (! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    const auto display = findParameter("Show Freq Magnitude");
    idle(300);
    const int resizesBefore = frame.resizes;
    juce::Random random(5);
    int changes = 0, resizesTooSoon = 0, resizesAfterARest = 0;
    bool shown = controller->getParamNormalized(display) >= 0.5;
    const bool shownBefore = shown;
    // What the window shows: it follows a value that rested.
    bool windowShows = shown;
    // Taken before the value is written, so the window cannot have seen the change any earlier.
    double changedAtMs = juce::Time::getMillisecondCounterHiRes();
    const auto start = changedAtMs;
    while (changes < kSwitches && juce::Time::getMillisecondCounterHiRes() - start < 120000.0)
    {
        const double value = random.nextDouble();
        if ((value >= 0.5) != shown)
        {
            ++changes;
            changedAtMs = juce::Time::getMillisecondCounterHiRes();
        }
        shown = value >= 0.5;
        vst3host::ParameterChanges inputs;
        int32 index = 0;
        inputs.addParameterData(display, index)->addPoint(0, value, index);
        controller->setParamNormalized(display, value);
        processBlock(&inputs);
        const int resizes = frame.resizes;
        idle(10);
        if (frame.resizes != resizes)
        {
            // The resize came before now: sooner after the change than the wait, it is the window's.
            const double sinceChangeMs = juce::Time::getMillisecondCounterHiRes() - changedAtMs;
            ++(sinceChangeMs < kHeldMs ? resizesTooSoon : resizesAfterARest);
            windowShows = shown;
        }
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << "[editor automation] " << changes << " display switches in " << juce::String(seconds, 1)
              << " s; host resizes while automated " << resizesTooSoon << " too soon after a change, "
              << resizesAfterARest << " after the host's thread rested" << std::endl;
    EXPECT_EQ(changes, kSwitches);
    EXPECT_EQ(resizesTooSoon, 0);

    // At rest the window takes the last value: once, and not before the wait is over.
    const int resizesAtRest = frame.resizes;
    double resizedAfterMs = -1.0;
    const auto restedAt = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - restedAt < 10000.0)
    {
        idle(5);
        if (frame.resizes > resizesAtRest)
        {
            resizedAfterMs = juce::Time::getMillisecondCounterHiRes() - changedAtMs;
            break;
        }
        if (shown == windowShows && juce::Time::getMillisecondCounterHiRes() - restedAt > 1500.0)
            break;
    }
    idle(600);
    EXPECT_EQ(frame.resizes - resizesAtRest, shown != windowShows ? 1 : 0)
        << "the window shows " << windowShows << ", the value rested on " << shown << " (before the automation "
        << shownBefore << ")";
    if (shown != windowShows)
    {
        EXPECT_GE(resizedAfterMs, kHeldMs);
    }
    EXPECT_EQ(frame.resizes - resizesBefore, resizesAfterARest + (shown != windowShows ? 1 : 0));
    closeEditor();
}

// Choices are offered to a VST3 host as lists of their texts, stepped; switches as two steps and
// no list; continuous values as neither. The framework's host does not show the list flag, so
// this reads the controller's parameter descriptions directly.
TEST_F(Vst3Host, ChoicesAreListsAndSwitchesAndRangesAreNot)
{
    using namespace Steinberg;
    using namespace vst3host;
    std::map<std::string, Vst::ParameterInfo> byName;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            byName[juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) info.title))
                       .toStdString()] = info;
    }
    struct Case
    {
        const char* name;
        int32 steps;
        bool list;
    };
    for (const auto& c : { Case{ kQuality, 3, true }, Case{ "Mixed Phase", 3, true }, Case{ kChannel, 6, true },
                           Case{ kBandQ1, 4, true }, Case{ kBandOn1, 1, false }, Case{ "Fixed Latency Mode", 1, false },
                           Case{ kBandFreq1, 0, false }, Case{ kBandGain1, 0, false } })
    {
        SCOPED_TRACE(c.name);
        const auto found = byName.find(c.name);
        ASSERT_NE(found, byName.end());
        const auto& info = found->second;
        if (c.steps >= 0)
        {
            EXPECT_EQ(info.stepCount, c.steps);
        }
        EXPECT_EQ((info.flags & Vst::ParameterInfo::kIsList) != 0, c.list) << "flags " << info.flags;
        EXPECT_NE(info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        // A host reads a lane's range from the plain values: a list runs through the whole
        // numbers of its steps, everything else from 0 to 1.
        EXPECT_EQ(controller->normalizedParamToPlain(info.id, 0.0), 0.0);
        EXPECT_EQ(controller->normalizedParamToPlain(info.id, 1.0), c.list ? (double) info.stepCount : 1.0);
        if (c.list)
        {
            // Each step has its own text, from the first to the last.
            juce::StringArray texts;
            for (int32 step = 0; step <= info.stepCount; ++step)
            {
                Vst::String128 text{};
                ASSERT_EQ(controller->getParamStringByValue(info.id, (double) step / info.stepCount, text), kResultOk);
                texts.add(juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) text)));
            }
            texts.removeDuplicates(false);
            EXPECT_EQ(texts.size(), info.stepCount + 1) << texts.joinIntoString(", ");
        }
    }

    // Every parameter with more than two steps is such a list, its plain values whole numbers
    // that lead back to the same step.
    int lists = 0;
    for (const auto& [name, info] : byName)
    {
        if (info.stepCount < 2 || (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            continue;
        SCOPED_TRACE(name);
        ++lists;
        EXPECT_NE(info.flags & Vst::ParameterInfo::kIsList, 0);
        for (int32 step = 0; step <= info.stepCount; ++step)
        {
            const double normalised = (double) step / info.stepCount;
            EXPECT_EQ(controller->normalizedParamToPlain(info.id, normalised), (double) step);
            EXPECT_NEAR(controller->plainParamToNormalized(info.id, (double) step), normalised, 1.0e-12);
        }
    }
    EXPECT_GE(lists, 16);
}

// A copy installed in the user's LV2 folder (as the run script does) must not stand in for the build.
TEST(Lv2Bundle, TheLoadedBinaryIsTheBuildsEvenWithAnInstalledCopy)
{
    const juce::File bundle(ORV_LV2_BUNDLE);
    const auto userHome = juce::File::createTempFile("orv-user-home");
    const auto installed = userHome.getChildFile(".lv2").getChildFile(bundle.getFileName());
    ASSERT_TRUE(bundle.copyDirectoryTo(installed));
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    ::setenv("HOME", userHome.getFullPathName().toRawUTF8(), 1);

    const auto format = makeLv2();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, "urn:orvanel:tessaly-m");
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    auto instance = format->createInstanceFromDescription(*found[0], kRate, kBlock, error);
    ASSERT_NE(instance, nullptr) << error;
    const auto binaries = orvtest::loadedLv2Binaries();
    ASSERT_FALSE(binaries.isEmpty());
    for (const auto& binary : binaries)
        EXPECT_TRUE(juce::File(binary).isAChildOf(bundle)) << binary;

    instance.reset();
    ::setenv("HOME", realHome.toRawUTF8(), 1);
    userHome.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "VST3" : "LV2"; });

// Ardour's removal of the plug-in right after the user switched Quality: the latency the switch
// moves settles while blocks play, and its notice, from the notice thread, waits inside the host's
// restartComponent for the lock another of the host's threads holds; the host removes the plug-in
// as that lock is let go (Ardour's teardown takes no such lock). Letting go waits only for the
// notice's own work in the host, and no call of the teardown waits longer.
TEST_F(Vst3Host, RemovingThePlugInRightAfterAQualitySwitchWaitsOnlyForTheHostsOwnWork)
{
    using namespace Steinberg;
    vst3host::CountingNoneHandler countingNone;
    controller->setComponentHandler(&countingNone);
    std::atomic<int> latencyWaiting{ 0 };
    countingNone.beforeTakingLock = [&](int32 flags) {
        if ((flags & Vst::kLatencyChanged) != 0)
            ++latencyWaiting;
    };
    std::atomic<bool> playing{ true };
    std::thread audio([&] {
        while (playing.load())
        {
            processBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::pair<std::string, double>> took;
    countingNone.hostLock([&] {
        hostSwitchesQualityToItsLastChoice();
        const auto until = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (latencyWaiting.load() == 0 && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playing = false;
        audio.join();
        return kResultOk;
    });
    took = tearDownAsArdourDoes();
    const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (countingNone.noticesWith(Vst::kLatencyChanged) == 0 && countingNone.restartsThatGaveUp.load() == 0
           && juce::Time::getMillisecondCounterHiRes() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    countingNone.beforeTakingLock = nullptr;

    std::cout << "[vst3 host] removed right after a Quality switch, its latency notice waiting in the host ("
              << latencyWaiting.load() << "):";
    for (const auto& [call, ms] : took)
        std::cout << " " << call << " " << juce::String(ms, 2) << " ms;";
    std::cout << std::endl;
    ASSERT_EQ(latencyWaiting.load(), 1) << "no latency notice waited in the host, so nothing was shown";
    ASSERT_EQ(took.size(), 10u);
    // The teardown's own work (threads joined, chains freed) takes tens of milliseconds, a few
    // hundred on a busy machine; host and plug-in waiting for each other wait until the notice
    // gives up (four seconds). Letting go waits at most for the host's own work in the notice.
    for (const auto& [call, ms] : took)
    {
        EXPECT_LT(ms, 2000.0) << call << " waited";
        if (call == "setComponentHandler(nullptr)" || call == "controller terminate")
        {
            EXPECT_LT(ms, 500.0) << call << " waited for the notice";
        }
    }
    EXPECT_EQ(countingNone.restartsThatGaveUp.load(), 0) << "host and plug-in waited for each other";
}
