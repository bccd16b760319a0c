// Loads the built VST3 and LV2 bundles with the framework's own host code, as a host would.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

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
std::unique_ptr<juce::AudioPluginFormat> makeLv2() { return std::make_unique<juce::LV2PluginFormat>(); }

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
            format->searchPathsForPlugins(
                juce::FileSearchPath(juce::File(ORV_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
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
        if (reference == nullptr)
        {
            juce::VST3PluginFormat vst3;
            juce::OwnedArray<juce::PluginDescription> found;
            vst3.findAllTypesForFile(found, vst3Bundle());
            ASSERT_EQ(found.size(), 1);
            juce::String error;
            reference = vst3.createInstanceFromDescription(*found[0], kRate, kBlock, error);
            ASSERT_NE(reference, nullptr) << error;
        }
        auto* source = find(*reference, name);
        auto* target = find(p, name);
        ASSERT_TRUE(source != nullptr && target != nullptr);
        const float v = source->getValueForText(text);
        ASSERT_GE(v, 0.0f) << text;
        target->setValueNotifyingHost(v);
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

    void TearDown() override { reference.reset(); }

    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> reference;
    juce::String identifier;
    juce::PluginDescription description;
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
    set(*p, kAutoGain, "Off");
    set(*p, kBandOn1, "On");
    set(*p, kBandShape1, "Bell");
    set(*p, kBandFreq1, "1000");
    set(*p, kBandGain1, "6");
    set(*p, kBandQ1, "Normal");
    set(*p, kBandWidth1, "0");
    set(*p, kBandBalance1, "0");
    pumpMessages();

    std::vector<float> sine((size_t) kRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.1f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / kRate);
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
    };
    // The default state starts at Precise, so every other case makes the plug-in report a change
    // to the running host. Live runs without latency by design, also in fixed-latency mode.
    const Case cases[] = { { "Precise", "Off", true }, { "Insane", "Off", true }, { "Eco", "Off", true },
                           { "Eco", "On", true },      { "Live", "Off", false },  { "Live", "On", false } };
    int insaneLatency = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.quality) + ", fixed latency " + c.fixedLatency);
        auto p = load();
        ASSERT_NE(p, nullptr);
        set(*p, kQuality, c.quality);
        set(*p, "Fixed Latency Mode", c.fixedLatency);
        // A few blocks take the changes in and let any crossfade of the engine end.
        run(*p, std::vector<float>(8 * kBlock, 0.0f));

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

TEST_P(PluginHost, StateRestoresIntoAFreshInstance)
{
    juce::MemoryBlock state;
    std::vector<float> values;
    {
        auto p = load();
        ASSERT_NE(p, nullptr);
        set(*p, kBandFreq1, "64.52");
        set(*p, kBandGain1, "-7.3");
        set(*p, kChannel, "SumDiff");
        std::vector<float> silence(kBlock, 0.0f);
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
    // itself; an LV2 host keeps its own copy of the values, which the plug-in refreshes from its
    // own message thread, and which the host takes in with the next block it runs.
    auto restored = [&] {
        for (int i = 0; i < 81; ++i)
            if (params[i]->getValue() != values[(size_t) i])
                return false;
        return true;
    };
    EXPECT_TRUE(runUntil(*q, restored));
    for (int i = 0; i < 81; ++i)
        EXPECT_FLOAT_EQ(params[i]->getValue(), values[(size_t) i]) << params[i]->getName(100);
    EXPECT_EQ(find(*q, kChannel)->getCurrentValueAsText(), "SumDiff");
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "VST3" : "LV2"; });
