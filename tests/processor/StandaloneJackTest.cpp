// The standalone application's audio devices come from the framework build every binary here
// links: with a JACK server running, its device manager lists JACK beside ALSA and plays
// through it. The test starts a server of its own (the dummy back end, under a name no other
// server uses) and skips when none can start here; on CI, which installs one, it fails.

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestEnvironment.h"

extern char** environ;

namespace
{
constexpr const char* kCiHasJack = "CI's set-up installs jackd, whose dummy back end needs no sound card";

// A JACK server on the dummy back end, for the test's life, found by clients through the server
// name in the environment.
class DummyJackServer
{
public:
    // Clients made from now on look for this server; it runs from start(), at once unless told.
    // A server in synchronous mode starts a cycle only once every client has ended the last one,
    // so a slow client makes its cycles late, as a loaded machine does.
    explicit DummyJackServer(bool startNow = true, bool synchronous = false) : waitsForClients(synchronous)
    {
        // One test server at a time on this machine: servers starting together share the JACK
        // library's registry in shared memory, and a client of one then now and then finds none.
        lockFd = ::open(ORV_BINARY_DIR "/orv-test-jack.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lockFd >= 0)
            ::flock(lockFd, LOCK_EX);
        name = "orv-test-" + juce::String((int) ::getpid()) + "-" + juce::String(juce::Random().nextInt(100000));
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            previousName = old;
        ::setenv("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        // No device reservation through the session bus (there may be none), no real-time
        // scheduling (a container may not allow it).
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        if (startNow)
            start();
    }

    void start()
    {
        const auto jackd = findJackd();
        if (jackd.isEmpty())
        {
            problem = "no jackd installed";
            return;
        }
        juce::StringArray args{ jackd, "-n", name, "--no-realtime" };
        if (waitsForClients)
            args.addArray(juce::StringArray{ "-S", "-t", "5000" });
        args.addArray(juce::StringArray{ "-d", "dummy", "-r", "48000", "-p", "256" });
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.toRawUTF8()));
        argv.push_back(nullptr);
        // Its messages go nowhere; the test reads the server's state through clients.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        {
            pid = -1;
            problem = "jackd did not start";
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~DummyJackServer()
    {
        // Asked to stop, the server removes its shared memory; it is killed only when it hangs.
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            int status = 0;
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            while (::waitpid(pid, &status, WNOHANG) == 0)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                juce::Thread::sleep(20);
            }
        }
        if (previousName.isNotEmpty())
            ::setenv("JACK_DEFAULT_SERVER", previousName.toRawUTF8(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
        if (lockFd >= 0)
            ::close(lockFd);
    }

    bool isRunning()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            problem = "jackd stopped (exit status " + juce::String(WEXITSTATUS(status)) + ")";
            return false;
        }
        return true;
    }

    juce::String problem;

private:
    static juce::String findJackd()
    {
        for (const char* dir : { "/usr/bin", "/usr/local/bin" })
            if (juce::File(dir).getChildFile("jackd").existsAsFile())
                return juce::File(dir).getChildFile("jackd").getFullPathName();
        return {};
    }

    pid_t pid = -1;
    int lockFd = -1;
    bool waitsForClients = false;
    juce::String name, previousName;
};

juce::AudioIODeviceType* findType(juce::AudioDeviceManager& manager, const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}

struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear(outputs[ch], numSamples);
        lastOutputs = numOutputs;
        samples += numSamples;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    std::atomic<long long> samples{ 0 };
    std::atomic<int> lastOutputs{ 0 };
};

// Waits until the server accepts clients and the type lists its devices; empty when it never does.
juce::StringArray waitForOutputs(DummyJackServer& server, juce::AudioIODeviceType& jack)
{
    juce::StringArray outputs;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (outputs.isEmpty() && server.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        jack.scanForDevices();
        outputs = jack.getDeviceNames(false);
        if (outputs.isEmpty())
            juce::Thread::sleep(100);
    }
    return outputs;
}

// How often a client of this process lost its server (one that stopped, or a stalled server
// that dropped it). After such a loss the JACK library's next jack_client_open in the process
// closes and deletes every client the process still has, the test's own among them, without a
// word to their owners: a client opened before a loss is never touched again.
std::atomic<int> serverLosses{ 0 };

// The server's view, through the JACK library itself: the connected ports of the client that
// owns the given ports.
struct JackProbe
{
    JackProbe()
    {
        library = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        open = reinterpret_cast<void* (*) (const char*, int, int*, ...)>(::dlsym(library, "jack_client_open"));
        close = reinterpret_cast<int (*)(void*)>(::dlsym(library, "jack_client_close"));
        getPorts = reinterpret_cast<const char** (*) (void*, const char*, const char*, unsigned long)>(
            ::dlsym(library, "jack_get_ports"));
        portByName = reinterpret_cast<void* (*) (void*, const char*)>(::dlsym(library, "jack_port_by_name"));
        connections = reinterpret_cast<int (*)(const void*)>(::dlsym(library, "jack_port_connected"));
        release = reinterpret_cast<void (*)(void*)>(::dlsym(library, "jack_free"));
        connect = reinterpret_cast<int (*)(void*, const char*, const char*)>(::dlsym(library, "jack_connect"));
        disconnect = reinterpret_cast<int (*)(void*, const char*, const char*)>(::dlsym(library, "jack_disconnect"));
        setProcess = reinterpret_cast<int (*)(void*, int (*)(unsigned, void*), void*)>(
            ::dlsym(library, "jack_set_process_callback"));
        activate = reinterpret_cast<int (*)(void*)>(::dlsym(library, "jack_activate"));
        onShutdown = reinterpret_cast<void (*)(void*, void (*)(int, const char*, void*), void*)>(
            ::dlsym(library, "jack_on_info_shutdown"));
        if (open == nullptr || close == nullptr || getPorts == nullptr || portByName == nullptr
            || connections == nullptr || release == nullptr || connect == nullptr || disconnect == nullptr
            || setProcess == nullptr || activate == nullptr || onShutdown == nullptr)
            return;
        lossesAtOpen = serverLosses.load();
        client = open("orv-probe", 1 /* JackNoStartServer */, nullptr);
        if (client != nullptr)
            onShutdown(client, &serverLost, nullptr);
    }
    ~JackProbe()
    {
        // Closed only while the JACK library cannot have deleted it: no client of the process
        // lost its server since it opened, and the test did not end early (a device that failed
        // to open may have lost its own, unseen here). One left open is the library's to clean
        // up at the process's next open, once the test's server has stopped.
        if (client != nullptr)
        {
            if (serverLosses.load() != lossesAtOpen || ::testing::Test::HasFailure())
                return; // the library stays loaded under the client's threads
            // Cycles that sleep on a synchronous server hold the library's client lock nearly all
            // the time, and closing waits for that lock: end the sleeps first, or the close may
            // wait for as long as the server runs.
            cycleMilliseconds = 0;
            close(client);
        }
        if (library != nullptr)
            ::dlclose(library);
    }

    static void serverLost(int, const char*, void*) { ++serverLosses; }

    // The ports whose full names match the pattern, with how many connections each has.
    std::vector<std::pair<juce::String, int>> ports(const juce::String& pattern)
    {
        std::vector<std::pair<juce::String, int>> found;
        if (client == nullptr)
            return found;
        if (const char** names = getPorts(client, pattern.toRawUTF8(), nullptr, 0))
        {
            for (const char** n = names; *n != nullptr; ++n)
                found.emplace_back(juce::String::fromUTF8(*n), connections(portByName(client, *n)));
            release(names);
        }
        return found;
    }

    void* library = nullptr;
    void* client = nullptr;
    void* (*open)(const char*, int, int*, ...) = nullptr;
    int (*close)(void*) = nullptr;
    const char** (*getPorts)(void*, const char*, const char*, unsigned long) = nullptr;
    void* (*portByName)(void*, const char*) = nullptr;
    int (*connections)(const void*) = nullptr;
    void (*release)(void*) = nullptr;
    // Takes the given time over each of its cycles: on a synchronous server, every cycle then
    // comes that late.
    bool slowDownEveryCycle(int milliseconds)
    {
        cycleMilliseconds = milliseconds;
        return client != nullptr && setProcess(client, &sleepThroughCycle, this) == 0 && activate(client) == 0;
    }

    static int sleepThroughCycle(unsigned, void* self)
    {
        if (const int milliseconds = static_cast<JackProbe*>(self)->cycleMilliseconds.load(); milliseconds > 0)
            juce::Thread::sleep(milliseconds);
        return 0;
    }

    int (*connect)(void*, const char*, const char*) = nullptr;
    int (*disconnect)(void*, const char*, const char*) = nullptr;
    int (*setProcess)(void*, int (*)(unsigned, void*), void*) = nullptr;
    int (*activate)(void*) = nullptr;
    void (*onShutdown)(void*, void (*)(int, const char*, void*), void*) = nullptr;
    std::atomic<int> cycleMilliseconds{ 0 };
    int lossesAtOpen = 0;
};

TEST(StandaloneDevices, JackIsOfferedAndPlaysWhenAServerRuns)
{
    {
        // Offered by the build even without a server: the type is there, with no devices.
        juce::AudioDeviceManager manager;
        EXPECT_NE(findType(manager, "JACK"), nullptr) << "the framework was built without JACK";
        EXPECT_NE(findType(manager, "ALSA"), nullptr);
    }

    DummyJackServer server;
    if (! server.isRunning())
        ORV_LEAVE_UNLESS_ON_CI("no JACK server here: " + server.problem, kCiHasJack);

    juce::AudioDeviceManager manager;
    auto* jack = findType(manager, "JACK");
    ASSERT_NE(jack, nullptr);
    // The server takes a moment to accept clients; it never takes seconds.
    const juce::StringArray outputs = waitForOutputs(server, *jack);
    if (outputs.isEmpty())
        ORV_LEAVE_UNLESS_ON_CI("the JACK server accepted no client", kCiHasJack);

    manager.setCurrentAudioDeviceType("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    manager.getAudioDeviceSetup(setup);
    setup.outputDeviceName = outputs[0];
    setup.inputDeviceName = jack->getDeviceNames(true).isEmpty() ? juce::String() : jack->getDeviceNames(true)[0];
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = true;
    const auto error = manager.setAudioDeviceSetup(setup, true);
    ASSERT_TRUE(error.isEmpty()) << error;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), "JACK");
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);

    CountingCallback callback;
    manager.addAudioCallback(&callback);
    const auto until = juce::Time::getMillisecondCounter() + 3000;
    while (callback.samples.load() < 4800 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(20);
    manager.removeAudioCallback(&callback);
    EXPECT_GE(callback.samples.load(), 4800) << "the device ran no audio";
    manager.closeAudioDevice();
}

// Whether the server accepts clients and JACK lists its devices, seen through a device manager
// of its own, so the one under test keeps the device list it made at its start.
bool serverTakesClients(DummyJackServer& server)
{
    juce::AudioDeviceManager probeManager;
    auto* jack = findType(probeManager, "JACK");
    return jack != nullptr && ! waitForOutputs(server, *jack).isEmpty();
}

// Chooses JACK as the settings do and checks what a user then has: two inputs and two outputs
// open on a device the settings list (not "<< none >>"), and all four ports wired to the
// server's own under the product's name.
void chooseJackAndExpectItWired(juce::AudioDeviceManager& manager)
{
    manager.setCurrentAudioDeviceType("JACK", true);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr) << "nothing opened when JACK was chosen";
    EXPECT_EQ(device->getTypeName(), "JACK");
    // Counted as the device opens, with no message run since: the server shows a connection only
    // from its next cycle on, and a device that counted before it (a loaded machine's late cycle)
    // had no active channel and stayed silent.
    EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    manager.getAudioDeviceSetup(setup);
    EXPECT_FALSE(setup.inputDeviceName.isEmpty());
    EXPECT_FALSE(setup.outputDeviceName.isEmpty());
    auto* jack = manager.getCurrentDeviceTypeObject();
    ASSERT_NE(jack, nullptr);
    EXPECT_GE(jack->getIndexOfDevice(device, false), 0);
    EXPECT_GE(jack->getIndexOfDevice(device, true), 0);

    JackProbe probe;
    ASSERT_NE(probe.client, nullptr) << "the JACK library did not answer";
    const auto ours = probe.ports(juce::String("^") + ORV_PRODUCT_NAME + ":");
    EXPECT_EQ(ours.size(), 4u) << "no client named " << ORV_PRODUCT_NAME;
    for (const auto& [name, connected] : ours)
        EXPECT_GE(connected, 1) << name;
}

// A user who picks JACK in the settings of a fresh installation hears the application at once,
// as with ALSA: the first inputs and outputs are chosen and wired to the server's own ports,
// and every patchbay shows the client under the product's name.
TEST(StandaloneDevices, ChoosingJackInAFreshSetupConnectsTheFirstPortsUnderTheProductsName)
{
    DummyJackServer server;
    if (! server.isRunning())
        ORV_LEAVE_UNLESS_ON_CI("no JACK server here: " + server.problem, kCiHasJack);
    if (! serverTakesClients(server))
        ORV_LEAVE_UNLESS_ON_CI("the JACK server accepted no client", kCiHasJack);

    // As the standalone application starts with no saved settings: two ins, two outs.
    juce::AudioDeviceManager manager;
    manager.initialise(2, 2, nullptr, true);
    chooseJackAndExpectItWired(manager);
    manager.closeAudioDevice();
}

// A server started after the application (a user who opens it first, or whose server starts on
// demand) has to be found when JACK is chosen: the device list from the application's start had
// no JACK devices, and choosing JACK with it left input and output at "<< none >>", unplayed.
TEST(StandaloneDevices, ChoosingJackFindsAServerStartedAfterTheApplication)
{
    DummyJackServer server(false);
    juce::AudioDeviceManager manager;
    manager.initialise(2, 2, nullptr, true);
    auto* jack = findType(manager, "JACK");
    ASSERT_NE(jack, nullptr);
    if (! jack->getDeviceNames(false).isEmpty())
        ORV_LEAVE_UNLESS_ON_CI("a JACK server under the test's own name already runs", kCiHasJack);

    server.start();
    if (! server.isRunning())
        ORV_LEAVE_UNLESS_ON_CI("no JACK server here: " + server.problem, kCiHasJack);
    if (! serverTakesClients(server))
        ORV_LEAVE_UNLESS_ON_CI("the JACK server accepted no client", kCiHasJack);

    chooseJackAndExpectItWired(manager);
    manager.closeAudioDevice();
}
// A server whose cycles come late (a machine busy with other work; here a client slows every
// 5.3 ms cycle to 0.3 s, where the JACK library waits 5.9 ms for a connection to show): the device
// opened on it still counts the ports it wired and plays through them, and follows a connection
// a patchbay takes away and gives back, although the server's notice of each comes before its
// next cycle shows it.
TEST(StandaloneDevices, OnAServerWhoseCyclesComeLateTheDeviceCountsItsPortsAndFollowsAPatchbay)
{
    DummyJackServer server(true, true);
    if (! server.isRunning())
        ORV_LEAVE_UNLESS_ON_CI("no JACK server here: " + server.problem, kCiHasJack);
    if (! serverTakesClients(server))
        ORV_LEAVE_UNLESS_ON_CI("the JACK server accepted no client", kCiHasJack);
    JackProbe slowClient;
    ASSERT_TRUE(slowClient.slowDownEveryCycle(300)) << "the JACK library did not answer";

    juce::AudioDeviceManager manager;
    manager.initialise(2, 2, nullptr, true);
    chooseJackAndExpectItWired(manager);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    CountingCallback callback;
    manager.addAudioCallback(&callback);
    const auto played = [&](long long samples) {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (callback.samples.load() < samples && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return callback.samples.load() >= samples;
    };
    EXPECT_TRUE(played(3 * 256)) << "the device ran no audio";
    EXPECT_EQ(callback.lastOutputs.load(), 2);

    // What a patchbay does: the first output taken away, then given back. The device follows
    // through the message loop, as the application runs it.
    JackProbe probe;
    ASSERT_NE(probe.client, nullptr);
    const juce::String ourFirstOutput = juce::String(ORV_PRODUCT_NAME) + ":out_1";
    const auto serverInputs = probe.ports("^system:playback_1$");
    ASSERT_EQ(serverInputs.size(), 1u);
    // The device counts its ports again until the server's cycles show the change, however late
    // they come: waited for that long, with a bound only against a server that never cycles again.
    const auto outputsWhenSettled = [&](int expected) {
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (device->getActiveOutputChannels().countNumberOfSetBits() != expected
               && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return device->getActiveOutputChannels().countNumberOfSetBits();
    };
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(probe.disconnect(probe.client, ourFirstOutput.toRawUTF8(), "system:playback_1"), 0);
        EXPECT_EQ(outputsWhenSettled(1), 1) << "round " << round << ": the output taken away still counts";
        ASSERT_EQ(probe.connect(probe.client, ourFirstOutput.toRawUTF8(), "system:playback_1"), 0);
        EXPECT_EQ(outputsWhenSettled(2), 2) << "round " << round << ": the output given back never counts";
    }
    const auto before = callback.samples.load();
    EXPECT_TRUE(played(before + 3 * 256)) << "the device stopped playing";
    EXPECT_EQ(callback.lastOutputs.load(), 2);
    manager.removeAudioCallback(&callback);
    manager.closeAudioDevice();
}
} // namespace
