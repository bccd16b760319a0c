// A project saved on a preset, reopened through the framework's VST3 and LV2 hosting: the host's
// program and a later pick of "Default" follow the preset the state came from.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BuildLv2Format.h"

#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRestoreRate = 44100.0;
constexpr int kRestoreBlock = 512;

// A few silent blocks with the message loop turning between them: an LV2 host hears of the
// values the plug-in changed itself with the next block, a VST3 host once its call returned.
void settle(juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer(2, kRestoreBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
}

// The plug-in built here, in either format, prepared and settled; its format kept in formats.
std::unique_ptr<juce::AudioPluginInstance> loadBuilt(bool vst3,
                                                     std::vector<std::unique_ptr<juce::AudioPluginFormat>>& formats)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;
    if (vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }
    else
    {
        format = orvtest::makeBuildLv2Format(juce::File(ORV_LV2_BUNDLE));
        identifier = "urn:orvanel:tessaly-m";
    }
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, identifier);
    if (found.size() != 1)
    {
        ADD_FAILURE() << identifier;
        return nullptr;
    }
    juce::String error;
    auto instance = format->createInstanceFromDescription(*found[0], kRestoreRate, kRestoreBlock, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails(kRestoreRate, kRestoreBlock);
        instance->prepareToPlay(kRestoreRate, kRestoreBlock);
        settle(*instance);
    }
    formats.push_back(std::move(format));
    return instance;
}

class ProgramRestoreHost : public testing::TestWithParam<bool>
{
protected:
    bool isVst3() const { return GetParam(); }

    std::unique_ptr<juce::AudioPluginInstance> load() { return loadBuilt(isVst3(), formats); }

    // Two seconds of silence: a plug-in the user has listened to, not one a host only ran to set
    // it up.
    static void listen(juce::AudioPluginInstance& p)
    {
        juce::AudioBuffer<float> buffer(2, kRestoreBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < int(2.0 * kRestoreRate) / kRestoreBlock; ++block)
        {
            buffer.clear();
            p.processBlock(buffer, midi);
        }
    }

    // Hosts list programs in their own order (LV2 by the presets' addresses): found by name.
    static int programNamed(juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName(i) == name)
                return i;
        ADD_FAILURE() << "no program " << name;
        return -1;
    }

    // The equaliser's parameters by name (the host's own program and enabled entries left out).
    static std::map<juce::String, float> valuesOf(juce::AudioPluginInstance& p)
    {
        std::map<juce::String, float> values;
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter() && param->getName(100) != "Program")
                values[param->getName(100)] = param->getValue();
        return values;
    }

    static juce::AudioProcessorParameter& parameterNamed(juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName(100) == name)
                return *param;
        ADD_FAILURE() << "no parameter " << name;
        return *p.getParameters()[0];
    }

    static void expectSame(const std::map<juce::String, float>& actual, const std::map<juce::String, float>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (const auto& [name, value] : expected)
            if (std::abs(actual.at(name) - value) > 1.0e-5f)
                ADD_FAILURE() << name << ": " << actual.at(name) << ", expected " << value << " (" << ++differing
                              << ")";
    }

    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
};

TEST_P(ProgramRestoreHost, ReopenedOnAnEditedPresetDefaultStillPlaysDefault)
{
    juce::MemoryBlock state;
    std::map<juce::String, float> saved;
    {
        auto p = load();
        ASSERT_NE(p, nullptr);
        p->setCurrentProgram(programNamed(*p, "Soft Bells"));
        settle(*p);
        parameterNamed(*p, "Band 1 Gain").setValueNotifyingHost(0.8f);
        settle(*p);
        saved = valuesOf(*p);
        p->getStateInformation(state);
    }
    auto fresh = load();
    ASSERT_NE(fresh, nullptr);
    const auto defaults = valuesOf(*fresh);
    fresh->setCurrentProgram(programNamed(*fresh, "Soft Bells"));
    settle(*fresh);
    const auto softBells = valuesOf(*fresh);
    ASSERT_NE(softBells, defaults) << "the preset was picked";
    ASSERT_NE(saved, softBells) << "the edit reached the plug-in";

    auto q = load();
    ASSERT_NE(q, nullptr);
    q->setStateInformation(state.getData(), (int) state.getSize());
    settle(*q);
    expectSame(valuesOf(*q), saved);
    // The framework's LV2 host remembers the preset it last applied itself; a VST3 host reads the
    // plug-in's program.
    if (isVst3())
    {
        EXPECT_EQ(q->getCurrentProgram(), programNamed(*q, "Soft Bells"));
    }

    const int defaultProgram = programNamed(*q, "Default");
    q->setCurrentProgram(defaultProgram);
    settle(*q);
    expectSame(valuesOf(*q), defaults);
    if (isVst3())
    {
        EXPECT_EQ(q->getCurrentProgram(), defaultProgram);
    }
}

// A host's own preset is a state restored into the running instance. Saved on an edited preset
// and loaded, it plays in that preset as it was saved, but its values are never the preset's
// own: after another pick from the host's menu the preset plays as built, so the host's preset
// is not heard under the factory preset's name.
TEST_P(ProgramRestoreHost, AHostPresetPlaysAsSavedAndLeavesThePresetAsBuilt)
{
    struct Case
    {
        const char* savedOn;
        const char* pickedBetween;
        double rateAfterListening; // 0: the host keeps its rate
    };
    // Heard at one rate and prepared at another, the plug-in has been heard all the same.
    for (const Case c : { Case{ "FX: Stereo Smear", "Soft Bells", 0.0 }, Case{ "Default", "Boiler Plate", 0.0 },
                          Case{ "FX: Stereo Smear", "Soft Bells", 192000.0 } })
    {
        SCOPED_TRACE(juce::String(c.savedOn) + " " + juce::String(c.rateAfterListening));
        juce::MemoryBlock hostPreset;
        std::map<juce::String, float> asBuilt, edited;
        {
            // The host's preset, saved on an edited preset in another instance.
            auto source = load();
            ASSERT_NE(source, nullptr);
            source->setCurrentProgram(programNamed(*source, c.savedOn));
            settle(*source);
            asBuilt = valuesOf(*source);
            parameterNamed(*source, "Band 1 Gain").setValueNotifyingHost(0.8f);
            settle(*source);
            edited = valuesOf(*source);
            ASSERT_NE(edited, asBuilt) << "the edit reached the plug-in";
            source->getStateInformation(hostPreset);
        }

        // Loaded into a plug-in that plays another preset, and was listened to.
        auto p = load();
        ASSERT_NE(p, nullptr);
        p->setCurrentProgram(programNamed(*p, c.pickedBetween));
        settle(*p);
        listen(*p);
        if (c.rateAfterListening > 0.0)
        {
            p->releaseResources();
            p->setRateAndBufferSizeDetails(c.rateAfterListening, kRestoreBlock);
            p->prepareToPlay(c.rateAfterListening, kRestoreBlock);
            settle(*p);
        }
        p->setStateInformation(hostPreset.getData(), (int) hostPreset.getSize());
        settle(*p);
        expectSame(valuesOf(*p), edited);

        p->setCurrentProgram(programNamed(*p, c.pickedBetween));
        settle(*p);
        p->setCurrentProgram(programNamed(*p, c.savedOn));
        settle(*p);
        expectSame(valuesOf(*p), asBuilt);
    }
}

// A host may make the plug-in anew and restore its own saved state whenever it likes: the
// framework's LV2 hosting does on every preparation (as a DAW does on a change of rate). An edit
// made by hand in a preset survives it and is still that preset's after a round trip through
// another one. The VST3 hosting keeps its instance: there the host restores its saved state into
// it after preparing again.
TEST_P(ProgramRestoreHost, AHandEditSurvivesTheHostMakingThePlugInAnew)
{
    auto p = load();
    ASSERT_NE(p, nullptr);
    const int tightControl = programNamed(*p, "Tight Control");
    p->setCurrentProgram(tightControl);
    settle(*p);
    const float asBuilt = parameterNamed(*p, "Band 4 Freq").getValue();
    const float hand = parameterNamed(*p, "Band 4 Freq").getValueForText("3000");
    ASSERT_GT(std::abs(hand - asBuilt), 1.0e-3f);

    int kept = 0;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round)
    {
        p->setCurrentProgram(programNamed(*p, "Tight Control"));
        settle(*p);
        parameterNamed(*p, "Band 4 Freq").setValueNotifyingHost(hand);
        settle(*p);

        p->releaseResources();
        p->prepareToPlay(kRestoreRate, kRestoreBlock);
        if (isVst3())
        {
            juce::MemoryBlock state;
            p->getStateInformation(state);
            p->setStateInformation(state.getData(), (int) state.getSize());
        }
        settle(*p);
        EXPECT_NEAR(parameterNamed(*p, "Band 4 Freq").getValue(), hand, 1.0e-5f) << "round " << round;

        p->setCurrentProgram(programNamed(*p, "Soft Bells"));
        settle(*p);
        p->setCurrentProgram(programNamed(*p, "Tight Control"));
        settle(*p);
        if (std::abs(parameterNamed(*p, "Band 4 Freq").getValue() - hand) <= 1.0e-5f)
            ++kept;
    }
    EXPECT_EQ(kept, kRounds) << parameterNamed(*p, "Band 4 Freq").getCurrentValueAsText();
}

// A VST3 host picks an empty user slot through its program value, from its message thread and
// from another: the plug-in stays on its program, and the host's copy of the program value shows
// that program again, not the slot nothing was loaded from.
TEST(Vst3HostProgram, APickOfAnEmptyUserSlotLeavesTheHostShowingTheProgramPlayed)
{
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
    auto p = loadBuilt(true, formats);
    ASSERT_NE(p, nullptr);
    juce::AudioProcessorParameter* program = nullptr;
    for (auto* param : p->getParameters())
        if (param->getName(100) == "Program")
            program = param;
    ASSERT_NE(program, nullptr);
    const int programs = p->getNumPrograms();
    const int empty = programs - 1;
    int start = -1;
    for (int i = 0; i < programs && start < 0; ++i)
        if (p->getProgramName(i) == "Tight Control")
            start = i;
    ASSERT_GE(start, 0);

    for (const bool messageThread : { true, false })
    {
        SCOPED_TRACE(messageThread ? "picked on the host's message thread" : "picked on another thread");
        p->setCurrentProgram(start);
        settle(*p);
        ASSERT_EQ(p->getCurrentProgram(), start);
        const auto pick = [&] { program->setValue((float) empty / (float) (programs - 1)); };
        if (messageThread)
            pick();
        else
            std::thread(pick).join();
        // The host hands a write from another thread over at its next frame: the wait's bound
        // only ends a run where the host never shows the program again.
        settle(*p);
        for (int wait = 0; wait < 250 && p->getCurrentProgram() != start; ++wait)
            settle(*p);
        EXPECT_EQ(p->getCurrentProgram(), start) << "the host shows " << program->getText(program->getValue(), 100);
    }
    p->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgramRestoreHost, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "VST3" : "LV2"; });
} // namespace
