// A host of our own on the plug-in's VST3 interfaces, shared by the VST3 host tests. The
// framework's host hands every restart request to its own message thread, so it cannot show on
// which thread a request came; this one records it. The calling thread is the host's own thread.
#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vst3host
{
using namespace Steinberg;

constexpr double kRate = 44100.0;
constexpr int32 kBlock = 512;

inline bool sameIid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// A host object of one interface, owned by the test for as long as the plug-in may call it, so
// it counts no references.
template <typename Interface> class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        *obj = sameIid(iid, FUnknown::iid) || sameIid(iid, Interface::iid) ? static_cast<Interface*>(this) : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A host object that counts references, as a host must that frees the object once the plug-in
// may still hold it: the host holds the first reference, and the object goes with the last one
// when it was made with `new` (deleteWithLastReference); one the test owns for longer is only
// counted. An interface handed out by queryInterface carries a reference, as COM asks.
template <typename Interface> class CountedHostObject : public HostObject<Interface>
{
public:
    explicit CountedHostObject(bool deleteWithLastReferenceIn = false)
        : deleteWithLastReference(deleteWithLastReferenceIn)
    {
    }
    virtual ~CountedHostObject() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        const auto result = HostObject<Interface>::queryInterface(iid, obj);
        if (result == kResultOk)
            addRef();
        return result;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0 && deleteWithLastReference)
            delete this;
        return left;
    }

    uint32 referencesHeld() const { return references.load(); }

private:
    const bool deleteWithLastReference;
    std::atomic<uint32> references{ 1 };
};

// The lock a host holds around its calls that change the plug-in's values or state (Ardour 7.3
// holds its plug-in's process lock, which is not recursive, around a program change, and takes it
// again in restartComponent). A restart request made while such a call is on the host's stack
// would deadlock that host.
class HostLock
{
public:
    // Makes the host's call with the lock held.
    template <typename Call> auto operator()(Call&& call)
    {
        const std::lock_guard<std::timed_mutex> lock(mutex);
        holder = std::this_thread::get_id();
        const struct Release
        {
            std::atomic<std::thread::id>& heldBy;
            ~Release() { heldBy = std::thread::id(); }
        } release{ holder };
        return call();
    }

    // Makes the call only when the lock is free at once, as a host's audio thread does.
    template <typename Call> bool tryWith(Call&& call)
    {
        const std::unique_lock<std::timed_mutex> lock(mutex, std::try_to_lock);
        if (! lock.owns_lock())
            return false;
        holder = std::this_thread::get_id();
        call();
        holder = std::thread::id();
        return true;
    }

    bool isHeldByThisThread() const { return holder.load() == std::this_thread::get_id(); }

    // Timed, so that a plug-in deadlocking with the host fails its test instead of hanging it.
    std::timed_mutex mutex;

private:
    std::atomic<std::thread::id> holder{};
};

class RecordingHandler : public CountedHostObject<Vst::IComponentHandler>
{
public:
    struct Call
    {
        std::thread::id thread;
        int32 flags;
        double atMs; // the framework's millisecond counter
    };

    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return record(edits, 0); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        const auto result = record(edits, 0, Event{ Event::edit, id, value });
        if (onEdit)
            onEdit(id, value);
        return result;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return record(edits, 0); }
    // Takes the host's lock as Ardour does: a request from another thread waits until the host's
    // call has returned; one made within that call on the host's own stack would never return, so
    // it is counted instead.
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if (hostLock.isHeldByThisThread())
        {
            ++restartsWithinLockedCalls;
            return record(restarts, flags, Event{ Event::valuesChanged, 0, 0.0 });
        }
        if (beforeTakingLock)
            beforeTakingLock(flags);
        std::unique_lock<std::timed_mutex> lock(hostLock.mutex, std::defer_lock);
        if (! lock.try_lock_for(std::chrono::seconds(4)))
        {
            // A real host would wait here for good.
            ++restartsThatGaveUp;
            return kResultFalse;
        }
        const auto result = record(restarts, flags, Event{ Event::valuesChanged, 0, 0.0 });
        if (onRestart)
            onRestart(flags);
        return result;
    }

    HostLock hostLock;
    // Restart requests that came while a call made under the host's lock was on its stack.
    std::atomic<int> restartsWithinLockedCalls{ 0 };
    // Restart requests that waited for the host's lock for seconds: a deadlock with the host.
    std::atomic<int> restartsThatGaveUp{ 0 };

    // What the host does on a restart request beyond recording it (a host that re-activates the
    // plug-in for a new latency, say); called on the requesting thread.
    std::function<void(int32)> onRestart;
    // What happens before the request takes the host's lock (another thread of the host's taking
    // it first, say).
    std::function<void(int32)> beforeTakingLock;
    // What the host does with an edit beyond recording it.
    std::function<void(Vst::ParamID, Vst::ParamValue)> onEdit;

    // What the host does with the values it is told of, in the order told: an edit sets the
    // host's copy of that value; "values changed" has the host read every value again.
    struct Event
    {
        enum Kind
        {
            edit,
            valuesChanged
        } kind;
        Vst::ParamID id;
        double value;
    };

    std::vector<Event> takeEvents()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> taken;
        taken.swap(events);
        return taken;
    }

    std::vector<Call> restartCalls()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return restarts;
    }
    // The notices so far that carried the flag: counted per kind of notice, so a "values changed"
    // folded into a latency notice still counts as heard.
    int noticesWith(int32 flag)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return (int) std::count_if(restarts.begin(), restarts.end(),
                                   [flag](const Call& c) { return (c.flags & flag) != 0; });
    }
    std::vector<Call> editCalls()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return edits;
    }

private:
    tresult record(std::vector<Call>& calls, int32 flags, const Event* event = nullptr)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({ std::this_thread::get_id(), flags, juce::Time::getMillisecondCounterHiRes() });
        if (event != nullptr && (event->kind == Event::edit || (flags & Vst::kParamValuesChanged) != 0))
            events.push_back(*event);
        return kResultOk;
    }
    tresult record(std::vector<Call>& calls, int32 flags, const Event& event) { return record(calls, flags, &event); }

    std::mutex mutex;
    std::vector<Call> restarts, edits;
    std::vector<Event> events;
};

// The handler of a host that counts no references (its addRef answers 1 whatever happened, as
// Ardour's does), kept by the test for as long as it runs.
class CountingNoneHandler final : public RecordingHandler
{
public:
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The host's name, which the plug-in asks for: Ardour (the host whose lock RecordingHandler
// models) hears of what the plug-in changed within its call only after that call, any other host
// as its call returns.
class HostApplication : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const std::string text = this->name;
        for (size_t i = 0; i <= text.size() && i < 128; ++i)
            name[i] = (Vst::TChar) text.c_str()[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    std::string name = "Ardour";
};

// A project's saved state, as the host keeps it.
class MemoryStream : public HostObject<IBStream>
{
public:
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = std::min<size_t>((size_t) std::max(numBytes, 0), bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* from = static_cast<const char*>(buffer);
        bytes.resize(std::max(bytes.size(), position + (size_t) numBytes));
        std::memcpy(bytes.data() + position, from, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekCur ? (int64) position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        position = (size_t) std::clamp<int64>(base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    const std::vector<char>& data() const { return bytes; }
    void rewind() { position = 0; }

private:
    std::vector<char> bytes;
    size_t position = 0;
};

template <typename Interface> Interface* query(FUnknown* object)
{
    void* found = nullptr;
    return object != nullptr && object->queryInterface(Interface::iid, &found) == kResultOk
               ? static_cast<Interface*>(found)
               : nullptr;
}

// A new audio component of the plug-in's, made by its factory (nullptr when it makes none).
inline Vst::IComponent* makeComponent(IPluginFactory& factory)
{
    Vst::IComponent* made = nullptr;
    for (int32 i = 0; i < factory.countClasses() && made == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory.getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            factory.createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&made));
    }
    return made;
}

// The parameter changes of one block, as a host hands them to the plug-in's process call: one
// point at the block's start for each changed parameter.
class ParamQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    explicit ParamQueue(Vst::ParamID idIn) : id(idIn) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back(offset, value);
        return kResultOk;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class ParameterChanges : public HostObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        index = (int32) queues.size();
        queues.push_back(std::make_unique<ParamQueue>(id));
        return queues.back().get();
    }

    // Each parameter's last value in the block.
    std::vector<std::pair<Vst::ParamID, double>> lastValues() const
    {
        std::vector<std::pair<Vst::ParamID, double>> values;
        for (const auto& q : queues)
            if (! q->points.empty())
                values.emplace_back(q->id, q->points.back().second);
        return values;
    }

    std::vector<std::unique_ptr<ParamQueue>> queues;
};

// The values of a host that keeps a copy of each (Ardour 7.3 does): a block's output changes go
// into the copy without telling the host's controls; an edit moves copy and control; "values
// changed" has the host read every value and move the controls, and hand back to the processor,
// only those that differ from its copy. The host calls it under its lock.
class HostValueCopies
{
public:
    HostValueCopies(Vst::IEditController& controllerIn, std::vector<Vst::ParamID> idsIn)
        : controller(controllerIn), ids(std::move(idsIn))
    {
        for (auto id : ids)
            copy[id] = shown[id] = controller.getParamNormalized(id);
    }

    void blockOutput(const ParameterChanges& outputs)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [id, value] : outputs.lastValues())
            if (copy.count(id) != 0)
                copy[id] = value;
    }

    void edited(Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (copy.count(id) != 0)
            copy[id] = shown[id] = value;
    }

    void valuesChanged(ParameterChanges& nextBlockInputs)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto id : ids)
        {
            const auto value = controller.getParamNormalized(id);
            if (copy[id] != value)
            {
                int32 index = 0;
                nextBlockInputs.addParameterData(id, index)->addPoint(0, value, index);
                copy[id] = shown[id] = value;
            }
        }
    }

    std::map<Vst::ParamID, double> controls()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }

private:
    Vst::IEditController& controller;
    const std::vector<Vst::ParamID> ids;
    std::mutex mutex;
    std::map<Vst::ParamID, double> copy, shown;
};

// The host's run loop for an open editor: the plug-in registers its file descriptors and timers,
// and the host calls them on its own thread while it runs the loop.
class RunLoop : public HostObject<Linux::IRunLoop>
{
public:
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back(handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        handlers.erase(
            std::remove_if(handlers.begin(), handlers.end(), [handler](const auto& h) { return h.first == handler; }),
            handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back({ handler, (double) ms, juce::Time::getMillisecondCounterHiRes() + (double) ms });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [handler](const auto& t) { return t.handler == handler; }),
            timers.end());
        return kResultOk;
    }

    // Runs the loop for a while on the calling thread.
    void run(int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        do
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back({ h.second, POLLIN, 0 });
            ::poll(fds.data(), (nfds_t) fds.size(), 2);
            for (const auto& f : fds)
                if ((f.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& h : std::vector<std::pair<Linux::IEventHandler*, int>>(handlers))
                        if (h.second == f.fd)
                            h.first->onFDIsSet(f.fd);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            for (auto timer : std::vector<Timer>(timers))
                if (now >= timer.due)
                {
                    for (auto& t : timers)
                        if (t.handler == timer.handler)
                            t.due = now + t.interval;
                    timer.handler->onTimer();
                }
        } while (juce::Time::getMillisecondCounterHiRes() < until);
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        double interval, due;
    };
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

class PlugFrame : public HostObject<IPlugFrame>
{
public:
    // The frame also lends the host's run loop, as Linux hosts do.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (! sameIid(iid, Linux::IRunLoop::iid))
            return HostObject<IPlugFrame>::queryInterface(iid, obj);
        *obj = &runLoop;
        return kResultOk;
    }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override
    {
        ++resizes;
        return view != nullptr && size != nullptr ? view->onSize(size) : kInvalidArgument;
    }

    // The plug-in's requests to resize its window, each of which a Linux host turns into work on
    // its own window.
    int resizes = 0;

    RunLoop runLoop;
};

// A top-level X window of the host's, which the plug-in's editor is embedded in (made in
// Vst3HostWindow.cpp, away from the framework's headers, which Xlib's macros break).
class ParentWindow
{
public:
    ParentWindow();
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    bool isOpen() const { return display != nullptr; }

    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace vst3host

// The plug-in loaded through its VST3 entry points, activated for real-time processing, with no
// editor open until a test opens one. The test's own thread is the host's.
class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        using namespace vst3host;
        const auto libraries = juce::File(ORV_VST3_BINARY_DIR).findChildFiles(juce::File::findFiles, false, "*.so");
        ASSERT_EQ(libraries.size(), 1) << ORV_VST3_BINARY_DIR;
        module = ::dlopen(libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        auto moduleEntry = reinterpret_cast<bool (*)(void*)>(::dlsym(module, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()>(::dlsym(module, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()>(::dlsym(module, "GetPluginFactory"));
        ASSERT_TRUE(moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
        ASSERT_TRUE(moduleEntry(module));

        factory = getFactory();
        ASSERT_NE(factory, nullptr);
        component = makeComponent(*factory);
        ASSERT_NE(component, nullptr);
        ASSERT_EQ(component->initialize(&host), kResultOk);
        TUID controllerClass{};
        ASSERT_EQ(component->getControllerClassId(controllerClass), kResultOk);
        ASSERT_EQ(
            factory->createInstance(controllerClass, Vst::IEditController::iid, reinterpret_cast<void**>(&controller)),
            kResultOk);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        componentPoint = query<Vst::IConnectionPoint>(component);
        controllerPoint = query<Vst::IConnectionPoint>(controller);
        ASSERT_TRUE(componentPoint != nullptr && controllerPoint != nullptr);
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        controller->setComponentHandler(&handler);

        processor = query<Vst::IAudioProcessor>(component);
        ASSERT_NE(processor, nullptr);
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements(&stereo, 1, &stereo, 1);
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, vst3host::kBlock, vst3host::kRate };
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        EXPECT_EQ(component->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
    }

    void TearDown() override
    {
        closeEditor();
        if (processor != nullptr)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (controller != nullptr)
            controller->setComponentHandler(nullptr);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        }
        for (Steinberg::FUnknown* object :
             std::initializer_list<Steinberg::FUnknown*>{ controllerPoint, componentPoint, processor })
            if (object != nullptr)
                object->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
        // Every reference the plug-in took on the host's handler has been given back; a notice
        // returning from the host may give its own back a moment after the teardown.
        const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (handler.referencesHeld() != 1 && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(handler.referencesHeld(), 1u) << "references the plug-in kept on the host's handler";
    }

    // Lets go of the plug-in in the order Ardour's VST3 host does, the final releases included,
    // and says how long each call took; TearDown then has nothing left to do but unload.
    std::vector<std::pair<std::string, double>> tearDownAsArdourDoes()
    {
        using namespace Steinberg;
        std::vector<std::pair<std::string, double>> took;
        auto timed = [&](const char* what, auto&& call) {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            call();
            took.emplace_back(what, juce::Time::getMillisecondCounterHiRes() - started);
            if (afterTeardownCall)
                afterTeardownCall(what);
        };
        timed("setProcessing(false)", [&] { processor->setProcessing(false); });
        timed("setActive(false)", [&] { component->setActive(false); });
        timed("disconnect", [&] {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        });
        timed("component terminate", [&] { component->terminate(); });
        timed("setComponentHandler(nullptr)", [&] { controller->setComponentHandler(nullptr); });
        timed("controller terminate", [&] { controller->terminate(); });
        timed("release connection points", [&] {
            controllerPoint->release();
            componentPoint->release();
        });
        timed("release processor", [&] { processor->release(); });
        timed("release controller", [&] { controller->release(); });
        timed("release component", [&] { component->release(); });
        controllerPoint = componentPoint = nullptr;
        processor = nullptr;
        controller = nullptr;
        component = nullptr;
        return took;
    }

    // Told on the teardown's thread as each call of tearDownAsArdourDoes has returned.
    std::function<void(const std::string&)> afterTeardownCall;

    // The host moves Quality to its last choice, whose latency differs from the default's.
    struct QualitySwitch
    {
        Steinberg::Vst::ParamID id;
        Steinberg::uint32 latencyBefore;
    };
    QualitySwitch hostSwitchesQualityToItsLastChoice()
    {
        Steinberg::int32 steps = 0;
        const auto id = findParameter("Quality", &steps);
        EXPECT_GE(steps, 1);
        const auto before = processor->getLatencySamples();
        EXPECT_EQ(controller->setParamNormalized(id, 1.0), Steinberg::kResultOk);
        return { id, before };
    }

    Steinberg::Vst::ParamID findParameter(const char* title, Steinberg::int32* steps = nullptr)
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == Steinberg::kResultOk
                && juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) info.title))
                       == title)
            {
                if (steps != nullptr)
                    *steps = info.stepCount;
                return info.id;
            }
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    // One block of silence on the calling thread's behalf, with the given parameter changes (none
    // when null); the plug-in's own changes are left in outputs when given. A playing transport
    // makes the plug-in take its values from the changes only, as while a host plays.
    void processBlock(vst3host::ParameterChanges* inputs = nullptr, vst3host::ParameterChanges* outputs = nullptr,
                      bool playing = false)
    {
        const std::vector<float> silence(vst3host::kBlock, 0.0f);
        std::vector<float> outLeft(vst3host::kBlock);
        process(silence.data(), outLeft.data(), Steinberg::Vst::kRealtime, playing, inputs, outputs);
    }

    // One offline block of a mono signal on both channels, as a host renders an export: the first
    // output channel is written to `out`.
    void processOfflineBlock(const float* in, float* out, vst3host::ParameterChanges* inputs)
    {
        process(in, out, Steinberg::Vst::kOffline, true, inputs, nullptr);
    }

    // One block of `in` on both input channels; the first output channel goes to `out`.
    void process(const float* in, float* out, Steinberg::int32 mode, bool playing, vst3host::ParameterChanges* inputs,
                 vst3host::ParameterChanges* outputs)
    {
        using namespace Steinberg;
        using vst3host::kBlock;
        std::vector<float> left(in, in + kBlock), right(in, in + kBlock), outRight(kBlock);
        float* ins[] = { left.data(), right.data() };
        float* outs[] = { out, outRight.data() };
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
        Vst::ProcessContext context{};
        context.state = playing ? Vst::ProcessContext::kPlaying : 0;
        context.sampleRate = vst3host::kRate;
        Vst::ProcessData data{};
        data.processMode = mode;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = kBlock;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = inputs;
        data.outputParameterChanges = outputs;
        data.processContext = &context;
        processor->process(data);
    }

    // The program parameter, as a host's preset menu reaches the programs, and its last step.
    struct ProgramParameter
    {
        Steinberg::Vst::ParamID id = Steinberg::Vst::kNoParamId;
        Steinberg::int32 last = 0;

        double valueOf(Steinberg::int32 program) const { return (double) program / last; }
    };

    ProgramParameter programParameter()
    {
        using namespace Steinberg;
        ProgramParameter program;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk
                && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                program = { info.id, info.stepCount };
        }
        return program;
    }

    // A program chosen while the host holds its own lock, the one its restartComponent takes (as
    // Ardour holds it around loading a preset); once the program's notice waits for that lock
    // inside the handler, the host lets the lock go and at once tears down in Ardour's order (which
    // takes no such lock), the notice racing it; then up to `noticeWaitMs` for the notice to come
    // out of the handler. The calls of the teardown with their milliseconds; `waiting` counts the
    // notices that waited for the lock.
    std::vector<std::pair<std::string, double>> tearDownUnderHostLock(vst3host::RecordingHandler& handler,
                                                                      std::atomic<int>& waiting, double noticeWaitMs)
    {
        using namespace Steinberg;
        const auto program = programParameter();
        EXPECT_GE(program.last, 1);
        const auto before = handler.noticesWith(Vst::kParamValuesChanged);
        handler.beforeTakingLock = [&](int32) { ++waiting; };
        std::vector<std::pair<std::string, double>> took;
        handler.hostLock([&] {
            controller->setParamNormalized(program.id, program.valueOf(1));
            const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0;
            while (waiting.load() == 0 && juce::Time::getMillisecondCounterHiRes() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return kResultOk;
        });
        took = tearDownAsArdourDoes();
        const auto until = juce::Time::getMillisecondCounterHiRes() + noticeWaitMs;
        while (handler.noticesWith(Vst::kParamValuesChanged) == before && handler.restartsThatGaveUp.load() == 0
               && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handler.beforeTakingLock = nullptr;
        return took;
    }

    // The factory programs in turn, the one a fresh instance has last; the user's slots are empty
    // in a fresh instance, and choosing one changes nothing.
    std::vector<Steinberg::int32> factoryProgramsFreshLast(const ProgramParameter& program)
    {
        std::vector<Steinberg::int32> programs;
        for (Steinberg::int32 p = 1; p <= program.last; ++p)
        {
            Steinberg::Vst::String128 name{};
            controller->getParamStringByValue(program.id, program.valueOf(p), name);
            if (! juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) name))
                      .startsWith("USER"))
                programs.push_back(p);
        }
        programs.push_back(0);
        return programs;
    }

    // Every parameter a host automates, without bypass and program.
    // The automatable parameters but those that reshape the engine (quality, Mixed Phase, fixed
    // latency): a restore of them may change the latency, which the restore tells the host.
    std::vector<Steinberg::Vst::ParamID> valueParameters()
    {
        using namespace Steinberg;
        const juce::StringArray reshaping{ "Quality", "Mixed Phase", "Fixed Latency Mode" };
        std::vector<Vst::ParamID> ids;
        for (const auto id : automatableParameters())
        {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info{};
                if (controller->getParameterInfo(i, info) != kResultOk || info.id != id)
                    continue;
                const juce::String title(
                    juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title)));
                if (! reshaping.contains(title))
                    ids.push_back(id);
            }
        }
        return ids;
    }

    std::vector<Steinberg::Vst::ParamID> automatableParameters()
    {
        using namespace Steinberg;
        std::vector<Vst::ParamID> ids;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk
                && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
                ids.push_back(info.id);
        }
        return ids;
    }

    // Opens the editor as a Linux host does: the view is made, given the frame with the host's
    // run loop, and embedded in the host's window. False when there is no display.
    bool openEditor(const std::function<void()>& beforeEmbedding = {})
    {
        using namespace Steinberg;
        parentWindow = std::make_unique<vst3host::ParentWindow>();
        if (! parentWindow->isOpen())
        {
            parentWindow.reset();
            return false;
        }
        view = handler.hostLock([&] { return controller->createView(Vst::ViewType::kEditor); });
        if (view == nullptr)
            return false;
        if (beforeEmbedding)
            beforeEmbedding();
        view->setFrame(&frame);
        if (handler.hostLock([&] {
                return view->attached(reinterpret_cast<void*>(parentWindow->window), kPlatformTypeX11EmbedWindowID);
            })
            != kResultOk)
        {
            view->release();
            view = nullptr;
            return false;
        }
        return true;
    }

    void closeEditor()
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame(nullptr);
            view->release();
            view = nullptr;
        }
        parentWindow.reset();
    }

    // Lets time pass on the host's thread: with an editor open the host runs its loop meanwhile.
    void idle(int milliseconds)
    {
        if (view != nullptr)
            frame.runLoop.run(milliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    std::size_t countOffThisThread(const std::vector<vst3host::RecordingHandler::Call>& calls) const
    {
        return (std::size_t) std::count_if(calls.begin(), calls.end(),
                                           [this](const auto& c) { return c.thread != hostThread; });
    }

    void report(const char* what)
    {
        const auto restarts = handler.restartCalls();
        const auto edits = handler.editCalls();
        std::cout << "[vst3 host] " << what << ": restart requests " << restarts.size() << ", off the host's thread "
                  << countOffThisThread(restarts) << "; edits " << edits.size() << ", off the host's thread "
                  << countOffThisThread(edits) << std::endl;
        for (const auto& c : restarts)
            if (c.thread != hostThread)
                std::cout << "[vst3 host]   off the host's thread: flags " << c.flags << " at "
                          << juce::String(c.atMs - startedMs, 1) << " ms" << std::endl;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    const double startedMs = juce::Time::getMillisecondCounterHiRes();
    vst3host::HostApplication host;
    vst3host::RecordingHandler handler;
    vst3host::PlugFrame frame;
    std::unique_ptr<vst3host::ParentWindow> parentWindow;
    Steinberg::IPlugView* view = nullptr;
    void* module = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};
