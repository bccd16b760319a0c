// What the processor does on which thread: a restored state re-prepares the engine on the
// restoring thread, latency reaches the host from the message thread, the window is known
// through a flag, and an instance joins the registry only when it is built.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ProductTestSupport.h"
#include "processor/ProcessorInstanceRegistry.h"
#include "processor/TestProcessor.h"

using namespace producttest;
using orv::EqParam::channelParam;
using orv::EqParam::fixedLatencyParam;
using orv::EqParam::mixedPhaseParam;
using orv::EqParam::qualityParam;

namespace
{
juce::MemoryBlock stateWith(std::initializer_list<std::pair<int, double>> values)
{
    OrvanelTessalyMAudioProcessor source;
    for (const auto& v : values)
        setValue(source, v.first, v.second);
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        latency = p->getLatencySamples();
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    std::atomic<int> latency{ -1 };
    std::atomic<bool> onMessageThread{ false };
};
} // namespace

// The restoring thread (not the next blocks) builds the engine for a restored quality, mixed
// phase, fixed latency and channel mode; the next block only takes it over, and the host gets
// the new latency then.
TEST(StateRestore, ReconfiguresTheEngineOnTheRestoringThread)
{
    struct Case
    {
        int quality, mixedPhase, fixedLatency, channel;
    };
    const Case cases[] = { { 3, 0, 0, 1 }, { 1, 1, 1, 6 }, { 2, 0, 1, 0 }, { 0, 2, 0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " mixed " << c.mixedPhase << " fixed "
                                        << c.fixedLatency << " channel " << c.channel);
        const auto state = stateWith({ { qualityParam, c.quality },
                                       { mixedPhaseParam, c.mixedPhase },
                                       { fixedLatencyParam, c.fixedLatency },
                                       { channelParam, c.channel } });
        auto p = makeProcessor(2);
        std::vector<double> silence(512, 0.0);
        run(*p, silence, 2);

        p->setStateInformation(state.getData(), (int) state.getSize());
        const int switches = p->getChainSwitchCount();
        std::vector<double> block(64, 0.0);
        run(*p, block, 2, 64);
        const bool reconfigures = c.quality != 0 || c.mixedPhase != 3 || c.fixedLatency != 0;
        EXPECT_EQ(p->getChainSwitchCount(), switches + (reconfigures ? 1 : 0));
        completeChainSwitch(*p);
        auto& dsp = p->getDsp();
        EXPECT_EQ(dsp.channelMode, (uint32_t) c.channel);
        EXPECT_EQ(dsp.stereo.quality, (uint32_t) c.quality);
        EXPECT_EQ(dsp.mono.quality, (uint32_t) c.quality);
        EXPECT_EQ(dsp.stereo.mixedPhaseMode, (uint32_t) c.mixedPhase);
        EXPECT_EQ(dsp.fixedLatency, c.fixedLatency != 0);
        EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());

        // And the blocks that follow find nothing to reconfigure: the impulse comes out after
        // exactly the latency reported before them.
        std::vector<double> impulse((size_t) p->getLatencySamples() + 2048, 0.0);
        impulse[0] = 1.0;
        const int reported = p->getLatencySamples();
        EXPECT_EQ((int) peakIndex(run(*p, impulse, 2)), reported);
        EXPECT_EQ(p->getLatencySamples(), reported);
    }
}

TEST(LatencyReports, ReachTheHostOnTheMessageThread)
{
    orvtest::TestProcessor p;
    LatencyListener listener;
    p.addListener(&listener);

    p.requestLatencyChange(77);
    EXPECT_EQ(p.getLatencySamples(), 77) << "the message thread reports at once";
    EXPECT_TRUE(listener.onMessageThread);

    // From any other thread (the audio thread) the value waits for the message thread, and
    // nothing carries it there until a worker hands it over: no clock polls for it.
    listener.onMessageThread = false;
    std::thread([&] { p.requestLatencyChange(123); }).join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(p.getLatencySamples(), 77);
    std::thread([&] { p.handOverLeftLatency(); }).join();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (p.getLatencySamples() != 123 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(p.getLatencySamples(), 123);
    EXPECT_EQ(listener.latency, 123);
    EXPECT_TRUE(listener.onMessageThread);
    p.removeListener(&listener);
}

// The product processor's refresh thread, which wakes anyway, hands a value the audio thread
// left to the message thread.
TEST(LatencyReports, TheRefreshThreadHandsOverWhatTheAudioThreadLeft)
{
    OrvanelTessalyMAudioProcessor p;
    LatencyListener listener;
    p.addListener(&listener);
    const int before = p.getLatencySamples();
    std::thread([&] { p.requestLatencyChange(before + 321); }).join();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (p.getLatencySamples() != before + 321 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(p.getLatencySamples(), before + 321);
    EXPECT_TRUE(listener.onMessageThread);
    p.removeListener(&listener);
}

// A value the audio thread left for the message thread just before the host prepared again
// belongs to the old set-up: handing it over must not report it over the preparation's own.
TEST(LatencyReports, APreparationIsNotUndoneByAValueLeftForTheMessageThread)
{
    OrvanelTessalyMAudioProcessor p;
    p.prepareToPlay(44100.0, 512);
    const int prepared = p.getLatencySamples();
    std::thread([&] { p.requestLatencyChange(prepared + 1000); }).join();
    p.prepareToPlay(44100.0, 512);

    p.handOverLeftLatency();
    const auto until =
        juce::Time::getMillisecondCounter() + 4 * OrvanelTessalyMAudioProcessor::RefreshThread::kIntervalMs;
    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(p.getLatencySamples(), p.getProcessingLatency());
    EXPECT_EQ(p.getLatencySamples(), prepared);
}

// A host that picks a program (or restores a state) off the message thread and frees the
// instance at once, a short render or a project closed right after it opened: the parameter
// notices the pick left for the message thread may be running then. The instance goes only
// once they are over. A listener holds the first notice until the instance is freed, or for a
// bound that only ends a run where the freeing waits for it, as it must.
TEST(HostUpdates, AnInstanceFreedWhileItsNoticesRunGoesOnlyOnceTheyAreOver)
{
    struct HoldingListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || entered.exchange(true))
                return;
            const auto until = juce::Time::getMillisecondCounter() + 1000;
            while (! freed.load() && juce::Time::getMillisecondCounter() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            freedMeanwhile = freed.load();
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<bool> entered{ false }, freed{ false }, freedMeanwhile{ false };
    };
    HoldingListener listener;
    auto processor = std::make_unique<OrvanelTessalyMAudioProcessor>();
    processor->addListener(&listener);
    std::thread([&] { processor->setCurrentProgram(2); }).join();

    std::thread freeing([&] {
        while (! listener.entered.load())
            std::this_thread::yield();
        processor.reset();
        listener.freed = true;
    });
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! listener.freed.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    const bool noticed = listener.entered.load();
    if (! noticed)
        listener.entered = true; // lets the freeing thread go
    freeing.join();
    EXPECT_TRUE(noticed) << "the pick's notices never ran on the message thread";
    EXPECT_FALSE(listener.freedMeanwhile) << "the instance was freed under its running notices";
}

TEST(EditorOpenMark, FollowsTheWindowAndFeedsTheAnalysers)
{
    auto p = makeProcessor(2);
    setValue(*p, orv::EqParam::analyzerSourceParam, 2);
    run(*p, std::vector<double>(64, 0.0), 2);
    EXPECT_FALSE(p->isEditorOpen());
    EXPECT_EQ(p->currentAnalyserMode(), 0);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
        EXPECT_TRUE(p->isEditorOpen());
        EXPECT_EQ(p->currentAnalyserMode(), 2);
        p->prepareToPlay(48000.0, 512);
        EXPECT_TRUE(p->takeEditorOpenWhenPrepared());
    }
    EXPECT_FALSE(p->isEditorOpen());
    EXPECT_EQ(p->currentAnalyserMode(), 0);
}

// A product on the base joins the registry only when its own constructor says so: another
// instance walking the registry never meets one half built.
TEST(ProcessorInstances, JoinTheRegistryOnlyWhenBuilt)
{
    struct BaseOnly : orv::OrvanelAudioProcessor
    {
        BaseOnly()
            : OrvanelAudioProcessor(orv::createParamManager(),
                                    BusesProperties()
                                        .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                        .withOutput("Output", juce::AudioChannelSet::stereo(), true))
        {
            inRegistryWhileBuilding = orv::ProcessorInstanceRegistry::get().contains(this);
            nameWhileBuilding = getInstanceName();
            joinInstanceRegistry();
        }
        ~BaseOnly() override { leaveInstanceRegistry(); }
        void updateDspParameter(int) override {}
        bool inRegistryWhileBuilding = true;
        juce::String nameWhileBuilding{ "unset" };
    };
    BaseOnly p;
    EXPECT_FALSE(p.inRegistryWhileBuilding);
    EXPECT_EQ(p.nameWhileBuilding, "");
    EXPECT_TRUE(orv::ProcessorInstanceRegistry::get().contains(&p));
    EXPECT_EQ(p.getInstanceName(), "ORV Tessaly M (1)");
}
