// Quality, Mixed Phase and Fixed Latency Mode switched while the audio thread plays at real-time
// pace (48 kHz, 64-frame blocks), as a host's automation or a user at the window would: the
// audio thread never allocates or frees, never spends a block's time on the switch, never waits
// for another instance's FFT planning, and after each switch plays the input through the new
// chain at the latency the host was told, with no step larger than the fade allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ProductTestSupport.h"
#include "common/AllocationCounter.h"
#include "common/AudioThreadUsage.h"
#include "common/FrameNames.h"
#include "common/PageFaults.h"
#include "dsp/FftPlannerLock.h"

using namespace producttest;
namespace EqParam = orv::EqParam;

namespace
{
constexpr double kSwitchRate = 48000.0;
constexpr int kSwitchBlock = 64;
constexpr double kAmplitude = 0.25;
constexpr double kFrequency = 220.0;
constexpr double kSwitchBlockNs = 1.0e9 * kSwitchBlock / kSwitchRate;

double input(long frame) { return kAmplitude * std::sin(2.0 * M_PI * kFrequency * double(frame) / kSwitchRate); }

using orvtest::threadCpuNs;
using orvtest::ThreadUsage;

int64_t wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Who held the callback lock when a block found it taken: the holder's thread, its name, and
// where it was, caught by a signal its own thread handles (the audio thread only sends it and
// goes on waiting). A few such catches per test program are kept; the rest name the thread only.
struct LockHolder
{
    std::atomic<int> state{ 0 }; // 0 free, 1 wanted from `thread`, 2 caught
    int thread = 0;
    int frameCount = 0;
    std::array<void*, 24> frames{};
};
std::array<LockHolder, 8> lockHolders;
std::atomic<int> lockHoldersUsed{ 0 };

void catchLockHolder(int)
{
    const int self = (int) ::syscall(SYS_gettid);
    for (auto& h : lockHolders)
        if (h.state.load() == 1 && h.thread == self)
        {
            h.frameCount = ::backtrace(h.frames.data(), (int) h.frames.size());
            h.state.store(2);
        }
}

int lockHolderSignal()
{
    static const int number = [] {
        // The unwinder loads itself on its first use: done here, not in the handler.
        void* frame = nullptr;
        ::backtrace(&frame, 1);
        struct sigaction action
        {
        };
        action.sa_handler = catchLockHolder;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGRTMIN + 7, &action, nullptr);
        return SIGRTMIN + 7;
    }();
    return number;
}

// The thread that holds a juce::CriticalSection, which on Linux is one pthread mutex: the
// C library keeps its owner's thread id in it. 0 when it is free again.
int ownerOf(const juce::CriticalSection& lock)
{
    static_assert(sizeof(juce::CriticalSection) == sizeof(pthread_mutex_t), "a CriticalSection is a pthread mutex");
    const auto* mutex = reinterpret_cast<const pthread_mutex_t*>(&lock);
    return __atomic_load_n(&mutex->__data.__owner, __ATOMIC_RELAXED);
}

// Records the lock's holder for a block that found it taken: its thread, and where it is, sent
// for (-1: no room left to catch it). On the audio thread, with nothing allocated.
void noteLockHolder(const juce::CriticalSection& lock, int& thread, int& caught, std::array<char, 16>& name)
{
    thread = ownerOf(lock);
    caught = -1;
    if (thread == 0)
        return;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/comm", thread);
    if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0)
    {
        const ssize_t got = ::read(fd, name.data(), name.size() - 1);
        name[(size_t) std::max<ssize_t>(0, got)] = 0;
        if (char* end = std::strchr(name.data(), '\n'))
            *end = 0;
        ::close(fd);
    }
    const int slot = lockHoldersUsed.fetch_add(1);
    if (slot >= (int) lockHolders.size())
        return;
    lockHolders[(size_t) slot].thread = thread;
    lockHolders[(size_t) slot].state.store(1);
    ::syscall(SYS_tgkill, ::getpid(), thread, lockHolderSignal());
    caught = slot;
}

std::string lockHolderOf(int thread, int caught, const std::array<char, 16>& name)
{
    if (thread == 0)
        return "free again before its holder was seen";
    std::string text = "held by thread " + std::to_string(thread) + " (" + name.data()
                       + (thread == ::getpid() ? ", the test's main thread" : "") + ")";
    if (caught < 0)
        return text;
    const LockHolder& h = lockHolders[(size_t) caught];
    for (int wait = 0; wait < 100 && h.state.load() != 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (h.state.load() != 2)
        return text + ", its stack not caught";
    text += ", at:";
    // The first two are the handler and the signal's return; the next is where the holder was.
    if (h.frameCount > 2)
        for (const auto& name : orvtest::frameNames(h.frames.data() + 2, h.frameCount - 2))
            text += "\n      " + name;
    return text;
}

// A host's audio thread: one 64-frame stereo block every 1.33 ms, the callback lock held around
// it, a sine in, at a real-time priority where the system allows one (as hosts run theirs). It
// records the left output and, for every block, its phase (which the controller sets), its wall
// and thread CPU time, its allocations, page faults and context switches, and where it lies in a
// switch: the block that took the new chain over, and the fading blocks after it, which run the
// old and the new chain together. Records go into storage made before playing.
class RealTimePlayer
{
public:
    struct Block
    {
        int phase = 0;
        bool handOver = false;
        bool fading = false;
        int64_t wallNs = 0;
        int64_t cpuNs = 0;
        long allocations = 0;
        long pageFaults = 0;
        long majorFaults = 0; // of them, those that read the page from disk
        // Where the first page faults of the block were, where the system lets the thread
        // watch itself, and whether each page was in place before (1), was not (0) or no
        // snapshot of the pages in place came before the block (-1).
        int faultsSampled = 0;
        std::array<orvtest::PageFaultSampler::Fault, 8> faults{};
        std::array<int, 8> faultWasInPlace{};
        // Every page fault of the block was sampled and hit a page in place before: the kernel
        // had taken it away or moved it, and what the block waited for was the kernel's work.
        bool kernelsFaults = false;
        long voluntarySwitches = 0; // inside processBlock, or taking a callback lock found free
        long lockWaits = 0;         // voluntary switches while taking the callback lock
        int64_t lockWallNs = 0;     // how long taking the callback lock took
        // Who held the callback lock when the block found it taken (see noteLockHolder).
        int lockHolder = 0, lockHolderCaught = -1;
        std::array<char, 16> lockHolderName{};
        long involuntarySwitches = 0;
        bool duringWrite = false;   // a write of the test's host or window overlapped the block
        bool duringCommand = false; // a command on the data channel overlapped the block
    };

    RealTimePlayer(OrvanelTessalyMAudioProcessor& processor, double seconds)
        : p(processor),
          output((size_t) (seconds * kSwitchRate) + kSwitchBlock, 0.0),
          latencyAtBlock(output.size() / kSwitchBlock + 1, 0),
          blocks(output.size() / kSwitchBlock + 1)
    {
    }
    ~RealTimePlayer() { stop(); }

    void start()
    {
        // The signal that catches a lock holder's stack, and the unwinder it loads on its first
        // use, are set up here: a block that first finds the lock taken must not load a library.
        lockHolderSignal();
        notePagesInPlace();
        // A new chain's pages are noted once it is built, right before it is offered: a page it
        // left unwritten, or memory handed out again at an address another object had in place,
        // is then no page the process had, and a fault on it is the plug-in's.
        p.setChainOfferObserver([this] { noteBeforeOffer(); });
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        p.setChainOfferObserver({});
        running = false;
        if (thread.joinable())
            thread.join();
    }
    long frames() const { return framesDone.load(); }
    bool finished() const { return framesDone.load() + kSwitchBlock > (long) output.size(); }
    // Around each write of a setting, so the blocks know which writes they overlapped.
    void beginWrite() { writesBegun.fetch_add(1); }
    void endWrite() { writesEnded.fetch_add(1); }
    // Around each command sent on the data channel.
    void beginCommand() { commandsBegun.fetch_add(1); }
    void endCommand() { commandsEnded.fetch_add(1); }
    // Whether the thread played at a real-time priority (once it started).
    bool realTimePriority() const { return hasRealTimePriority.load(); }
    // Whether the blocks know where their page faults were (once it started).
    bool faultAddresses() const { return hasFaultAddresses.load(); }
    // Notes which pages of the process are in place now, for the blocks that start after it
    // (off the audio thread: it reads the page map).
    long notePagesInPlace()
    {
        auto pages = std::make_unique<orvtest::ResidentPages>();
        const long noted = frames();
        const std::lock_guard<std::mutex> guard(pagesLock);
        if (pages->isKnown())
            pagesInPlace.emplace_back(noted, std::move(pages));
        return noted;
    }
    // On the thread that built a chain, before it is offered: the pages, then the end of the
    // block that may have started before they were read, so the block that takes the chain over
    // is judged by them.
    void noteBeforeOffer()
    {
        const long noted = notePagesInPlace();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (running && ! finished() && frames() < noted + kSwitchBlock
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Plays until `count` more frames went through (or the recording is full). False when the
    // audio thread stalled for seconds instead.
    bool waitFrames(long count) const
    {
        const long until = frames() + count;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000 + (juce::uint32)(1000 * count / kSwitchRate);
        while (frames() < until && ! finished())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        return true;
    }
    // The blocks played, once stopped, with their faults held against the pages in place before
    // them.
    std::vector<Block> played() const
    {
        std::vector<Block> list(blocks.begin(), blocks.begin() + framesDone.load() / kSwitchBlock);
        for (size_t i = 0; i < list.size(); ++i)
        {
            Block& b = list[i];
            // The last note of the pages whose reading ended before the block began: a block
            // still running as a note ends is the one after the frames counted then.
            const orvtest::ResidentPages* before = nullptr;
            const std::lock_guard<std::mutex> guard(pagesLock);
            for (const auto& [noted, pages] : pagesInPlace)
                if (noted + kSwitchBlock <= (long) i * kSwitchBlock)
                    before = pages.get();
            bool allInPlace = before != nullptr && b.faultsSampled == b.pageFaults;
            for (int f = 0; f < b.faultsSampled; ++f)
            {
                const auto& fault = b.faults[(size_t) f];
                b.faultWasInPlace[(size_t) f] = before == nullptr ? -1 : before->wasInPlace(fault.address) ? 1 : 0;
                allInPlace = allInPlace && b.faultWasInPlace[(size_t) f] == 1;
            }
            b.kernelsFaults = b.pageFaults > 0 && allInPlace;
        }
        return list;
    }

private:
    void run()
    {
        // At a real-time priority the machine's other work cannot take the thread away in the
        // middle of a block; without it (a container may not allow one) the checks below still
        // hold, as they count only what the thread did itself.
        hasRealTimePriority.store(orvtest::becomeAudioThread());
        orvtest::PageFaultSampler faultSampler;
        hasFaultAddresses.store(faultSampler.open());
        juce::AudioBuffer<double> buffer(2, kSwitchBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(16);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::nanoseconds((long) kSwitchBlockNs);
        long frame = 0;
        int lastPhase = 0;
        bool handedOver = false;
        while (running && frame + kSwitchBlock <= (long) output.size())
        {
            for (int i = 0; i < kSwitchBlock; ++i)
            {
                const double x = input(frame + i);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            Block& b = blocks[(size_t) (frame / kSwitchBlock)];
            b.phase = phase.load();
            if (b.phase != lastPhase)
                handedOver = false;
            lastPhase = b.phase;
            const int switchesBefore = p.getChainSwitchCount();
            b.fading = handedOver && p.isChainSwitchPending();
            faultSampler.skip(); // what the test did between blocks
            const long allocationsBefore = orvtest::threadAllocationCount();
            const int writesEndedBefore = writesEnded.load();
            const int commandsEndedBefore = commandsEnded.load();
            const ThreadUsage before = ThreadUsage::now();
            const int64_t wall0 = wallNs();
            const int64_t cpu0 = threadCpuNs();
            ThreadUsage locked;
            bool lockWasFree = true;
            {
                const juce::CriticalSection& lock = p.getCallbackLock();
                lockWasFree = lock.tryEnter();
                if (! lockWasFree)
                {
                    noteLockHolder(lock, b.lockHolder, b.lockHolderCaught, b.lockHolderName);
                    lock.enter();
                }
                b.lockWallNs = wallNs() - wall0;
                locked = ThreadUsage::now();
                latencyAtBlock[(size_t) (frame / kSwitchBlock)] = p.getLatencySamples();
                p.processBlock(buffer, midi);
                lock.exit();
            }
            b.cpuNs = threadCpuNs() - cpu0;
            b.wallNs = wallNs() - wall0;
            const ThreadUsage after = ThreadUsage::now();
            b.duringWrite = writesBegun.load() != writesEndedBefore;
            b.duringCommand = commandsBegun.load() != commandsEndedBefore;
            b.lockWaits = locked.voluntarySwitches - before.voluntarySwitches;
            // Found free, the lock was no one's to wait for: the thread waited for something
            // else on its way in (a page read back from disk), judged as a wait inside the block.
            const bool waitedForOther = lockWasFree && b.lockWaits > 0;
            b.allocations = orvtest::threadAllocationCount() - allocationsBefore;
            b.pageFaults = after.pageFaults() - before.pageFaults();
            b.majorFaults = after.majorFaults - before.majorFaults;
            if (b.pageFaults > 0)
                faultSampler.take((int) b.faults.size(), [&b](const orvtest::PageFaultSampler::Fault& f) {
                    b.faults[(size_t) b.faultsSampled++] = f;
                });
            b.voluntarySwitches = after.voluntarySwitches - (waitedForOther ? before : locked).voluntarySwitches;
            if (waitedForOther)
                b.lockWaits = 0;
            b.involuntarySwitches = after.involuntarySwitches - before.involuntarySwitches;
            b.handOver = p.getChainSwitchCount() != switchesBefore;
            handedOver = handedOver || b.handOver;
            for (int i = 0; i < kSwitchBlock; ++i)
                output[(size_t) (frame + i)] = buffer.getSample(0, i);
            frame += kSwitchBlock;
            framesDone.store(frame);
            next += period;
            const auto now = std::chrono::steady_clock::now();
            if (next < now)
                next = now; // late: no burst of blocks to catch up, as a host would not either
            std::this_thread::sleep_until(next);
        }
    }

    OrvanelTessalyMAudioProcessor& p;

public:
    std::atomic<int> phase{ 0 };
    std::vector<double> output;
    // The latency the host had as each block started, which the block is heard at.
    std::vector<int> latencyAtBlock;

    // The largest difference over [from, end) between the output and the input delayed by the
    // latency the host had at the block. The host's latency is set on another thread and may
    // change between its reading here and the processor's own at the block's start: either
    // latency is taken.
    double heardError(long from, long end) const
    {
        double worst = 0.0;
        for (long b = from / kSwitchBlock * kSwitchBlock; b < end; b += kSwitchBlock)
        {
            double best = 1.0e9;
            for (size_t k : { (size_t) (b / kSwitchBlock), (size_t) (b / kSwitchBlock) + 1 })
            {
                if (k >= latencyAtBlock.size())
                    continue;
                double e = 0.0;
                for (long n = std::max(b, from); n < std::min(b + kSwitchBlock, end); ++n)
                    e = std::max(e, std::fabs(output[(size_t) n] - input(n - latencyAtBlock[k])));
                best = std::min(best, e);
            }
            worst = std::max(worst, best);
        }
        return worst;
    }

private:
    std::vector<Block> blocks;
    // The frames played when each note of the pages in place was taken.
    std::vector<std::pair<long, std::unique_ptr<orvtest::ResidentPages>>> pagesInPlace;
    mutable std::mutex pagesLock; // notes come from the test's thread and the chains' builders
    std::thread thread;
    std::atomic<bool> running{ true };
    std::atomic<bool> hasRealTimePriority{ false };
    std::atomic<bool> hasFaultAddresses{ false };
    std::atomic<int> writesBegun{ 0 }, writesEnded{ 0 };
    std::atomic<int> commandsBegun{ 0 }, commandsEnded{ 0 };
    std::atomic<long> framesDone{ 0 };
};

// A block's page faults, where they were if known and whether each page was in place before.
std::string faultsOf(const RealTimePlayer::Block& b)
{
    std::string text = std::to_string(b.pageFaults) + " page faults (" + std::to_string(b.majorFaults)
                       + " read from disk, " + std::to_string(b.faultsSampled) + " sampled)";
    for (int f = 0; f < b.faultsSampled; ++f)
    {
        const auto& fault = b.faults[(size_t) f];
        const int inPlace = b.faultWasInPlace[(size_t) f];
        // An instruction that faults on its own address was run there for the first time.
        text += fault.address == fault.instruction
                    ? "; code at " + orvtest::PageFaultSampler::describe(fault.address)
                    : "; at " + orvtest::PageFaultSampler::describe(fault.address) + " by the code at "
                          + orvtest::PageFaultSampler::describe(fault.instruction);
        text += inPlace < 0    ? " (pages in place before unknown)"
                : inPlace == 0 ? " (reached for the first time)"
                               : " (in place before: the kernel's)";
    }
    return text;
}

int64_t median(std::vector<int64_t> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Every block on its own, the first to the last: the audio thread neither waited inside it (a
// lock held elsewhere, a sleep, a page read from disk: each a voluntary context switch), nor
// waited for the callback lock, nor used more processor time than the block lasts (1.33 ms at
// 64 frames). Each is a dropout.
//
// A wait is counted only when the thread gave the processor up itself: a thread taken off it
// by the scheduler (preempted: an involuntary switch) waited for nothing of ours, and the audio
// thread plays at a real-time priority where the system allows, so the machine's other work
// does not take it away in the first place. Nor did a block wait for anything of ours when its
// every page fault hit a page the process had in place before (the kernel was moving or had
// taken away that page, and the thread waited for the kernel's work). A wait for the callback
// lock counts whenever it comes, a setting being written meanwhile included: the host's and the
// window's writes leave their work to the blocks while blocks come, so nothing here holds that
// lock while a block wants it. Only a command on the data channel takes it, for a swap: a block may wait for one
// as long as the holder takes to be scheduled on a loaded machine (0.2 ms seen at a load of 30
// on 8 processors), up to kCommandLockWaitNs. A longer wait for a swap is judged as a block over
// its time is (below): the holder's processor stopped by the virtual machine's host (0.7 ms seen
// on a loaded 2-processor machine) does not come again, a command doing work under the lock
// does. The longest waits are shown all the same, the ones while a setting was written apart.
//
// The processor time is the thread's own work, which a preemption does not add to. The budget
// is the whole block, as that is what the device allows, whatever made the work slow (cache
// misses and page faults under load included): a block that needs more processor time than it
// lasts cannot be in time even with a processor to itself. Clean blocks stay far below it (a
// hand-over takes 0.05-0.12 ms, the costliest block of a run under half the budget), so load
// has a factor of several to spend. One thing does add to it: a virtual machine's host now and
// then stops a virtual processor for 1-25 ms without the guest's kernel knowing, which the
// kernel then counts as the running thread's time (seen here at a load of 40 as about one
// block in 50,000, in no pattern). Such a block cannot be told from a slow one by its figures,
// only by not recurring: playUntilClean plays again.
constexpr int64_t kCommandLockWaitNs = 500000;

struct Verdict
{
    std::vector<size_t> overBudget; // indices of the blocks over the budget
    std::vector<size_t> slowSwaps;  // indices of the blocks that waited longer for a command's swap
};

Verdict judgeEveryBlock(const std::vector<RealTimePlayer::Block>& played, bool realTimePriority)
{
    constexpr int kMostShown = 8;
    Verdict v;
    int waited = 0, waitedForTheKernel = 0, lockWaited = 0, lockWaitedDuringWrites = 0, lockWaitedForCommands = 0,
        preempted = 0, shown = 0;
    int64_t mostCpuNs = 0, longestWallNs = 0, longestLockWaitNs = 0, longestLockWaitDuringWritesNs = 0,
            longestLockWaitForCommandsNs = 0;
    size_t costliest = 0;
    std::string holders;
    for (size_t i = 0; i < played.size(); ++i)
    {
        const RealTimePlayer::Block& b = played[i];
        if (b.cpuNs > mostCpuNs)
        {
            mostCpuNs = b.cpuNs;
            costliest = i;
        }
        longestWallNs = std::max(longestWallNs, b.wallNs);
        preempted += b.involuntarySwitches > 0 ? 1 : 0;
        const bool lockWait = b.lockWaits > 0 && ! b.duringCommand;
        if (b.lockWaits > 0 && b.duringCommand)
        {
            ++lockWaitedForCommands;
            longestLockWaitForCommandsNs = std::max(longestLockWaitForCommandsNs, b.lockWallNs);
            if (b.lockWallNs > kCommandLockWaitNs)
            {
                v.slowSwaps.push_back(i);
                std::printf("  block %zu waited %.3f ms for a command's swap, the lock %s\n", i,
                            double(b.lockWallNs) / 1e6,
                            lockHolderOf(b.lockHolder, b.lockHolderCaught, b.lockHolderName).c_str());
            }
        }
        if (lockWait)
        {
            if (lockWaited + lockWaitedDuringWrites < kMostShown)
                holders += "\n  block " + std::to_string(i) + " waited " + std::to_string(double(b.lockWallNs) / 1e6)
                           + " ms, the lock " + lockHolderOf(b.lockHolder, b.lockHolderCaught, b.lockHolderName);
            ++(b.duringWrite ? lockWaitedDuringWrites : lockWaited);
            int64_t& longest = b.duringWrite ? longestLockWaitDuringWritesNs : longestLockWaitNs;
            longest = std::max(longest, b.lockWallNs);
        }
        if (b.voluntarySwitches > 0)
            ++(b.kernelsFaults ? waitedForTheKernel : waited);
        const bool over = double(b.cpuNs) >= kSwitchBlockNs;
        if (over)
            v.overBudget.push_back(i);
        if ((b.voluntarySwitches > 0 || lockWait || over) && shown++ < kMostShown)
        {
            std::printf("  block %zu (phase %d%s): %.3f ms of processor time, %ld waits inside, %ld for the callback "
                        "lock (%.3f ms), %.3f ms wall, %ld page faults\n",
                        i, b.phase,
                        b.handOver ? ", the hand-over"
                        : b.fading ? ", fading"
                                   : "",
                        double(b.cpuNs) / 1e6, b.voluntarySwitches, b.lockWaits, double(b.lockWallNs) / 1e6,
                        double(b.wallNs) / 1e6, b.pageFaults);
            if (b.pageFaults > 0)
                std::printf("    %s\n", b.kernelsFaults ? "each fault on a page in place before: the kernel's"
                                                        : faultsOf(b).c_str());
        }
    }
    std::printf("every block (%zu, real-time priority %s): most processor time %.3f ms (block %zu, phase %d), "
                "longest %.3f ms wall, %d preempted, %d waited inside (and %d for the kernel's page work), %d for the "
                "lock (longest %.3f ms) and %d while "
                "a setting was written (longest %.3f ms), %d for a command's swap (longest %.3f ms), %zu over the "
                "budget\n",
                played.size(), realTimePriority ? "yes" : "no", double(mostCpuNs) / 1e6, costliest,
                played.empty() ? 0 : played[costliest].phase, double(longestWallNs) / 1e6, preempted, waited,
                waitedForTheKernel, lockWaited, double(longestLockWaitNs) / 1e6, lockWaitedDuringWrites,
                double(longestLockWaitDuringWritesNs) / 1e6, lockWaitedForCommands,
                double(longestLockWaitForCommandsNs) / 1e6, v.overBudget.size());
    EXPECT_EQ(waited, 0) << "blocks in which the audio thread waited";
    EXPECT_EQ(lockWaited + lockWaitedDuringWrites, 0) << "blocks that waited for the callback lock:" << holders;
    return v;
}

// How often a scenario is played at most before its blocks over the budget count as its own.
constexpr int kMostPlays = 10;

// Where a block lies in a play, the same in a play again: which stretch of one phase, whether
// before or after the stretch's hand-over, and how many blocks after the stretch's start or its
// hand-over.
std::vector<std::array<long, 3>> placesOf(const std::vector<RealTimePlayer::Block>& played)
{
    std::vector<std::array<long, 3>> places;
    long stretch = 0, since = 0, handedOver = 0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        if (i > 0 && played[i].phase != played[i - 1].phase)
        {
            ++stretch;
            since = 0;
            handedOver = 0;
        }
        if (played[i].handOver)
        {
            handedOver = 1;
            since = 0;
        }
        places.push_back({ stretch, handedOver, since++ });
    }
    return places;
}

// The blocks one audio thread played, for the judge.
struct Recording
{
    std::vector<RealTimePlayer::Block> blocks;
    bool realTimePriority = false;
};

// Plays a scenario (one recording per audio thread it runs) until a play has no block over the
// budget, at most kMostPlays times. The machine's stalls come now and then in no pattern (a few
// in one play on a loaded machine), so some play again is clean. A fault of the plug-in comes in
// every play, if only in a single block: it fails once every play had one, and at once when one
// comes again at a place an earlier play had one, counted from the start of the play or from its
// phase and hand-over (a cost every so many blocks, at a block count, at a point of a switch).
// Every other check of every play counts as it comes.
void playUntilClean(const std::function<void(std::vector<Recording>&)>& play)
{
    std::set<std::pair<size_t, size_t>> seenIndices;
    std::set<std::pair<size_t, std::array<long, 3>>> seenPlaces;
    int playsWithSlowSwaps = 0;
    for (int attempt = 1; attempt <= kMostPlays; ++attempt)
    {
        std::vector<Recording> recordings;
        play(recordings);
        if (testing::Test::HasFatalFailure())
            return;
        bool clean = true;
        std::set<std::pair<size_t, size_t>> indices;
        std::set<std::pair<size_t, std::array<long, 3>>> places;
        for (size_t r = 0; r < recordings.size(); ++r)
        {
            const Verdict v = judgeEveryBlock(recordings[r].blocks, recordings[r].realTimePriority);
            const auto where = placesOf(recordings[r].blocks);
            for (size_t i : v.overBudget)
            {
                clean = false;
                ASSERT_EQ(seenIndices.count({ r, i }), 0u)
                    << "block " << i << " needed more processor time than it lasts in an earlier play too";
                ASSERT_EQ(seenPlaces.count({ r, where[i] }), 0u)
                    << "block " << i << " needed more processor time than it lasts, at the place of phase "
                    << where[i][0] << (where[i][1] != 0 ? " after the hand-over" : "") << ", " << where[i][2]
                    << " blocks in, where an earlier play had one too";
                indices.insert({ r, i });
                places.insert({ r, where[i] });
            }
            // A long wait for a command's swap: the commands come at the writer's pace, so no
            // place of a play is theirs; it counts as the machine's unless every play has one.
            if (! v.slowSwaps.empty())
            {
                clean = false;
                ++playsWithSlowSwaps;
            }
        }
        if (clean)
        {
            std::printf("play %d of at most %d was clean\n", attempt, kMostPlays);
            return;
        }
        seenIndices.insert(indices.begin(), indices.end());
        seenPlaces.insert(places.begin(), places.end());
    }
    FAIL() << "every one of " << kMostPlays << " plays had a block that needed more processor time than it lasts"
           << " or waited longer than " << double(kCommandLockWaitNs) / 1e6 << " ms for a command's swap ("
           << playsWithSlowSwaps << " plays had such a wait)";
}

// What one phase of playing cost the audio thread: the medians say what the chains cost in
// the typical block, apart from what single blocks add.
struct PhaseCost
{
    int blocks = 0;
    int handOvers = 0;
    long allocations = 0;
    long pageFaults = 0;
    long majorFaults = 0;
    int blocksWithFaults = 0, blocksWithKernelsFaults = 0;
    int64_t handOverWallNs = 0; // the slowest hand-over block of the phase
    int64_t handOverCpuNs = 0;
    int64_t longestWallNs = 0;
    int64_t fadingWallNs = 0; // medians of the fading blocks
    int64_t fadingCpuNs = 0;
    int fadingBlocks = 0;
    // Medians of the blocks that ran one chain: the old one before the hand-over, the new one
    // after the fade.
    int64_t oldWallNs = 0, oldCpuNs = 0, newWallNs = 0, newCpuNs = 0;
};

PhaseCost costOf(const std::vector<RealTimePlayer::Block>& played, int phase)
{
    PhaseCost c;
    std::vector<int64_t> fadingWall, fadingCpu, oldWall, oldCpu, newWall, newCpu;
    for (const auto& b : played)
    {
        if (b.phase != phase)
            continue;
        ++c.blocks;
        c.allocations += b.allocations;
        c.pageFaults += b.pageFaults;
        c.majorFaults += b.majorFaults;
        c.blocksWithFaults += b.pageFaults > 0 ? 1 : 0;
        c.blocksWithKernelsFaults += b.kernelsFaults ? 1 : 0;
        c.longestWallNs = std::max(c.longestWallNs, b.wallNs);
        if (b.handOver)
        {
            ++c.handOvers;
            c.handOverWallNs = std::max(c.handOverWallNs, b.wallNs);
            c.handOverCpuNs = std::max(c.handOverCpuNs, b.cpuNs);
        }
        else if (b.fading)
        {
            fadingWall.push_back(b.wallNs);
            fadingCpu.push_back(b.cpuNs);
        }
        else
        {
            (c.handOvers == 0 ? oldWall : newWall).push_back(b.wallNs);
            (c.handOvers == 0 ? oldCpu : newCpu).push_back(b.cpuNs);
        }
    }
    c.fadingBlocks = (int) fadingCpu.size();
    c.fadingWallNs = median(fadingWall);
    c.fadingCpuNs = median(fadingCpu);
    c.oldWallNs = median(oldWall);
    c.oldCpuNs = median(oldCpu);
    c.newWallNs = median(newWall);
    c.newCpuNs = median(newCpu);
    return c;
}

// The page faults of one phase's blocks, block by block, where they were if known.
std::string pageFaultsOf(const std::vector<RealTimePlayer::Block>& played, int phase, bool addressesKnown)
{
    std::string text;
    bool handedOver = false;
    for (size_t i = 0; i < played.size(); ++i)
    {
        const RealTimePlayer::Block& b = played[i];
        if (b.phase != phase)
            continue;
        handedOver = handedOver || b.handOver;
        if (b.pageFaults == 0)
            continue;
        text += "\n    block " + std::to_string(i) + " ("
                + (b.handOver   ? "the hand-over"
                   : b.fading   ? "fading"
                   : handedOver ? "after the fade"
                                : "before the hand-over")
                + "): " + faultsOf(b);
    }
    if (! addressesKnown)
        text += "\n    (where: this system does not let a thread watch its own page faults)";
    return text;
}

std::unique_ptr<OrvanelTessalyMAudioProcessor> makePlaying(int quality, int mixedPhase, bool fixedLatency)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    setValue(*p, EqParam::qualityParam, quality);
    setValue(*p, EqParam::mixedPhaseParam, mixedPhase);
    setValue(*p, EqParam::fixedLatencyParam, fixedLatency ? 1.0 : 0.0);
    p->setBusesLayout(layoutOf(2));
    p->setRateAndBufferSizeDetails(kSwitchRate, kSwitchBlock);
    p->prepareToPlay(kSwitchRate, kSwitchBlock);
    return p;
}

enum class Path
{
    host,
    window
};

void write(OrvanelTessalyMAudioProcessor& p, int index, double value, Path path)
{
    const float normalised = p.getParamManager().getParameter(index).valueToNormalised(value);
    if (path == Path::host)
        p.getHostAdapters()[(size_t) index]->setValueNotifyingHost(normalised);
    else
        p.setParameterFromEditor(index, normalised);
}

// Plays until the switch is over and the host has the new latency, then a little more.
bool waitForSwitch(OrvanelTessalyMAudioProcessor& p, RealTimePlayer& player)
{
    // A loaded machine takes seconds to build a chain.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < deadline && ! player.finished())
    {
        if (! player.waitFrames(kSwitchBlock * 8))
            return false;
        if (! p.isChainSwitchPending() && p.getLatencySamples() == p.getProcessingLatency())
            return true;
    }
    return false;
}

struct Switch
{
    const char* name;
    int index;
    double value;
};

const Switch kSwitches[] = {
    { "Quality to Insane", EqParam::qualityParam, 1 },     { "Quality to Eco", EqParam::qualityParam, 2 },
    { "Quality to Live", EqParam::qualityParam, 3 },       { "Quality to Precise", EqParam::qualityParam, 0 },
    { "Mixed Phase off", EqParam::mixedPhaseParam, 0 },    { "Mixed Phase on", EqParam::mixedPhaseParam, 3 },
    { "Fixed Latency on", EqParam::fixedLatencyParam, 1 }, { "Fixed Latency off", EqParam::fixedLatencyParam, 0 },
};
constexpr int kSwitchCount = int(sizeof(kSwitches) / sizeof(kSwitches[0]));
} // namespace

namespace
{
// Every switch twice on each path, so each kind of switch hands over at least four times, while
// a host plays; checks what is heard and what each switch cost, and leaves the blocks played in
// `played` for the blocks' own checks.
void playEverySwitchKind(std::vector<RealTimePlayer::Block>& played, bool& realTimePriority)
{
    constexpr int kRounds = 2;
    constexpr int kSteadyBlocks = 320;
    auto p = makePlaying(0, 3, false);
    // Room for a loaded machine, on which the chains take seconds to build.
    RealTimePlayer player(*p, 2 * kRounds * kSwitchCount * 4.0);
    player.start();
    player.waitFrames((long) kSteadyBlocks * kSwitchBlock);

    struct Played
    {
        int phase;
        int switchIndex;
        Path path;
        long kernelPageWork; // pages the kernel took away or moved, system-wide, meanwhile
    };
    std::vector<Played> switches;
    for (Path path : { Path::host, Path::window })
    {
        for (int round = 0; round < kRounds; ++round)
        {
            for (int k = 0; k < kSwitchCount; ++k)
            {
                const Switch& s = kSwitches[k];
                const int phase = 1 + (int) switches.size();
                switches.push_back({ phase, k, path, 0 });
                const long kernelPageWorkBefore = orvtest::kernelPageWork();
                player.notePagesInPlace();
                SCOPED_TRACE(testing::Message() << s.name << (path == Path::host ? " (host)" : " (window)"));
                const long switchFrame = player.frames();
                player.phase = phase;
                const int switchesBefore = p->getChainSwitchCount();
                player.beginWrite();
                write(*p, s.index, s.value, path);
                player.endWrite();
                ASSERT_TRUE(waitForSwitch(*p, player));
                EXPECT_EQ(p->getChainSwitchCount(), switchesBefore + 1);
                player.waitFrames((long) (0.1 * kSwitchRate));
                const long end = player.frames();
                player.phase = 0;
                player.waitFrames(kSwitchBlock); // the phase's last block is over
                switches.back().kernelPageWork = orvtest::kernelPageWork() - kernelPageWorkBefore;

                // The input through the new chain at the latency the host compensates.
                const int latency = p->getLatencySamples();
                const long from = end - (long) (0.08 * kSwitchRate);
                double worst = 0.0;
                for (long n = from; n < end; ++n)
                    worst = std::max(worst, std::fabs(player.output[(size_t) n] - input(n - latency)));
                EXPECT_LT(worst, 1.0e-3) << "latency " << latency;

                // No click: from the request to the end, as the host hears it compensating the latency
                // it has, the input (every chain plays this sine within 1e-3, and two fade at one delay).
                const long firstBlock = switchFrame / kSwitchBlock * kSwitchBlock;
                EXPECT_LT(player.heardError(firstBlock, end), 0.01);
            }
        }
    }
    player.stop();
    played = player.played();
    realTimePriority = player.realTimePriority();
    const bool faultAddresses = player.faultAddresses();
    {
        std::vector<int64_t> wall, cpu;
        long allocations = 0;
        for (int i = 0; i < kSteadyBlocks; ++i)
        {
            wall.push_back(played[(size_t) i].wallNs);
            cpu.push_back(played[(size_t) i].cpuNs);
            allocations += played[(size_t) i].allocations;
        }
        std::printf("steady: median block %.3f ms wall %.3f ms cpu\n", double(median(wall)) / 1e6,
                    double(median(cpu)) / 1e6);
        EXPECT_EQ(allocations, 0);
    }

    // Each switch: no allocation; one hand-over; the fading blocks cost what the two chains cost
    // (the median of the fading blocks against the medians of the old and the new chain alone).
    // Each kind of switch (Quality, Mixed Phase, Fixed Latency) hands over at least four times on
    // each path.
    std::map<std::pair<int, int>, int> handOversOfKind;
    for (const Played& sw : switches)
    {
        const Switch& s = kSwitches[sw.switchIndex];
        const PhaseCost c = costOf(played, sw.phase);
        std::printf("%-20s %-7s allocations %ld  page faults %4ld  hand-over %6.3f ms wall %6.3f ms cpu  "
                    "fading (%3d) %6.3f ms wall %6.3f ms cpu  old %6.3f/%6.3f  new %6.3f/%6.3f  longest %7.3f ms\n",
                    s.name, sw.path == Path::host ? "host" : "window", c.allocations, c.pageFaults,
                    double(c.handOverWallNs) / 1e6, double(c.handOverCpuNs) / 1e6, c.fadingBlocks,
                    double(c.fadingWallNs) / 1e6, double(c.fadingCpuNs) / 1e6, double(c.oldWallNs) / 1e6,
                    double(c.oldCpuNs) / 1e6, double(c.newWallNs) / 1e6, double(c.newCpuNs) / 1e6,
                    double(c.longestWallNs) / 1e6);
        SCOPED_TRACE(testing::Message() << s.name << (sw.path == Path::host ? " (host)" : " (window)"));
        EXPECT_EQ(c.allocations, 0);
        EXPECT_EQ(c.handOvers, 1);
        EXPECT_GT(c.fadingBlocks, 0);
        // No page fault from the write to the end of the switch: the new chain's memory and
        // every function it and its hand-over run are in place before the chain is offered.
        // Only a fault on a page the process had in place at the last note before the block is
        // the kernel's (it took that page away or moved it since); the pages are noted before the
        // write and again once the new chain is built, right before it is offered, so a page the
        // build left unwritten, or memory freed and handed out again at an address that was in
        // place earlier, counts as the plug-in's. Where the system does not say where the thread faulted, the kernel's own
        // counts of such work, anywhere, meanwhile, are all there is to go by.
        if (c.pageFaults > 0)
        {
            const std::string where = pageFaultsOf(played, sw.phase, faultAddresses);
            const bool kernels =
                faultAddresses ? c.blocksWithFaults == c.blocksWithKernelsFaults : sw.kernelPageWork > 0;
            if (kernels)
                std::printf("  the kernel took away or moved pages of ours, so these are not the plug-in's:%s\n",
                            where.c_str());
            else
                ADD_FAILURE() << c.pageFaults << " page faults (" << c.majorFaults
                              << " read from disk) on the audio thread, not all on pages in place before:" << where;
        }
        constexpr int64_t kTimerSlackNs = 50000;
        EXPECT_LE(c.fadingCpuNs, 2 * (c.oldCpuNs + c.newCpuNs) + kTimerSlackNs);
        handOversOfKind[{ s.index, (int) sw.path }] += c.handOvers;
    }
    for (const auto& [key, handOvers] : handOversOfKind)
        EXPECT_GE(handOvers, 4) << "parameter " << key.first
                                << (key.second == (int) Path::host ? " (host)" : " (window)");
}
} // namespace

TEST(ChainSwitchRealTime, EverySwitchKindOnBothWritePathsKeepsTheAudioThreadRealTime)
{
    playUntilClean([](std::vector<Recording>& recordings) {
        recordings.emplace_back();
        playEverySwitchKind(recordings.back().blocks, recordings.back().realTimePriority);
    });
}

// Two instances switch at once while the FFT planner lock is held elsewhere for half a second:
// an audio thread that planned, or waited for another instance's planning, would stall that
// long. Both keep playing their old chain, and take the new one once the planner is free.
// Nothing of the test takes a callback lock. The one holder the product has here is the
// window's write to B, on this thread, and only if B has played no block for a while (then the
// write applies itself under B's lock, one change per hold: see
// ParameterHandOver.ABlockArrivingDuringAWindowWriteWaitsForOneChangeOnly); a block that finds
// the lock taken names its holder.
TEST(ChainSwitchRealTime, InstancesNeverWaitForTheFftPlanner)
{
    playUntilClean([](std::vector<Recording>& recordings) {
        auto a = makePlaying(0, 3, false);
        auto b = makePlaying(3, 0, false);
        RealTimePlayer playerA(*a, 30.0), playerB(*b, 30.0);
        playerA.start();
        playerB.start();
        playerA.waitFrames((long) (0.1 * kSwitchRate));

        {
            std::lock_guard<std::mutex> planner(orv::fftPlannerLock());
            playerA.phase = 1;
            playerB.phase = 1;
            playerA.beginWrite();
            write(*a, EqParam::qualityParam, 1, Path::host);
            playerA.endWrite();
            playerB.beginWrite();
            write(*b, EqParam::qualityParam, 0, Path::window);
            playerB.endWrite();
            EXPECT_TRUE(playerA.waitFrames((long) (0.5 * kSwitchRate))) << "an audio thread waits for the planner";
            EXPECT_TRUE(a->isChainSwitchPending());
            EXPECT_TRUE(b->isChainSwitchPending());
        }
        EXPECT_TRUE(waitForSwitch(*a, playerA));
        EXPECT_TRUE(waitForSwitch(*b, playerB));
        playerA.stop();
        playerB.stop();

        EXPECT_EQ(a->getDsp().activeQuality(), (uint32_t) orv::kQualityInsane);
        EXPECT_EQ(b->getDsp().activeQuality(), (uint32_t) orv::kQualityPrecise);
        for (auto* player : { &playerA, &playerB })
        {
            const PhaseCost c = costOf(player->played(), 1);
            EXPECT_LT(double(c.longestWallNs), 100.0e6);
            EXPECT_EQ(c.allocations, 0);
            // Each instance hands over once: a plan made in its block shows as a wait for the
            // planner, or as a block over the budget.
            recordings.push_back({ player->played(), player->realTimePriority() });
        }
    });
}

// Both the stereo and the mono path hand over: after each switch an impulse comes out after the
// latency the host was told, on a mono bus as on a stereo one.
TEST(ChainSwitch, MonoAndStereoBusesPlayTheNewChainAtTheReportedLatency)
{
    for (int channels : { 1, 2 })
    {
        auto p = makeProcessor(channels, kSwitchRate, 512);
        for (const auto& s : { Switch{ "Quality to Live", EqParam::qualityParam, 3 },
                               Switch{ "Quality to Insane", EqParam::qualityParam, 1 },
                               Switch{ "Fixed Latency toggled", EqParam::fixedLatencyParam, -1 } })
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << s.name);
            const int switches = p->getChainSwitchCount();
            const double now = p->getParamManager().getParameter(s.index).getValue();
            write(*p, s.index, s.value >= 0 ? s.value : 1.0 - now, Path::host);
            run(*p, std::vector<double>(512, 0.0), channels);
            completeChainSwitch(*p, channels);
            EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
            EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());
            std::vector<double> impulse((size_t) p->getLatencySamples() + 4096, 0.0);
            impulse[0] = 1.0;
            EXPECT_EQ((int) peakIndex(run(*p, impulse, channels)), p->getLatencySamples());
        }
    }
}

// A chain built for settings that were changed again before it was heard is never played.
TEST(ChainSwitch, ANewerRequestReplacesAChainNotHeardYet)
{
    auto p = makeProcessor(2, kSwitchRate, 512);
    write(*p, EqParam::qualityParam, 1, Path::window);
    p->buildRequestedChain();
    ASSERT_TRUE(p->isChainSwitchPending());
    write(*p, EqParam::qualityParam, 2, Path::window);
    const int switches = p->getChainSwitchCount();
    run(*p, std::vector<double>(512, 0.0), 2);
    EXPECT_EQ(p->getChainSwitchCount(), switches) << "the Insane chain was not wanted any more";
    completeChainSwitch(*p);
    EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
    EXPECT_EQ(p->getDsp().activeQuality(), (uint32_t) orv::kQualityEco);
}

// A host sweeping the quality faster than chains can be built: the audio thread keeps playing
// without allocating or clicking, and ends on the last value written.
TEST(ChainSwitchRealTime, RapidSwitchesEndOnTheLastValue)
{
    playUntilClean([](std::vector<Recording>& recordings) {
        auto p = makePlaying(0, 3, true);
        RealTimePlayer player(*p, 30.0);
        player.start();
        player.waitFrames((long) (0.1 * kSwitchRate));
        const long from = player.frames();
        player.phase = 1;
        for (int i = 0; i < 42; ++i)
        {
            player.beginWrite();
            write(*p, EqParam::qualityParam, i % 4, Path::host);
            player.endWrite();
            player.waitFrames((long) (0.007 * kSwitchRate));
        }
        ASSERT_TRUE(waitForSwitch(*p, player));
        player.waitFrames((long) (0.05 * kSwitchRate));
        const long end = player.frames();
        player.stop();

        EXPECT_EQ(p->getDsp().activeQuality(), (uint32_t) orv::kQualityInsane);
        // Several chains were taken over, each block inside its time.
        const PhaseCost c = costOf(player.played(), 1);
        std::printf("rapid switches: %d hand-overs, slowest %.3f ms wall %.3f ms cpu, longest block %.3f ms\n",
                    c.handOvers, double(c.handOverWallNs) / 1e6, double(c.handOverCpuNs) / 1e6,
                    double(c.longestWallNs) / 1e6);
        EXPECT_EQ(c.allocations, 0);
        EXPECT_GE(c.handOvers, 1);
        // As the host hears it, compensating the latency it has: the input, with no click at any
        // switch (every chain plays this sine within 1e-3, and two chains fade at one delay).
        EXPECT_LT(player.heardError(from, end), 0.01);
        recordings.push_back({ player.played(), player.realTimePriority() });
    });
}

// Around a switch that changes the latency, every block comes out at the latency the host has
// been told by its end (as an LV2 host reads it from the latency port after the block): the
// old chain until the host has the new latency, both chains aligned through the fade, the new
// one after; never silence. The blocks run on the message thread here, so each report reaches
// the host at once. Offline the same, so an export sounds like playback.
TEST(ChainSwitch, EveryBlockAroundASwitchIsHeardAtTheLatencyTheHostHas)
{
    struct Case
    {
        const char* name;
        int quality, mixedPhase;
        bool fixedLatency;
        int index;
        double value;
        int channels;
        bool offline;
    };
    const Case cases[] = {
        { "Live to Precise", 3, 3, false, EqParam::qualityParam, 0, 2, false },
        { "Precise to Live", 0, 3, false, EqParam::qualityParam, 3, 2, false },
        { "Mixed Phase on, fixed latency off", 0, 0, false, EqParam::mixedPhaseParam, 3, 2, false },
        { "Mixed Phase off, fixed latency off", 0, 3, false, EqParam::mixedPhaseParam, 0, 2, false },
        { "Live to Precise on a mono bus", 3, 3, false, EqParam::qualityParam, 0, 1, false },
        { "Live to Precise offline", 3, 3, false, EqParam::qualityParam, 0, 2, true },
        { "Precise to Live offline", 0, 3, false, EqParam::qualityParam, 3, 2, true },
    };
    // Two sines whose periods no latency difference here is a multiple of.
    auto signal = [](long n) {
        const double t = double(n) / kSwitchRate;
        return n < 0 ? 0.0 : 0.2 * std::sin(2.0 * M_PI * 220.0 * t) + 0.15 * std::sin(2.0 * M_PI * 97.0 * t);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
        setValue(*p, EqParam::qualityParam, c.quality);
        setValue(*p, EqParam::mixedPhaseParam, c.mixedPhase);
        setValue(*p, EqParam::fixedLatencyParam, c.fixedLatency ? 1.0 : 0.0);
        p->setBusesLayout(layoutOf(c.channels));
        p->setNonRealtime(c.offline);
        p->setRateAndBufferSizeDetails(kSwitchRate, kSwitchBlock);
        p->prepareToPlay(kSwitchRate, kSwitchBlock);
        const int before = p->getLatencySamples();
        const int switches = p->getChainSwitchCount();

        juce::AudioBuffer<double> buffer(c.channels, kSwitchBlock);
        std::vector<double> output;
        std::vector<int> latencyOfBlock;
        long frame = 0;
        long settledAt = -1;
        const long writeAt = 8192;
        while (frame < (long) (5.0 * kSwitchRate) && (settledAt < 0 || frame < settledAt + 8192))
        {
            if (frame == writeAt)
                write(*p, c.index, c.value, Path::host);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < kSwitchBlock; ++i)
                    buffer.setSample(ch, i, signal(frame + i));
            {
                const juce::ScopedLock sl(p->getCallbackLock());
                process(*p, buffer);
            }
            if (frame == writeAt)
                p->buildRequestedChain(); // as the refresh thread would, without its pace
            for (int i = 0; i < kSwitchBlock; ++i)
                output.push_back(buffer.getSample(0, i));
            latencyOfBlock.push_back(p->getLatencySamples());
            frame += kSwitchBlock;
            if (frame > writeAt && settledAt < 0 && ! p->isChainSwitchPending())
                settledAt = frame;
        }
        ASSERT_GE(settledAt, 0) << "the switch did not end";
        EXPECT_EQ(p->getChainSwitchCount(), switches + 1);
        EXPECT_NE(p->getLatencySamples(), before) << "a switch that keeps the latency shows nothing here";
        EXPECT_EQ(p->getLatencySamples(), p->getProcessingLatency());

        double worst = 0.0;
        long worstAt = 0;
        for (long n = 4096; n < frame; ++n)
        {
            const int latency = latencyOfBlock[(size_t) (n / kSwitchBlock)];
            const double error = std::fabs(output[(size_t) n] - signal(n - latency));
            if (error > worst)
            {
                worst = error;
                worstAt = n;
            }
        }
        EXPECT_LT(worst, 0.01) << "at frame " << worstAt << " (the switch was written at " << writeAt
                               << "), the host had " << latencyOfBlock[(size_t) (worstAt / kSwitchBlock)] << " samples";
    }
}

// The LV2 client writes its latency port after each block, on the audio thread: a switch there
// moves its delay in the block whose port reports the new latency, without waiting for the
// message thread to report it (here that thread runs nothing until the switch is over; waiting,
// the switch went on after five seconds with the port still at the old latency). A report that
// comes later never takes the port from what the blocks play: not that switch's own, nor one an
// in-place change (the channel mode, the stereo chain's Mixed Phase latency left behind) left.
TEST(ChainSwitch, AnLv2PortReportsEveryBlocksLatencyWhateverTheMessageThread)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    auto p = makePlaying(orv::kQualityLive, 3, false);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ(p->wrapperType, juce::AudioProcessor::wrapperType_LV2);
    auto signal = [](long n) {
        const double t = double(n) / kSwitchRate;
        return n < 0 ? 0.0 : 0.2 * std::sin(2.0 * M_PI * 220.0 * t) + 0.15 * std::sin(2.0 * M_PI * 97.0 * t);
    };
    juce::AudioBuffer<double> buffer(2, kSwitchBlock);
    long frame = 0;
    double worst = 0.0;
    long worstAt = -1;
    // One block on a thread of its own (the host's audio thread), then its output held against the
    // signal delayed by what the port reports after it.
    auto playBlock = [&] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSwitchBlock; ++i)
                buffer.setSample(ch, i, signal(frame + i));
        std::thread audio([&] {
            const juce::ScopedLock sl(p->getCallbackLock());
            process(*p, buffer);
        });
        audio.join();
        const int port = p->getBlockLatency();
        for (int i = 0; i < kSwitchBlock; ++i)
        {
            const double error = std::fabs(buffer.getSample(0, i) - signal(frame + i - port));
            if (frame >= 4096 && error > worst)
            {
                worst = error;
                worstAt = frame + i;
            }
        }
        frame += kSwitchBlock;
    };
    auto reportsRun = [&](int latency) {
        // The message thread's turn: whatever is left for it is reported now.
        for (int i = 0; i < 200 && p->getLatencySamples() != latency; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return p->getLatencySamples() == latency;
    };
    while (frame < 8192)
        playBlock();
    const int live = p->getBlockLatency();

    write(*p, EqParam::qualityParam, orv::kQualityPrecise, Path::host);
    playBlock();
    p->buildRequestedChain(); // as the refresh thread would, without its pace
    const long switchedAt = frame;
    while (frame < switchedAt + (long) kSwitchRate && p->isChainSwitchPending())
        playBlock();
    EXPECT_FALSE(p->isChainSwitchPending()) << "the switch waited a second for the message thread";
    const int precise = p->getProcessingLatency();
    ASSERT_NE(precise, live);
    EXPECT_EQ(p->getBlockLatency(), precise);
    ASSERT_TRUE(reportsRun(precise));
    for (int i = 0; i < 8; ++i)
        playBlock();
    EXPECT_EQ(p->getBlockLatency(), precise);
    EXPECT_LT(worst, 0.01) << "at frame " << worstAt << " (the switch was written at " << switchedAt << ")";

    // The mono chain has no Mixed Phase latency: the channel mode moves the delay in place, and
    // the port follows once that change is reported.
    write(*p, EqParam::channelParam, orv::kModeMono, Path::host);
    playBlock();
    const int mono = p->getProcessingLatency();
    ASSERT_NE(mono, precise);
    ASSERT_TRUE(reportsRun(mono));
    // The mono chain's own delays fill first: it ran no signal before the change.
    while (frame < switchedAt + (long) kSwitchRate * 2)
        playBlock();
    EXPECT_EQ(p->getBlockLatency(), mono);
    worst = 0.0;
    worstAt = -1;
    for (int i = 0; i < 8; ++i)
        playBlock();
    EXPECT_EQ(p->getBlockLatency(), mono);
    EXPECT_LT(worst, 0.01) << "at frame " << worstAt << " (the channel mode reported)";
}

// A user dragging the bands' controls at the window (each value a new design of the band) and the
// window's and the learn controller's commands on the data channel, while a host plays 64-frame
// blocks: no block waits for the callback lock or inside, and none is over its time. In Precise
// the bands are designed into the engine the blocks run, in Live into the engine object the
// refresh thread rebuilds.
TEST(WindowWritesRealTime, DraggedControlsAndCommandsNeverHoldABlockUp)
{
    struct Case
    {
        const char* name;
        int quality;
    };
    for (const Case c : { Case{ "Precise", 0 }, Case{ "Live", 3 } })
    {
        SCOPED_TRACE(c.name);
        playUntilClean([&c](std::vector<Recording>& recordings) {
            auto p = makePlaying(c.quality, 0, false);
            RealTimePlayer player(*p, 30.0);
            player.start();
            player.waitFrames((long) (0.1 * kSwitchRate));
            player.phase = 1;
            juce::Array<juce::var> frequencies;
            for (int k = 0; k < OrvanelTessalyMAudioProcessor::kResponsePoints; ++k)
                frequencies.add(20.0 * std::pow(1000.0, k / double(OrvanelTessalyMAudioProcessor::kResponsePoints)));
            const long end = player.frames() + (long) (1.5 * kSwitchRate);
            for (int step = 0; player.frames() < end && ! player.finished(); ++step)
            {
                const int band = 1 + step % EqParam::numBands;
                const float position = 0.5f + 0.4f * (float) std::sin(0.05 * step);
                player.beginWrite();
                p->setParameterFromEditor(EqParam::bandIndex(band, EqParam::bandGain), position);
                p->setParameterFromEditor(EqParam::bandIndex(band, EqParam::bandFreq), 1.0f - position);
                player.endWrite();
                // The commands come now and then, as from a window opened, a click on the display
                // and a learned curve shown.
                if (step % 100 == 0)
                {
                    player.beginCommand();
                    p->sendCommand(orv::DataCommand::SetResponseFrequencies, juce::var(frequencies));
                    p->sendCommand(orv::DataCommand::RequestDisplayEqResponse, juce::var());
                    p->sendCommand(orv::DataCommand::RequestEqCurve, juce::var());
                    p->sendCommand(orv::DataCommand::SetLearning, step % 200 == 0);
                    p->sendCommand(orv::DataCommand::ResetLearnStatistics, juce::var());
                    player.endCommand();
                }
                player.waitFrames(kSwitchBlock);
            }
            player.waitFrames((long) (0.05 * kSwitchRate));
            player.stop();
            const PhaseCost cost = costOf(player.played(), 1);
            EXPECT_EQ(cost.allocations, 0);
            std::printf("%s, dragged: %d blocks, longest %.3f ms wall\n", c.name, cost.blocks,
                        double(cost.longestWallNs) / 1e6);
            // Every value reached the engine: nothing is left flagged once blocks played on.
            for (int i = 0; i < p->getParamManager().getNumParameters(); ++i)
                EXPECT_FALSE(p->getParamManager().getParameter(i).hasChangeFlags(orv::ChangeFlags::engine)) << i;
            recordings.push_back({ player.played(), player.realTimePriority() });
        });
    }
}
