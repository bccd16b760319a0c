// Loads the built VST3 and LV2 bundles with the framework's own host code, as a host would.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Indices and texts of a few parameters, as the host sees them.
constexpr int kBandOn1 = 0, kBandShape1 = 1, kBandFreq1 = 2, kBandGain1 = 3, kBandQ1 = 4;
constexpr int kAutoGain = 62, kChannel = 64, kQuality = 65;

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
            identifier = juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
        }
        else
        {
            format = makeLv2();
            format->searchPathsForPlugins(juce::FileSearchPath(juce::File(ORV_LV2_BUNDLE).getParentDirectory().getFullPathName()),
                                          true, false);
            identifier = "urn:orvanel:tessaly-m";
        }
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, identifier);
        ASSERT_EQ(found.size(), 1) << identifier;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load(int channels = 2)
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
        instance->setRateAndBufferSizeDetails(kRate, kBlock);
        instance->prepareToPlay(kRate, kBlock);
        return instance;
    }

    static void set(juce::AudioPluginInstance& p, int index, const juce::String& text)
    {
        auto* param = p.getParameters()[index];
        const float v = param->getValueForText(text);
        ASSERT_GE(v, 0.0f) << text;
        param->setValueNotifyingHost(v);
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

    std::unique_ptr<juce::AudioPluginFormat> format;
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
    EXPECT_EQ(params[kBandFreq1]->getName(100), "Band 1 Freq");
    EXPECT_EQ(params[kQuality]->getName(100), "Quality");

    struct TextCase
    {
        int index;
        const char* text;
    };
    for (const auto& c : { TextCase { kBandQ1, "Shallow I" }, TextCase { kChannel, "SumDiff" },
                           TextCase { kBandGain1, "-3.5" }, TextCase { kBandFreq1, "250" } })
    {
        auto* param = params[c.index];
        const float v = param->getValueForText(c.text);
        EXPECT_EQ(param->getText(v, 100), c.text) << param->getName(100);
    }
}

TEST_P(PluginHost, LayoutsMonoAndStereoOnly)
{
    if (GetParam() != 0)
        GTEST_SKIP() << "LV2 ports are fixed in the bundle's description";
    auto p = load();
    ASSERT_NE(p, nullptr);
    auto layout = [](juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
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
    auto p = load();
    ASSERT_NE(p, nullptr);
    set(*p, kAutoGain, "Off");
    set(*p, kBandOn1, "On");
    set(*p, kBandShape1, "Bell");
    set(*p, kBandFreq1, "1000");
    set(*p, kBandGain1, "6");
    set(*p, kBandQ1, "Normal");

    std::vector<float> sine(kRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.1f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / kRate);
    const auto out = run(*p, sine);
    const double gainDb = 20.0 * std::log10(rms(out, sine.size() / 2) / rms(sine, sine.size() / 2));
    EXPECT_NEAR(gainDb, 6.0, 0.1);
}

TEST_P(PluginHost, ReportedLatencyIsTheImpulseDelay)
{
    for (const char* quality : { "Precise", "Live" })
    {
        SCOPED_TRACE(quality);
        auto p = load();
        ASSERT_NE(p, nullptr);
        set(*p, kQuality, quality);
        // The change is applied in the next callback and reported at once.
        std::vector<float> silence(kBlock, 0.0f);
        run(*p, silence);
        const int latency = p->getLatencySamples();
        ASSERT_GT(latency, 0);

        std::vector<float> impulse((size_t) latency + 8192, 0.0f);
        impulse[0] = 1.0f;
        p->reset();
        const auto out = run(*p, impulse);
        size_t peak = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        EXPECT_EQ((int) peak, latency);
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
    for (int i = 0; i < 81; ++i)
        EXPECT_FLOAT_EQ(params[i]->getValue(), values[(size_t) i]) << params[i]->getName(100);
    EXPECT_EQ(params[kChannel]->getCurrentValueAsText(), "SumDiff");
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "VST3" : "LV2"; });
