// A plug-in loaded with no window open and no audio running costs its host about nothing: its
// threads sleep until something happens instead of looking every millisecond. Loaded through its
// VST3 and LV2 entry points by hosts of our own, which start no threads that would be counted
// with the plug-in's.

#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "host/Vst3TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <csignal>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the kernel counts for one thread of this process.
struct ThreadCounts
{
    // Voluntary context switches: each time the thread went to sleep, so one per wake-up. A busy
    // machine taking the processor away from a running thread (an involuntary switch) adds none.
    long long wakeUps = 0;
    long long cpuNs = 0; // time on a core
};

std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        ids.insert(task.getFileName().getIntValue());
    return ids;
}

juce::String threadName(int id)
{
    return juce::File("/proc/self/task/" + juce::String(id) + "/comm").loadFileAsString().trim();
}

// False when the thread has ended.
bool readCounts(int id, ThreadCounts& counts)
{
    const auto folder = "/proc/self/task/" + std::to_string(id);
    std::ifstream status(folder + "/status");
    std::ifstream schedstat(folder + "/schedstat");
    if (! status || ! schedstat)
        return false;
    counts = {};
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            counts.wakeUps += std::stoll(line.substr(line.find(':') + 1));
    schedstat >> counts.cpuNs;
    return true;
}

// When the thread last ran, on the scheduler's clock in milliseconds (the kernel's per-thread
// scheduler figures, where it keeps them); -1 when it does not show it or the thread has ended.
// The kernel shows 0 for a thread woken onto another processor until it has run there: that is
// no time at all (it would put the sleep's start at the boot), so it is unknown too.
double lastRanMs(const std::string& task)
{
    std::ifstream sched(task + "/sched");
    for (std::string line; std::getline(sched, line);)
        if (line.rfind("se.exec_start", 0) == 0)
        {
            const double ms = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
            return ms > 0.0 ? ms : -1.0;
        }
    return -1.0;
}

// How the plug-in's message thread left its sleep (it sleeps kSleepTimeOutMs when nothing wakes
// it), told from outside. When the wake is sent, the kernel's figures say how long ago the
// thread last ran, which for a sleeping thread is when its sleep began. What it did sooner after
// that than the sleep's time-out, it did because it was woken, however late a busy machine let
// it run.
class SleepWatch
{
public:
    static constexpr double kSleepTimeOutMs = 10000.0;
    // What ended sooner into the sleep than this was woken. A thread never woken ends at the
    // time-out, which the figures here can place early: the kernel's figure of when this thread
    // last ran is as old as its last accounting, so work the host did just before the wake (2 ms
    // of it was enough) moves the sleep's start that much later, and a thread left asleep passed
    // as woken just under the time-out. A quarter of the time-out is far more than that error,
    // and leaves a woken thread (woken at most half-way into its sleep, see freshSleep) as long
    // to run again as a busy machine takes.
    static constexpr double kWokenBeforeMs = 0.75 * kSleepTimeOutMs;

    explicit SleepWatch(int threadId)
        : task("/proc/self/task/" + std::to_string(threadId)), watcher([this] {
              while (watching.load())
              {
                  if (! juce::File(task).isDirectory())
                  {
                      ended = juce::Time::getMillisecondCounterHiRes();
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~SleepWatch() { stop(); }

    // Lets the host idle until the thread's sleep is at most half its time-out old (a sleep that
    // began earlier ends by itself before long and a new one starts), so a wake sent now that comes
    // late on a busy machine still comes well before the sleep could time out.
    void freshSleep(const std::function<void(int)>& hostIdles) const
    {
        const double firstRanMs = lastRanMs(task);
        const auto until = juce::Time::getMillisecondCounterHiRes() + kSleepTimeOutMs + 2000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            const double ownMs = lastRanMs("/proc/thread-self"), threadMs = lastRanMs(task);
            if (ownMs < 0.0 || threadMs < 0.0 || ownMs - threadMs < 0.5 * kSleepTimeOutMs || threadMs != firstRanMs)
            {
                freshSleepBegan = threadMs;
                return;
            }
            hostIdles(20);
        }
    }

    // The thread is about to be woken: notes when its sleep began, as far as the kernel shows.
    void wakeComes()
    {
        const double nowMs = juce::Time::getMillisecondCounterHiRes();
        // This thread runs now, so its own figure is the scheduler's clock of now.
        const double ownLastRanMs = lastRanMs("/proc/thread-self");
        const double threadLastRanMs = lastRanMs(task);
        if (ownLastRanMs >= 0.0 && threadLastRanMs >= 0.0)
        {
            // A thread's last run never moves back, and no sleep lasts past its time-out: a
            // figure that says otherwise is none the check can use.
            const bool possible =
                threadLastRanMs >= freshSleepBegan && ownLastRanMs - threadLastRanMs <= kSleepTimeOutMs + kLateRunMs;
            if (possible)
                sleptFrom = nowMs - std::max(0.0, ownLastRanMs - threadLastRanMs);
        }
        else if (ownLastRanMs >= 0.0 && ! juce::File(task).isDirectory())
            sleptFrom = nowMs; // its figures go as it ends: ending before the wake, no sleep ran out
    }
    // Stops watching (its own thread would count among the plug-in's new ones).
    void stop()
    {
        watching = false;
        if (watcher.joinable())
            watcher.join();
    }
    // Waits, with the host idling, until the thread has ended or its sleep would have timed out
    // long ago.
    bool waitForEnd(const std::function<void(int)>& hostIdles) const
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + kSleepTimeOutMs + 5000.0;
        while (ended.load() == 0.0 && juce::Time::getMillisecondCounterHiRes() < until)
            hostIdles(50);
        return ended.load() != 0.0;
    }
    double endedMs() const { return ended.load(); }
    // Whether the kernel showed when the sleep began.
    bool sleepStartKnown() const { return sleptFrom >= 0.0; }
    // How far into its last sleep something came: less than the time-out, it was woken.
    double intoTheSleepMs(double atMs) const { return atMs - sleptFrom; }
    // The same for the log, or that the kernel did not show it.
    juce::String intoTheSleepText(double atMs) const
    {
        return sleepStartKnown() ? juce::String(intoTheSleepMs(atMs), 1) + " ms into"
                                 : juce::String("unknown time into");
    }

private:
    // How late a busy machine may run a thread whose sleep timed out.
    static constexpr double kLateRunMs = 2000.0;
    const std::string task;
    std::atomic<bool> watching{ true };
    std::atomic<double> ended{ 0.0 };
    double sleptFrom = -1.0;
    // When the sleep freshSleep found began (-1: none found).
    mutable double freshSleepBegan = -1.0;
    std::thread watcher;
};

// The threads that appeared since it was made: the loaded plug-in's.
class NewThreads
{
public:
    std::set<int> ids() const
    {
        std::set<int> added;
        for (const int id : threadIds())
            if (before.count(id) == 0)
                added.insert(id);
        return added;
    }

    // The plug-in's message thread: the only new one with no name of its own (the framework's
    // name for it is longer than the kernel keeps, so it shows the process's name).
    int findMessageThread() const
    {
        const auto processName = juce::File("/proc/self/comm").loadFileAsString().trim();
        int found = 0;
        for (const int id : ids())
            if (threadName(id) == processName)
            {
                if (found != 0)
                    return 0;
                found = id;
            }
        return found;
    }

    struct Rest
    {
        double wakeUpsPerSecond = 0.0;
        double percentOfACore = 0.0;
        juce::String perThread;
    };

    // Counts the new threads' wake-ups and time on a core while the host's thread does what it is
    // given for the time given (a thread that ends meanwhile counts for nothing).
    Rest measure(int milliseconds, const std::function<void(int)>& hostIdles) const
    {
        std::map<int, ThreadCounts> start;
        for (const int id : ids())
            readCounts(id, start[id]);
        const auto startedMs = juce::Time::getMillisecondCounterHiRes();
        hostIdles(milliseconds);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startedMs) / 1000.0;
        Rest rest;
        long long wakeUps = 0, cpuNs = 0;
        for (const auto& [id, first] : start)
        {
            ThreadCounts last;
            // A thread's counts only grow: smaller ones belong to a thread that ended and left
            // its number to a new one, which counts from its own start.
            if (! readCounts(id, last) || last.wakeUps < first.wakeUps || last.cpuNs < first.cpuNs)
                continue;
            wakeUps += last.wakeUps - first.wakeUps;
            cpuNs += last.cpuNs - first.cpuNs;
            rest.perThread << threadName(id) << " "
                           << juce::String((double) (last.wakeUps - first.wakeUps) / seconds, 1) << "/s "
                           << juce::String(1e-7 * (double) (last.cpuNs - first.cpuNs) / seconds, 3) << " %; ";
        }
        rest.wakeUpsPerSecond = (double) wakeUps / seconds;
        rest.percentOfACore = 100.0 * (double) cpuNs / (seconds * 1e9);
        return rest;
    }

private:
    const std::set<int> before = threadIds();
};

// With nothing happening, a plug-in's threads together may wake a few times a second (the timer
// thread's once-a-second look among them); looking every millisecond would be several hundred, at
// 5-9 % of a core. Over half a minute they take about 0.1 % of a core; over these few seconds on a
// busy machine one slow look of the refresh thread's can take a few tenths on its own.
// The host's last call may have set work going (a refresh a closing window asked for), which a
// busy machine runs late: the measure starts once half a second has passed in which the threads
// took under half a percent of a core (five seconds at most, so threads that never rest are still
// measured, and fail).
void expectAtRest(const NewThreads& threads, const char* what, const std::function<void(int)>& hostIdles)
{
    ASSERT_FALSE(threads.ids().empty()) << what << ": the plug-in started no thread";
    for (int settling = 0; settling < 10; ++settling)
        if (threads.measure(500, hostIdles).percentOfACore < 0.5)
            break;
    // ORV_REST_SECONDS measures longer, for figures steadier than the check needs.
    const auto* seconds = std::getenv("ORV_REST_SECONDS");
    const auto rest = threads.measure(seconds != nullptr ? 1000 * std::atoi(seconds) : 3000, hostIdles);
    std::cout << "[at rest] " << what << ": " << juce::String(rest.wakeUpsPerSecond, 1) << " wake-ups a second, "
              << juce::String(rest.percentOfACore, 3) << " % of a core (" << rest.perThread << ")" << std::endl;
    EXPECT_LT(rest.wakeUpsPerSecond, 20.0) << what << ": " << rest.perThread;
    EXPECT_LT(rest.percentOfACore, 1.0) << what << ": " << rest.perThread;
}

// The LV2 plug-in instantiated and activated through its entry points, as a host does before it
// plays; no port is connected and no block is run. A host of our own: the framework's LV2 host
// runs a worker thread of its own that would be counted with the plug-in's.
class Lv2Instance
{
public:
    Lv2Instance()
    {
        const juce::File bundle(ORV_LV2_BUNDLE);
        const auto binaries = bundle.findChildFiles(juce::File::findFiles, false, "*.so");
        if (binaries.size() != 1)
            return;
        // Stays loaded: the framework in it keeps singletons until the process exits.
        library = ::dlopen(binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        if (auto entry = (LV2_Descriptor_Function)::dlsym(library, "lv2_descriptor"))
            descriptor = entry(0);
        if (descriptor == nullptr)
            return;
        options = { { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                      &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), map(LV2_ATOM__Int),
                      &minBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature{ LV2_URID__map, &uridMap };
        const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature{ LV2_OPTIONS__options, options.data() };
        const LV2_Feature* features[] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };
        const auto path = bundle.getFullPathName().toStdString() + "/";
        handle = descriptor->instantiate(descriptor, 48000.0, path.c_str(), features);
        if (handle != nullptr)
            descriptor->activate(handle);
    }

    ~Lv2Instance() { unload(); }

    void unload()
    {
        if (handle == nullptr)
            return;
        descriptor->deactivate(handle);
        descriptor->cleanup(handle);
        handle = nullptr;
    }

    bool valid() const { return handle != nullptr; }
    LV2_Handle lv2Handle() const { return handle; }
    const LV2UI_Descriptor* uiDescriptor() const
    {
        auto entry = (LV2UI_DescriptorFunction)::dlsym(library, "lv2ui_descriptor");
        return entry != nullptr ? entry(0) : nullptr;
    }
    LV2_URID_Map* mapFeature() { return &uridMap; }

private:
    LV2_URID map(const char* uri) { return mapUri(this, uri); }
    static LV2_URID mapUri(LV2_URID_Map_Handle self, const char* uri)
    {
        auto& ids = static_cast<Lv2Instance*>(self)->ids;
        return ids.emplace(uri, (LV2_URID) ids.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map uridMap{ this, &Lv2Instance::mapUri };
    int32_t blockLength = 512, minBlockLength = 1;
    std::vector<LV2_Options_Option> options;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
};

void hostSleeps(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TEST(Lv2AtRest, ThePluginsThreadsSleepWithNoWindowAndNoAudioAndEndWithIt)
{
    const NewThreads threads;
    Lv2Instance instance;
    ASSERT_TRUE(instance.valid());
    expectAtRest(threads, "LV2 with no window", hostSleeps);
    const auto messageThread = threads.findMessageThread();
    ASSERT_NE(messageThread, 0) << "no message thread of the plug-in's found";

    // While the host asks for a window, its loop drives the plug-in's messages and the plug-in's
    // thread stops; a host that gives no window to embed in gets no window, and its answer, at
    // once, not when the sleeping thread would have looked again.
    const auto* ui = instance.uiDescriptor();
    ASSERT_NE(ui, nullptr);
    const LV2_Feature instanceFeature{ LV2_INSTANCE_ACCESS_URI, instance.lv2Handle() };
    const LV2_Feature mapFeature{ LV2_URID__map, instance.mapFeature() };
    const LV2_Feature* features[] = { &instanceFeature, &mapFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    const auto writeNothing = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    {
        SleepWatch asked(messageThread);
        asked.freshSleep(hostSleeps);
        asked.wakeComes();
        EXPECT_EQ(
            ui->instantiate(ui, "urn:orvanel:tessaly-m", ORV_LV2_BUNDLE, writeNothing, nullptr, &widget, features),
            nullptr);
        const double answeredMs = juce::Time::getMillisecondCounterHiRes();
        const double intoTheSleepMs = asked.intoTheSleepMs(answeredMs);
        std::cout << "[at rest] LV2: the window's answer came " << asked.intoTheSleepText(answeredMs)
                  << " the plug-in's thread's sleep" << std::endl;
        if (asked.sleepStartKnown())
        {
            EXPECT_LT(intoTheSleepMs, SleepWatch::kWokenBeforeMs) << "the host waited for the plug-in's thread";
        }
    }
    expectAtRest(threads, "LV2 after the host asked for a window", hostSleeps);

    // Unloading ends the plug-in's message thread at once: woken, not at its sleep's time-out.
    const auto lastMessageThread = threads.findMessageThread();
    ASSERT_NE(lastMessageThread, 0) << "no message thread of the plug-in's found";
    SleepWatch unloaded(lastMessageThread);
    unloaded.freshSleep(hostSleeps);
    unloaded.wakeComes();
    instance.unload();
    const auto unloadedMs = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(juce::File("/proc/self/task/" + juce::String(lastMessageThread)).isDirectory())
        << "the message thread outlived the plug-in";
    unloaded.stop();
    const double intoTheSleepMs = unloaded.intoTheSleepMs(unloadedMs);
    std::cout << "[at rest] LV2: unloaded " << unloaded.intoTheSleepText(unloadedMs) << " the plug-in's thread's sleep"
              << std::endl;
    if (unloaded.sleepStartKnown())
    {
        EXPECT_LT(intoTheSleepMs, SleepWatch::kWokenBeforeMs)
            << "unloading waited for the message thread's sleep to time out";
    }
}

// The same through the VST3 interfaces, where the plug-in's message thread gives way to the
// host's run loop while an editor is open and takes over again once it has closed.
class Vst3HostAtRest : public Vst3Host
{
protected:
    void SetUp() override
    {
        threads = std::make_unique<NewThreads>();
        Vst3Host::SetUp();
    }
    std::unique_ptr<NewThreads> threads;
};

TEST_F(Vst3HostAtRest, TheMessageThreadSleepsEndsAtOnceForAnEditorAndSleepsAgainAfter)
{
    const auto hostIdles = [this](int ms) { idle(ms); };
    expectAtRest(*threads, "VST3 with no editor", hostIdles);

    for (int round = 0; round < 2; ++round)
    {
        const auto messageThread = threads->findMessageThread();
        ASSERT_NE(messageThread, 0) << "round " << round << ": no message thread of the plug-in's";

        // The editor takes the host's loop as its own when it is attached: the plug-in's thread
        // must end then, woken from its sleep, not when the sleep times out.
        SleepWatch attached(messageThread);
        // Asleep for a while first, so that a wake-up that never comes would show.
        idle(1200);
        attached.freshSleep(hostIdles);
        const bool opened = openEditor([&] { attached.wakeComes(); });
        // Left asleep, the thread would go on until its sleep's time-out; told, it ends as soon
        // as the machine lets it run. Waited for past the time-out, so either shows.
        const bool ended = opened && attached.waitForEnd(hostIdles);
        attached.stop();
        if (! opened)
            ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
        ASSERT_TRUE(ended) << "round " << round << ": the message thread went on with the editor open";
        const double intoTheSleepMs = attached.intoTheSleepMs(attached.endedMs());
        std::cout << "[at rest] round " << round << ": the message thread ended "
                  << attached.intoTheSleepText(attached.endedMs()) << " its last sleep" << std::endl;
        if (attached.sleepStartKnown())
        {
            EXPECT_LT(intoTheSleepMs, SleepWatch::kWokenBeforeMs)
                << "round " << round << ": the message thread slept until its time-out with the editor open";
        }

        closeEditor();
        // Timers the window started that outlive it wake the timer thread a few times a second.
        expectAtRest(*threads, "VST3 after its editor closed", hostIdles);
    }
}

// Holds threads of this process where they are, as a debugger or a machine too busy to run them
// would: a signal makes each run a handler that waits on a pipe until lift() writes to it.
class ThreadHold
{
public:
    ThreadHold()
    {
        if (::pipe(gate) != 0)
            gate[0] = gate[1] = -1;
        struct sigaction action
        {
        };
        action.sa_handler = &ThreadHold::held;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber(), &action, &previous);
    }
    ~ThreadHold()
    {
        lift();
        ::sigaction(signalNumber(), &previous, nullptr);
        ::close(gate[0]);
        ::close(gate[1]);
    }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    // Holds the thread once it runs its handler, which this waits for.
    bool hold(int threadId)
    {
        const int before = entered.load();
        if (gate[0] < 0 || ::syscall(SYS_tgkill, ::getpid(), threadId, signalNumber()) != 0)
            return false;
        ++holding;
        const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (entered.load() == before && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return entered.load() != before;
    }

    void lift()
    {
        for (; holding > 0; --holding)
        {
            const char one = 1;
            [[maybe_unused]] const auto written = ::write(gate[1], &one, 1);
        }
    }

private:
    static int signalNumber() { return SIGRTMIN + 8; }
    static void held(int)
    {
        ++entered;
        char one;
        [[maybe_unused]] const auto got = ::read(gate[0], &one, 1);
    }

    static inline int gate[2] = { -1, -1 };
    static inline std::atomic<int> entered{ 0 };
    int holding = 0;
    struct sigaction previous
    {
    };
};

// The framework stops its timer thread as the plug-in's last instance goes. Where that thread
// cannot run (a debugger holds it, or a machine too busy to give it a core) the framework used
// to give up after 4 s and cancel it, and a thread cancelled inside its loop takes the whole
// process with it (its unwinding meets the thread's catch-all, and the C library aborts): the
// host went down at the teardown. The last release now waits until the thread has ended.
class Vst3HostUnloading : public Vst3HostAtRest
{
};

TEST_F(Vst3HostUnloading, TheLastReleaseWaitsForAHeldTimerThreadAndNeverCancelsIt)
{
    // The plug-in's timer thread, started on its message thread once the plug-in's first timer
    // runs (its window's; with nothing named so among the host's threads). It stays once the
    // window has closed.
    if (! openEditor())
        ORV_LEAVE_WITHOUT_DISPLAY("the editor needs an X display");
    idle(200);
    closeEditor();
    std::vector<int> timerThreads;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (timerThreads.empty() && juce::Time::getMillisecondCounterHiRes() < until)
    {
        for (const int id : threads->ids())
            if (threadName(id) == "JUCE Timer")
                timerThreads.push_back(id);
        if (timerThreads.empty())
            idle(20);
    }
    ASSERT_FALSE(timerThreads.empty()) << "no timer thread of the plug-in's found";

    // Held longer than the framework's bound from the moment the teardown starts.
    static constexpr int kHeldMs = 6000;
    ThreadHold hold;
    for (const int id : timerThreads)
        ASSERT_TRUE(hold.hold(id)) << "thread " << id << " could not be held";
    std::thread lifter([&hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
        hold.lift();
    });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    tearDownAsArdourDoes();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    lifter.join();
    std::cout << "[at rest] the last release with the timer thread held " << kHeldMs << " ms took "
              << juce::String(tookMs, 0) << " ms" << std::endl;
    // Still here: the thread was let end on its own, and it has (its last steps out of the
    // kernel may come a moment after the release returned).
    const auto gone = [&timerThreads] {
        return std::none_of(timerThreads.begin(), timerThreads.end(),
                            [](int id) { return juce::File("/proc/self/task/" + juce::String(id)).isDirectory(); });
    };
    const auto endBy = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! gone() && juce::Time::getMillisecondCounterHiRes() < endBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gone()) << "the timer thread outlived the plug-in";
}
} // namespace
