// A project of many tracks built through the plug-in's VST3 interfaces as a host builds it:
// sixteen instances made on two threads at once, each set up and activated while the ones made
// before it already play on the host's audio threads; meanwhile the host sets them up again with
// other block sizes and rates, saves and restores their states, reads their latency after each
// block and moves their quality, and it re-activates an instance whenever it asks for a restart
// for a new latency, on the asking thread, under the lock its audio threads try. Every instance
// runs its own threads (refresh, notices) all along. Run in the address sanitizer's tree too
// (scripts/test), which reports any write past a buffer or into freed memory on any of them.

#include <gtest/gtest.h>

#include "host/Vst3TestHost.h"

namespace
{
using namespace Steinberg;

constexpr int kInstances = 16;
constexpr int kAudioThreads = 3;
constexpr double kProjectRate = 48000.0;
constexpr int32 kProjectBlock = 1024;
constexpr int32 kLargestBlock = 8192;

class PlugInModule
{
public:
    PlugInModule()
    {
        const auto libraries = juce::File(ORV_VST3_BINARY_DIR).findChildFiles(juce::File::findFiles, false, "*.so");
        if (libraries.size() != 1)
            return;
        handle = ::dlopen(libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        auto moduleEntry = reinterpret_cast<bool (*)(void*)>(::dlsym(handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()>(::dlsym(handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()>(::dlsym(handle, "GetPluginFactory"));
        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry(handle))
            return;
        factory = getFactory();
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(effectClass, info.cid, sizeof(TUID));
        }
    }
    ~PlugInModule()
    {
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
    }

    IPluginFactory* factory = nullptr;
    TUID effectClass{};

private:
    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
};

// One track's instance and what the host keeps of it.
struct TrackInstance
{
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    vst3host::RecordingHandler handler;
    vst3host::HostApplication host;
    // The host's lock of this instance: its audio threads try it for each block, its other
    // threads take it around a set-up or re-activation.
    std::mutex processLock;
    int32 block = kProjectBlock;
    std::atomic<bool> playing{ false };
    std::atomic<long> blocks{ 0 };
    std::atomic<bool> finite{ true };
    std::atomic<int> reactivations{ 0 };

    bool make(PlugInModule& module)
    {
        if (module.factory->createInstance(module.effectClass, Vst::IComponent::iid,
                                           reinterpret_cast<void**>(&component))
                != kResultOk
            || component->initialize(&host) != kResultOk)
            return false;
        TUID controllerClass{};
        if (component->getControllerClassId(controllerClass) != kResultOk
            || module.factory->createInstance(controllerClass, Vst::IEditController::iid,
                                              reinterpret_cast<void**>(&controller))
                   != kResultOk
            || controller->initialize(&host) != kResultOk)
            return false;
        componentPoint = vst3host::query<Vst::IConnectionPoint>(component);
        controllerPoint = vst3host::query<Vst::IConnectionPoint>(controller);
        processor = vst3host::query<Vst::IAudioProcessor>(component);
        if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
            return false;
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        // A restart request for a new latency re-activates the instance on the asking thread.
        handler.onRestart = [this](int32 flags) {
            if ((flags & Vst::kLatencyChanged) == 0)
                return;
            const std::lock_guard<std::mutex> guard(processLock);
            if (! playing.load())
                return; // being let go
            processor->setProcessing(false);
            component->setActive(false);
            component->setActive(true);
            processor->setProcessing(true);
            ++reactivations;
        };
        controller->setComponentHandler(&handler);
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements(&stereo, 1, &stereo, 1);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        setUp(kProjectRate, kProjectBlock);
        playing.store(true);
        return true;
    }

    // A host's set-up: deactivated, set up with a rate and block size, activated.
    void setUp(double rate, int32 newBlock)
    {
        const std::lock_guard<std::mutex> guard(processLock);
        processor->setProcessing(false);
        component->setActive(false);
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, newBlock, rate };
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        block = newBlock;
    }

    void saveInto(vst3host::MemoryStream& stream)
    {
        component->getState(&stream);
        stream.rewind();
    }

    // Restored as a host restores a saved project: the component's state, then the controller's
    // copy of it.
    void restore(vst3host::MemoryStream& stream)
    {
        stream.rewind();
        component->setState(&stream);
        stream.rewind();
        controller->setComponentState(&stream);
    }

    void release()
    {
        playing.store(false);
        {
            const std::lock_guard<std::mutex> guard(processLock);
            processor->setProcessing(false);
            component->setActive(false);
        }
        controllerPoint->disconnect(componentPoint);
        componentPoint->disconnect(controllerPoint);
        component->terminate();
        controller->setComponentHandler(nullptr);
        controller->terminate();
        controllerPoint->release();
        componentPoint->release();
        processor->release();
        controller->release();
        component->release();
        component = nullptr;
    }

    Vst::ParamID parameterTitled(const char* title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk
                && juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) info.title))
                       == title)
                return info.id;
        }
        return Vst::kNoParamId;
    }
};

// One of the host's audio threads: its share of the instances, block after block.
void playTrackShare(std::vector<std::unique_ptr<TrackInstance>>& instances, int thread,
                    const std::atomic<bool>& running)
{
    std::vector<float> left(kLargestBlock), right(kLargestBlock), outLeft(kLargestBlock), outRight(kLargestBlock);
    long frame = 0;
    while (running.load())
    {
        bool any = false;
        for (int i = thread; i < kInstances; i += kAudioThreads)
        {
            TrackInstance& instance = *instances[(size_t) i];
            if (! instance.playing.load())
                continue;
            std::unique_lock<std::mutex> guard(instance.processLock, std::try_to_lock);
            if (! guard.owns_lock())
                continue;
            any = true;
            const int32 n = instance.block;
            for (int32 s = 0; s < n; ++s)
            {
                left[(size_t) s] = 0.25f * (float) std::sin(2.0 * M_PI * 440.0 * double(frame + s) / kProjectRate);
                right[(size_t) s] = -left[(size_t) s];
            }
            float* ins[] = { left.data(), right.data() };
            float* outs[] = { outLeft.data(), outRight.data() };
            Vst::AudioBusBuffers inBus{}, outBus{};
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = ins;
            outBus.channelBuffers32 = outs;
            Vst::ProcessContext context{};
            context.state = Vst::ProcessContext::kPlaying;
            context.sampleRate = kProjectRate;
            Vst::ProcessData data{};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.processContext = &context;
            instance.processor->process(data);
            for (int32 s = 0; s < n; ++s)
                if (! std::isfinite(outLeft[(size_t) s]) || ! std::isfinite(outRight[(size_t) s]))
                    instance.finite.store(false);
            (void) instance.processor->getLatencySamples();
            instance.blocks.fetch_add(1);
        }
        frame += kProjectBlock;
        if (! any)
            std::this_thread::yield();
    }
}
} // namespace

TEST(ManyInstancesVst3, MadeAndConfiguredFromSeveralThreadsWhileTheOthersPlay)
{
    PlugInModule module;
    ASSERT_NE(module.factory, nullptr);

    std::vector<std::unique_ptr<TrackInstance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.push_back(std::make_unique<TrackInstance>());
    std::atomic<bool> running{ true };
    std::vector<std::thread> audio;
    for (int t = 0; t < kAudioThreads; ++t)
        audio.emplace_back(playTrackShare, std::ref(instances), t, std::cref(running));

    std::atomic<int> made{ 0 };
    {
        std::thread second([&] {
            for (int i = 1; i < kInstances; i += 2)
                made += instances[(size_t) i]->make(module) ? 1 : 0;
        });
        for (int i = 0; i < kInstances; i += 2)
            made += instances[(size_t) i]->make(module) ? 1 : 0;
        second.join();
    }
    ASSERT_EQ(made.load(), kInstances);

    std::thread setUps([&] {
        const int32 blocks[] = { 256, kLargestBlock, 64, kProjectBlock };
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kInstances; ++i)
            {
                const int32 block = blocks[(size_t) (i + round) % 4];
                instances[(size_t) i]->setUp((i + round) % 3 == 0 ? 44100.0 : kProjectRate, block);
                instances[(size_t) i]->setUp(kProjectRate, block);
            }
    });
    std::thread states([&] {
        for (int i = 0; i + 1 < kInstances; i += 2)
        {
            vst3host::MemoryStream saved;
            instances[(size_t) i]->saveInto(saved);
            instances[(size_t) i + 1]->restore(saved);
        }
    });
    std::thread qualities([&] {
        for (int i = 0; i < kInstances; i += 3)
        {
            TrackInstance& instance = *instances[(size_t) i];
            const auto quality = instance.parameterTitled("Quality");
            ASSERT_NE(quality, Vst::kNoParamId);
            instance.controller->setParamNormalized(quality, i % 2 == 0 ? 1.0 : 0.0);
        }
    });
    setUps.join();
    states.join();
    qualities.join();

    // Some more blocks for each after the last set-up, then the project is closed.
    for (auto& instance : instances)
    {
        const long until = instance->blocks.load() + 8;
        for (int wait = 0; wait < 60000 && instance->blocks.load() < until; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(instance->blocks.load(), until);
    }
    running.store(false);
    for (auto& t : audio)
        t.join();

    for (int i = 0; i < kInstances; ++i)
    {
        SCOPED_TRACE(testing::Message() << "instance " << i);
        EXPECT_TRUE(instances[(size_t) i]->finite.load());
        EXPECT_EQ(instances[(size_t) i]->handler.restartsThatGaveUp.load(), 0);
    }

    std::thread releasing([&] {
        for (int i = 1; i < kInstances; i += 2)
            instances[(size_t) i]->release();
    });
    for (int i = 0; i < kInstances; i += 2)
        instances[(size_t) i]->release();
    releasing.join();
}
