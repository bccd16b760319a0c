// A project reopened in a VST3 host, over and over: the host sets every parameter, saves the
// state, sets every parameter again and restores the saved state, as a strict validator's
// restoration check does. After each restore every value must read back as saved: in the
// controller, in the host's own copy (kept from the edits and notices the host received: what
// its controls show and its automation writes) and in the processor (what is heard and saved
// next). The host must have received no edit (a host writing automation would record one), and
// no notice while one of its calls was on its stack (it holds a lock there that its notice
// handler takes, as Ardour does). A race shows rarely, so the check
// runs many rounds, with and without an editor and with and without an audio thread playing
// between the host's calls.

#include "host/Vst3TestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/TestEnvironment.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
using namespace Steinberg;

struct Variant
{
    const char* name;
    bool editor;
    bool audioThread;
};

// Each variant makes at least kRounds rounds, however long a busy machine takes for them, and
// goes on hunting while its time box lasts; ORV_VST3_RESTORE_ROUNDS asks for a number of rounds
// instead (a long hunt for a rare race).
int requestedRounds()
{
    const char* text = std::getenv("ORV_VST3_RESTORE_ROUNDS");
    return text != nullptr ? std::max(0, std::atoi(text)) : 0;
}
constexpr int kRounds = 10;
constexpr double kTimeBoxMs = 4000.0;

// The host's side for the tests below: its audio thread and the values it sets.
class Vst3HostPlaying : public Vst3Host
{
protected:
    void TearDown() override
    {
        stopAudio();
        Vst3Host::TearDown();
    }

    // One value set by the host, as hostSets does for all.
    void hostSetsOne(Vst::ParamID id, double value)
    {
        handler.hostLock([&] { return controller->setParamNormalized(id, value); });
        const std::lock_guard<std::mutex> lock(queueMutex);
        pending.emplace_back(id, value);
    }

    // The host's audio thread: a block every couple of milliseconds with the transport running,
    // carrying the changes the host queued since the last one; what the plug-in reports back
    // is left for the host's thread.
    void startAudio()
    {
        playing = true;
        audio = std::thread([this] {
            while (playing)
            {
                vst3host::ParameterChanges in, out;
                {
                    const std::lock_guard<std::mutex> lock(queueMutex);
                    for (const auto& [id, value] : pending)
                    {
                        int32 index = 0, point = 0;
                        in.addParameterData(id, index)->addPoint(0, value, point);
                    }
                    pending.clear();
                }
                processBlock(&in, &out, true);
                {
                    const std::lock_guard<std::mutex> lock(queueMutex);
                    for (const auto& change : out.lastValues())
                        returned.push_back(change);
                    ++blocksDone;
                }
                blockDone.notify_all();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    void stopAudio()
    {
        playing = false;
        if (audio.joinable())
            audio.join();
    }

    // Waits until the audio thread finished a block that started after this call.
    void waitForBlocks(int count)
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        const auto target = blocksDone + (std::uint64_t) count + 1;
        blockDone.wait_for(lock, std::chrono::seconds(5), [&] { return blocksDone >= target; });
    }

    // The plug-in's own changes reach the host's copy of the values on the host's thread.
    void takeReturnedChanges()
    {
        std::vector<std::pair<Vst::ParamID, double>> changes;
        {
            const std::lock_guard<std::mutex> lock(queueMutex);
            changes.swap(returned);
        }
        // By name, not as a structured binding: clang 14 refuses a lambda that captures a binding.
        for (const auto& change : changes)
        {
            const auto id = change.first;
            const auto value = change.second;
            handler.hostLock([&] { return controller->setParamNormalized(id, value); });
            hostView[id] = value;
        }
    }

    // The host's own copy of the values, which its controls show and its automation writes:
    // brought up to date with what the plug-in told it since the last look.
    void syncHostView()
    {
        for (const auto& event : handler.takeEvents())
        {
            if (event.kind == vst3host::RecordingHandler::Event::edit)
                hostView[event.id] = event.value;
            else
                for (auto& [id, value] : hostView)
                    value = controller->getParamNormalized(id);
        }
    }

    // The host sets values as it does from its own controls or automation: in the controller,
    // and for the processor in the next block's changes.
    void hostSets(const std::vector<Vst::ParamID>& ids, juce::Random& random)
    {
        vst3host::ParameterChanges changes;
        for (auto id : ids)
        {
            const double value = random.nextDouble();
            handler.hostLock([&] { return controller->setParamNormalized(id, value); });
            hostView[id] = value;
            int32 index = 0, point = 0;
            changes.addParameterData(id, index)->addPoint(0, value, point);
        }
        if (audio.joinable())
        {
            {
                const std::lock_guard<std::mutex> lock(queueMutex);
                for (const auto& change : changes.lastValues())
                    pending.push_back(change);
            }
            waitForBlocks(1);
            takeReturnedChanges();
        }
        else
        {
            vst3host::ParameterChanges out;
            processBlock(&changes, &out, false);
            for (const auto& change : out.lastValues())
            {
                const auto id = change.first;
                const auto value = change.second;
                handler.hostLock([&] { return controller->setParamNormalized(id, value); });
                hostView[id] = value;
            }
        }
    }

    std::vector<std::string> controllerMismatches(const std::vector<Vst::ParamID>& ids,
                                                  const std::vector<double>& expected)
    {
        std::vector<std::string> wrong;
        for (size_t i = 0; i < ids.size(); ++i)
            if (std::abs(controller->getParamNormalized(ids[i]) - expected[i]) > 1.0e-6)
                wrong.push_back(titles[ids[i]]);
        return wrong;
    }

    std::vector<std::string> hostMismatches(const std::vector<Vst::ParamID>& ids, const std::vector<double>& expected)
    {
        syncHostView();
        std::vector<std::string> wrong;
        for (size_t i = 0; i < ids.size(); ++i)
            if (std::abs(hostView[ids[i]] - expected[i]) > 1.0e-6)
                wrong.push_back(titles[ids[i]]);
        return wrong;
    }

    // The processor's values as it saves them: every attribute of its state must be as saved.
    std::vector<std::string> processorMismatches(const vst3host::MemoryStream& saved)
    {
        vst3host::MemoryStream now;
        if (component->getState(&now) != kResultOk)
            return { "(no state)" };
        const auto before = juce::AudioProcessor::getXmlFromBinary(saved.data().data(), (int) saved.data().size());
        const auto after = juce::AudioProcessor::getXmlFromBinary(now.data().data(), (int) now.data().size());
        if (before == nullptr || after == nullptr)
            return { "(unreadable state)" };
        std::vector<std::string> wrong;
        for (int i = 0; i < before->getNumAttributes(); ++i)
        {
            const auto name = before->getAttributeName(i);
            // Whether the values are their slot's own follows when a state comes, not the state:
            // restored into an instance that played, they are a restored state. Nor is when a
            // state was read (after which restore) anything it holds.
            if (name == "_Values_" || name == "_Changed_" || name == "_ReadAfter_")
                continue;
            if (after->getStringAttribute(name) != before->getAttributeValue(i))
                wrong.push_back(name.toStdString());
        }
        for (auto* child : before->getChildIterator())
        {
            const auto* other = after->getChildByName(child->getTagName());
            if (other == nullptr)
                wrong.push_back(child->getTagName().toStdString() + " (element)");
            else
                for (int i = 0; i < child->getNumAttributes(); ++i)
                {
                    const auto name = child->getAttributeName(i);
                    // The plain numbers come back to the last digit or two of a double.
                    const double a = child->getAttributeValue(i).getDoubleValue();
                    const double b = other->getStringAttribute(name).getDoubleValue();
                    if (std::abs(a - b) > 1.0e-12 * std::max(1.0, std::abs(a)))
                        wrong.push_back(child->getTagName().toStdString() + "/" + name.toStdString() + " "
                                        + child->getAttributeValue(i).toStdString() + " -> "
                                        + other->getStringAttribute(name).toStdString());
                }
        }
        return wrong;
    }

    // Lets the host's loop run (with an editor) until a "values changed" notice came after the
    // first `since` ones, ten seconds at most (a busy machine's threads start late): the host
    // hears of a restore once its calls returned.
    void waitForValuesNotice(std::size_t since)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            const auto calls = handler.restartCalls();
            if (std::any_of(calls.begin() + (long) since, calls.end(),
                            [](const auto& c) { return (c.flags & Vst::kParamValuesChanged) != 0; }))
                return;
            idle(1);
        }
    }

    std::thread audio;
    std::atomic<bool> playing{ false };
    std::mutex queueMutex;
    std::condition_variable blockDone;
    std::uint64_t blocksDone = 0;
    std::vector<std::pair<Vst::ParamID, double>> pending, returned;
    std::map<Vst::ParamID, std::string> titles;
    std::map<Vst::ParamID, double> hostView;
};

class Vst3HostRestore : public Vst3HostPlaying, public testing::WithParamInterface<Variant>
{
};

TEST_P(Vst3HostRestore, EveryRestoreLeavesTheSavedValuesAndSendsNoEdits)
{
    const auto variant = GetParam();
    if (variant.editor && ! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    if (variant.audioThread)
        startAudio();

    const auto ids = automatableParameters();
    ASSERT_GT(ids.size(), 50u);
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            titles[info.id] =
                juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) info.title))
                    .toStdString();
    }

    juce::Random random(4509);
    const int rounds = requestedRounds();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int round = 0, controllerRounds = 0, hostRounds = 0, processorRounds = 0;
    std::size_t editsDuringRestores = 0;
    std::map<std::string, int> lostValues;
    const auto more = [&] {
        if (rounds > 0)
            return round < rounds;
        return round < kRounds || juce::Time::getMillisecondCounterHiRes() - started < kTimeBoxMs;
    };
    for (; more(); ++round)
    {
        hostSets(ids, random);
        vst3host::MemoryStream saved, savedController;
        ASSERT_EQ(component->getState(&saved), kResultOk);
        controller->getState(&savedController);
        std::vector<double> expected;
        for (auto id : ids)
            expected.push_back(controller->getParamNormalized(id));

        hostSets(ids, random);
        const auto editsBefore = handler.editCalls().size();
        const auto noticesBefore = handler.restartCalls().size();
        saved.rewind();
        ASSERT_EQ(handler.hostLock([&] { return component->setState(&saved); }), kResultOk);
        saved.rewind();
        const auto readItself = handler.hostLock([&] { return controller->setComponentState(&saved); }) == kResultOk;
        savedController.rewind();
        handler.hostLock([&] { return controller->setState(&savedController); });

        // Read at once, as the validator does, and again after blocks played and the host's
        // loop ran: a late change from before the restore would undo a value then. The host's
        // own copy is read again once its calls returned: by the host itself after a restore
        // whose setComponentState succeeded (as Ardour 7.3 does), else on the notice.
        auto wrong = controllerMismatches(ids, expected);
        if (readItself)
        {
            syncHostView();
            for (auto& [id, value] : hostView)
                value = controller->getParamNormalized(id);
        }
        else
            waitForValuesNotice(noticesBefore);
        auto wrongInHost = hostMismatches(ids, expected);
        if (variant.audioThread)
        {
            waitForBlocks(3);
            takeReturnedChanges();
        }
        idle(5);
        for (const auto& name : controllerMismatches(ids, expected))
            wrong.push_back(name);
        for (const auto& name : hostMismatches(ids, expected))
            wrongInHost.push_back(name);
        const auto wrongInProcessor = processorMismatches(saved);
        editsDuringRestores += handler.editCalls().size() - editsBefore;

        controllerRounds += wrong.empty() ? 0 : 1;
        hostRounds += wrongInHost.empty() ? 0 : 1;
        for (const auto& name : wrongInHost)
            ++lostValues["host: " + name];
        processorRounds += wrongInProcessor.empty() ? 0 : 1;
        for (const auto& name : wrong)
            ++lostValues["controller: " + name];
        for (const auto& name : wrongInProcessor)
            ++lostValues["processor: " + name];
    }
    const auto endedMs = juce::Time::getMillisecondCounterHiRes();
    stopAudio();
    std::cout << "[vst3 restore] rounds ended at " << juce::String(endedMs - startedMs, 1) << " ms" << std::endl;

    std::string lost;
    for (const auto& [name, count] : lostValues)
        lost += " " + name + " x" + std::to_string(count) + ";";
    std::cout << "[vst3 restore] " << variant.name << ": " << round << " rounds, rounds with a value lost "
              << controllerRounds << " (controller) " << hostRounds << " (host) " << processorRounds
              << " (processor); edits during restores " << editsDuringRestores << std::endl;
    report(variant.name);
    EXPECT_EQ(controllerRounds, 0) << lost;
    EXPECT_EQ(hostRounds, 0) << lost;
    EXPECT_EQ(processorRounds, 0) << lost;
    EXPECT_EQ(editsDuringRestores, 0u);
    EXPECT_EQ(handler.editCalls().size(), 0u) << "the host only set values; the plug-in edited none";
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0) << "notices within the host's calls";
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3HostRestore,
                         testing::Values(Variant{ "NoEditor", false, false }, Variant{ "NoEditorPlaying", false, true },
                                         Variant{ "Editor", true, false }, Variant{ "EditorPlaying", true, true }),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// A project file read from a slow disk: the host's stream takes its time inside the restore. When
// it is first read it runs `whileReading` (which starts what is to happen within the call) and
// holds the call until `settled` holds (a minute at most: a busy machine builds a chain late),
// and a little longer, so that a notice sent within the call would reach the host meanwhile.
class SlowStream : public vst3host::MemoryStream
{
public:
    SlowStream(std::function<void()> startWhileReading, std::function<bool()> settledToWaitFor)
        : whileReading(std::move(startWhileReading)), settled(std::move(settledToWaitFor))
    {
    }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (! waited)
        {
            waited = true;
            whileReading();
            const auto until = juce::Time::getMillisecondCounter() + 60000;
            while (! settled() && juce::Time::getMillisecondCounter() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return MemoryStream::read(buffer, numBytes, numBytesRead);
    }
    std::function<void()> whileReading;
    std::function<bool()> settled;
    bool waited = false;
};

// A latency settles on the plug-in's threads while the host is inside a long call (a restore
// from a slow disk, its lock held): the host hears of it once the call returned, never within it.
// The quality is written with one block, whose switch only a later block can take over: the
// host's audio thread plays on only from within the call, so the latency settles there however
// late or soon the plug-in's threads build the chain.
TEST_F(Vst3HostPlaying, ALatencySettledDuringALongHostCallReachesTheHostOnceTheCallReturned)
{
    int32 steps = 0;
    const auto quality = findParameter("Quality", &steps);
    const auto latency = processor->getLatencySamples();
    {
        vst3host::ParameterChanges changes, out;
        int32 index = 0, point = 0;
        handler.hostLock([&] { return controller->setParamNormalized(quality, 1.0); });
        changes.addParameterData(quality, index)->addPoint(0, 1.0, point);
        processBlock(&changes, &out, true);
    }
    SlowStream saved([&] { startAudio(); }, [&] { return processor->getLatencySamples() != latency; });
    ASSERT_EQ(component->getState(&saved), kResultOk);
    ASSERT_EQ(processor->getLatencySamples(), latency) << "the switch was taken over without a block";
    saved.rewind();
    const auto before = handler.restartCalls().size();
    const auto latencyNoticesBefore = handler.noticesWith(Vst::kLatencyChanged);
    // The call's end as the host's lock is let go of, so no notice waiting for it comes earlier.
    double callEnded = 0.0;
    ASSERT_EQ(handler.hostLock([&] {
        const auto result = component->setState(&saved);
        callEnded = juce::Time::getMillisecondCounterHiRes();
        return result;
    }),
              kResultOk);
    ASSERT_NE(processor->getLatencySamples(), latency) << "the switch did not settle within the call";
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (handler.noticesWith(Vst::kLatencyChanged) == latencyNoticesBefore
           && juce::Time::getMillisecondCounter() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A second notice, if one came, comes meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto calls = handler.restartCalls();
    int latencyNotices = 0;
    for (auto i = before; i < calls.size(); ++i)
        if ((calls[i].flags & Vst::kLatencyChanged) != 0)
        {
            ++latencyNotices;
            std::cout << "[vst3 host] latency notice " << juce::String(calls[i].atMs - callEnded, 1)
                      << " ms after the call returned" << std::endl;
            EXPECT_GE(calls[i].atMs, callEnded) << "a notice before the call returned";
            // Told as the call returns, by a thread that a busy machine may run late: far below
            // the four seconds a notice waits for the host's lock.
            EXPECT_LE(calls[i].atMs, callEnded + 2000.0) << "a notice long after the call returned";
        }
    EXPECT_EQ(latencyNotices, 1);
    report("latency settled during a long restore");
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0);
}

// Hosts make the view first and embed it later, and only then lend their run loop. Whatever the
// editor asks of the host while it is built reaches the host once the host's call returned, never
// within it; once embedded, on the host's loop. The window opens on a fresh instance, after a
// program change, after a quality switch whose latency the host was told of, and after a
// restored state.
class Vst3HostEditorOpening : public Vst3HostRestore
{
};

TEST_P(Vst3HostEditorOpening, NeverCallsTheHostWithinItsCalls)
{
    const auto before = GetParam();
    if (std::string(before.name) == "AfterAProgramChange")
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk
                && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                controller->setParamNormalized(info.id, 1.0 / std::max(1, (int) info.stepCount));
        }
    }
    else if (std::string(before.name) == "AfterALatencyChange")
    {
        int32 steps = 0;
        const auto quality = findParameter("Quality", &steps);
        const auto latency = processor->getLatencySamples();
        startAudio();
        // As a host writes while it plays: to the controller, and to the processor with the
        // next block (while the transport runs, the controller alone no longer passes a value
        // on, so a write made after the first block would never reach the processor).
        hostSetsOne(quality, 1.0);
        // The new chain is built on the plug-in's thread, which a busy machine starts late.
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (processor->getLatencySamples() == latency && juce::Time::getMillisecondCounter() < until)
        {
            controller->getParamNormalized(quality);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        waitForBlocks(20);
        controller->getParamNormalized(quality);
        ASSERT_NE(processor->getLatencySamples(), latency) << "the switch never settled";
    }
    else if (std::string(before.name) == "AfterARestore")
    {
        juce::Random random(45);
        hostSets(automatableParameters(), random);
        vst3host::MemoryStream saved;
        ASSERT_EQ(component->getState(&saved), kResultOk);
        hostSets(automatableParameters(), random);
        saved.rewind();
        ASSERT_EQ(component->setState(&saved), kResultOk);
        saved.rewind();
        controller->setComponentState(&saved);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto beforeOpening = handler.restartCalls().size();
    std::size_t afterCreating = 0, beforeEmbedding = 0;
    const bool opened = openEditor([&] {
        afterCreating = handler.restartCalls().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        beforeEmbedding = handler.restartCalls().size();
    });
    if (! opened)
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    const auto afterEmbedding = handler.restartCalls().size();
    idle(600);
    const auto calls = handler.restartCalls();
    std::cout << "[vst3 host] editor opened " << before.name << ": restart requests within the view's making "
              << afterCreating - beforeOpening << ", while it waited " << beforeEmbedding - afterCreating
              << ", within the embedding " << afterEmbedding - beforeEmbedding << ", from the host's loop "
              << calls.size() - afterEmbedding << std::endl;
    for (auto i = beforeOpening; i < calls.size(); ++i)
        std::cout << "[vst3 host]   flags " << calls[i].flags << std::endl;
    report(before.name);
    EXPECT_EQ(handler.restartsWithinLockedCalls.load(), 0) << "a notice within the host's calls";
    for (auto i = afterEmbedding; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].thread, hostThread) << "a notice off the host's loop";
    EXPECT_EQ(handler.editCalls().size(), 0u);
    stopAudio();
    closeEditor();
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3HostEditorOpening,
                         testing::Values(Variant{ "Fresh", true, false }, Variant{ "AfterAProgramChange", true, false },
                                         Variant{ "AfterALatencyChange", true, true },
                                         Variant{ "AfterARestore", true, false }),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// A host's context that counts its references, named as the framework's hosting names its own.
class CountedHostContext : public vst3host::CountedHostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char text[] = "Counting Host";
        for (size_t i = 0; i < sizeof(text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// A host's context can hold work of its own for the instance it came with (the framework's
// hosting queues a restart the plug-in asked off the host's message thread, and runs it on the
// instance as long as the context lives). The factory, handed that context to make the instance,
// must not keep it alive past the instance: once the instance made with it is gone, the host holds
// the only reference, and its context goes with its instance.
TEST_F(Vst3Host, TheFactoryKeepsNoHoldOfAHostContextPastTheInstanceMadeWithIt)
{
    auto* factory3 = vst3host::query<IPluginFactory3>(factory);
    ASSERT_NE(factory3, nullptr);
    CountedHostContext context;
    ASSERT_EQ(factory3->setHostContext(&context), kResultOk);
    factory3->release();

    Vst::IComponent* made = vst3host::makeComponent(*factory);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->initialize(&context), kResultOk);
    EXPECT_GT(context.referencesHeld(), 1u) << "the instance holds the context it was made with";
    made->terminate();
    made->release();
    EXPECT_EQ(context.referencesHeld(), 1u) << "references kept on the host's context after its instance went";
}

} // namespace
