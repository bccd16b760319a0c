// A host that counts the heap allocations the plug-in makes while it processes. This program
// replaces the C allocator and the global operator new and delete and exports them, so the
// plug-in binaries it loads through the framework's VST3 and LV2 hosting, and the loader itself
// (a thread's first touch of a loaded library's thread-locals), bind to the counting versions.
// Only the thread that runs the blocks is counted, and only while it runs them; an allocation
// counts against the plug-in when its call stack passes through a plug-in binary (the host's
// own bookkeeping around a block is counted apart).

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/BuildLv2Format.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <new>
#include <thread>
#include <unistd.h>

namespace
{
thread_local bool countHere = false;
std::atomic<long> newCount{ 0 };
std::atomic<long> deleteCount{ 0 };
std::atomic<long> hostNewCount{ 0 };
std::atomic<long> hostDeleteCount{ 0 };

// The unwinder is loaded here, up front: its first use allocates. ORV_TRACE_ALLOCATIONS=1
// prints the call stack of every counted allocation of the plug-in, to find its origin.
const bool traceAllocations = [] {
    void* frames[4];
    ::backtrace(frames, 4);
    return std::getenv("ORV_TRACE_ALLOCATIONS") != nullptr;
}();

// The plug-in binaries are named after the product; nothing else in this process is.
bool calledFromPlugin(void** frames, int n)
{
    for (int i = 1; i < n; ++i)
    {
        Dl_info info;
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr
            && std::strstr(info.dli_fname, "ORV Tessaly M") != nullptr)
            return true;
    }
    return false;
}

// Called with the counting switched off, so nothing here counts itself.
void tally(std::atomic<long>& plugin, std::atomic<long>& host)
{
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    if (! calledFromPlugin(frames, n))
    {
        host.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    plugin.fetch_add(1, std::memory_order_relaxed);
    if (traceAllocations)
    {
        ::backtrace_symbols_fd(frames, n, 2);
        [[maybe_unused]] const auto written = ::write(2, "----\n", 5);
    }
}

void countNew()
{
    countHere = false;
    tally(newCount, hostNewCount);
    countHere = true;
}

void countDelete(void* p)
{
    if (p == nullptr || ! countHere)
        return;
    countHere = false;
    tally(deleteCount, hostDeleteCount);
    countHere = true;
}
} // namespace

// The C allocator, counted, then handed to glibc's own entry points; operator new goes through it.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void __libc_free(void*);
    void* __libc_memalign(std::size_t, std::size_t);

    void* malloc(std::size_t size)
    {
        if (countHere)
            countNew();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t n, std::size_t size)
    {
        if (countHere)
            countNew();
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        if (countHere)
            countNew();
        return __libc_realloc(p, size);
    }
    void free(void* p)
    {
        countDelete(p);
        __libc_free(p);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        if (countHere)
            countNew();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        if (countHere)
            countNew();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        if (countHere)
            countNew();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

namespace
{
void* allocate(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    const std::size_t a = juce::jmax(sizeof(void*), (std::size_t) alignment);
    void* p = nullptr;
    return ::posix_memalign(&p, a, size != 0 ? size : 1) == 0 ? p : nullptr;
}

void release(void* p) noexcept { std::free(p); }

void* orThrow(void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace
{
constexpr int kEqualiserParameters = 81;

struct Counts
{
    long news = 0;
    long deletes = 0;
    long hostNews = 0;
    long hostDeletes = 0;
    long total() const { return news + deletes; }
};

// The four parameters that reconfigure the engine (channel mode, quality, mixed phase, fixed
// latency): the last three have a new chain built off the audio thread. They are toggled on
// their own, every block, and must be as free to automate as the others.
bool isReconfiguring(const juce::String& name)
{
    return name == "Mode" || name == "Quality" || name == "Mixed Phase" || name == "Fixed Latency Mode";
}

const char* formatName(int format) { return format == 0 ? "VST3" : "LV2"; }

juce::String vst3Bundle()
{
    return juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

class AllocationHost : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == 0)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = vst3Bundle();
        }
        else
        {
            format = orvtest::makeBuildLv2Format(juce::File(ORV_LV2_BUNDLE));
            identifier = "urn:orvanel:tessaly-m";
        }
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, identifier);
        ASSERT_EQ(found.size(), 1) << identifier;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load(double rate, int block)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(description, rate, block, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
            prepare(*instance, rate, block);
        return instance;
    }

    // As a host changes its rate or block size: stop, then prepare anew. (The framework's host
    // skips a preparation whose rate and size it already holds, so none are set beforehand.)
    static void prepare(juce::AudioPluginInstance& p, double rate, int block)
    {
        p.releaseResources();
        p.prepareToPlay(rate, block);
        pumpMessages();
    }

    static void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    // Runs blocks of noise; counts what the processing thread allocates inside them when asked.
    // `beforeBlock` runs outside the counted span (the host's own work, such as automation).
    template <typename BeforeBlock>
    Counts runBlocks(juce::AudioPluginInstance& p, int block, int blocks, bool count, BeforeBlock&& beforeBlock)
    {
        const int channels = juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        buffer.setSize(channels, block, false, false, true);
        Counts counts;
        for (int b = 0; b < blocks; ++b)
        {
            beforeBlock(b);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, 0.1f * (random.nextFloat() - 0.5f));
            const long news = newCount.load(), deletes = deleteCount.load();
            const long hostNews = hostNewCount.load(), hostDeletes = hostDeleteCount.load();
            countHere = count;
            p.processBlock(buffer, midi);
            countHere = false;
            counts.news += newCount.load() - news;
            counts.deletes += deleteCount.load() - deletes;
            counts.hostNews += hostNewCount.load() - hostNews;
            counts.hostDeletes += hostDeleteCount.load() - hostDeletes;
        }
        return counts;
    }

    Counts runBlocks(juce::AudioPluginInstance& p, int block, int blocks, bool count = true)
    {
        return runBlocks(p, block, blocks, count, [](int) {});
    }

    void print(const juce::String& what, const Counts& c) const
    {
        std::printf("[ allocations ] %-5s %-58s plug-in %5ld new %5ld delete | host %3ld new %3ld delete\n",
                    formatName(GetParam()), what.toRawUTF8(), c.news, c.deletes, c.hostNews, c.hostDeletes);
        std::fflush(stdout);
    }

    // Selects a choice of a parameter with `count` choices: an LV2 host has no texts for
    // values, and every format spreads the choices evenly over the normalised range.
    static void setChoice(juce::AudioPluginInstance& p, const juce::String& name, int index, int count)
    {
        for (auto* param : p.getParameters())
            if (param->getName(100) == name)
            {
                param->setValueNotifyingHost((float) index / (float) (count - 1));
                return;
            }
        ADD_FAILURE() << "no parameter " << name;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;
    juce::PluginDescription description;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random{ 11 };
};
} // namespace

// The counting operators are in this program's dynamic symbol table, so the loader binds the
// plug-ins' references to them; and the plug-ins bring no operator new of their own.
TEST(AllocationHostSetup, OperatorNewIsExportedAndThePluginsBindToIt)
{
    using NewFunction = void* (*) (std::size_t);
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_Znwm"), reinterpret_cast<void*>(static_cast<NewFunction>(&::operator new)));
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_ZdlPv"),
              reinterpret_cast<void*>(static_cast<void (*)(void*) noexcept>(&::operator delete)));

    juce::Array<juce::File> binaries;
    juce::File(ORV_VST3_BINARY_DIR).findChildFiles(binaries, juce::File::findFiles, false, "*.so");
    juce::File(ORV_LV2_BUNDLE).findChildFiles(binaries, juce::File::findFiles, false, "*.so");
    ASSERT_EQ(binaries.size(), 2);
    for (const auto& binary : binaries)
    {
        juce::ChildProcess nm;
        ASSERT_TRUE(nm.start(juce::StringArray{ "nm", "-D", binary.getFullPathName() }));
        const juce::String symbols = nm.readAllProcessOutput();
        juce::StringArray lines;
        lines.addLines(symbols);
        bool undefinedNew = false, definedNew = false;
        for (const auto& line : lines)
        {
            const auto tokens = juce::StringArray::fromTokens(line.trim(), " ", "");
            const juce::String symbol = tokens[tokens.size() - 1].upToFirstOccurrenceOf("@", false, false);
            if (tokens.size() >= 2 && symbol == "_Znwm")
            {
                undefinedNew = undefinedNew || tokens[tokens.size() - 2] == "U";
                definedNew = definedNew || tokens[tokens.size() - 2] != "U";
            }
        }
        EXPECT_TRUE(undefinedNew) << binary.getFullPathName();
        EXPECT_FALSE(definedNew) << binary.getFullPathName();
    }
}

// After preparation and one block, nothing allocates at any of the usual rates and sizes.
TEST_P(AllocationHost, PreparedBlocksAllocateNothing)
{
    auto p = load(44100.0, 512);
    ASSERT_NE(p, nullptr);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 128, 256, 512, 1024 })
        {
            prepare(*p, rate, block);
            runBlocks(*p, block, 1, false);
            const Counts c = runBlocks(*p, block, 24);
            print(juce::String((int) rate) + " Hz, " + juce::String(block) + " frames, 24 blocks", c);
            EXPECT_EQ(c.total(), 0) << rate << " Hz, " << block << " frames";
        }
}

// A host that restores a project right after preparing (the LV2 host does it at every
// preparation) goes on playing at once: the blocks after a restore that changes the quality and
// the mixed phase find the engine re-prepared already.
TEST_P(AllocationHost, BlocksAfterARestoreOfOtherQualityAndMixedPhaseAllocateNothing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::MemoryBlock state;
    {
        auto source = load(rate, block);
        ASSERT_NE(source, nullptr);
        setChoice(*source, "Quality", 3, 4);     // Live: no latency, unlike the default
        setChoice(*source, "Mixed Phase", 1, 4); // Pan
        runBlocks(*source, block, 4, false);
        pumpMessages();
        source->getStateInformation(state);
    }

    auto p = load(rate, block);
    ASSERT_NE(p, nullptr);
    runBlocks(*p, block, 4, false);
    const int latencyBefore = p->getLatencySamples();

    p->setStateInformation(state.getData(), (int) state.getSize());
    const Counts c = runBlocks(*p, block, 48);
    print("restore of Live / Pan, then 48 blocks of 512", c);
    EXPECT_EQ(c.total(), 0);

    // The restore did change the engine: the host learns of the new latency.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (p->getLatencySamples() == latencyBefore && juce::Time::getMillisecondCounter() < deadline)
    {
        runBlocks(*p, block, 1, false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    EXPECT_NE(p->getLatencySamples(), latencyBefore);
}

// Every parameter but the four reconfiguring ones automated on every block; then each of the
// four toggled on every block, one at a time.
TEST_P(AllocationHost, AutomatingEveryOrdinaryParameterAllocatesNothing)
{
    constexpr double rate = 48000.0;
    for (int block : { 256, 1024 })
    {
        auto p = load(rate, block);
        ASSERT_NE(p, nullptr);
        runBlocks(*p, block, 2, false);

        juce::Array<juce::AudioProcessorParameter*> ordinary, reconfiguring;
        const auto& params = p->getParameters();
        for (int i = 0; i < juce::jmin(kEqualiserParameters, params.size()); ++i)
            (isReconfiguring(params[i]->getName(100)) ? reconfiguring : ordinary).add(params[i]);
        ASSERT_EQ(reconfiguring.size(), 4);
        ASSERT_EQ(ordinary.size(), kEqualiserParameters - 4);

        const Counts c = runBlocks(*p, block, 64, true, [&](int) {
            for (auto* param : ordinary)
                param->setValue(random.nextFloat());
        });
        print("77 parameters automated, 64 blocks of " + juce::String(block), c);
        EXPECT_EQ(c.total(), 0) << block << " frames";

        for (auto* param : reconfiguring)
        {
            const float start = param->getValue();
            const Counts r =
                runBlocks(*p, block, 8, true, [&](int b) { param->setValue(b % 2 == 0 ? 1.0f - start : start); });
            print(param->getName(100) + " toggled on 8 blocks of " + juce::String(block), r);
            EXPECT_EQ(r.total(), 0) << param->getName(100) << ", " << block << " frames";
        }
    }
}

// A host's audio thread is often new (a device restarted, a worker of its pool seen first): its
// first blocks, carrying the host's parameter writes, must not allocate either. A library loaded
// with dlopen gets its thread-locals lazily, each thread's block allocated by the loader on first
// touch; the plug-in keeps none such on the audio thread's path. Quality, moved each block, also
// makes each block a chain switch.
TEST_P(AllocationHost, AFreshAudioThreadsFirstBlocksWithHostWritesAllocateNothing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    auto p = load(rate, block);
    ASSERT_NE(p, nullptr);
    runBlocks(*p, block, 4, false);
    juce::AudioProcessorParameter* quality = nullptr;
    for (auto* param : p->getParameters())
        if (param->getName(100) == "Quality")
            quality = param;
    ASSERT_NE(quality, nullptr);

    constexpr int kRuns = 20;
    int runsThatAllocated = 0;
    Counts all;
    for (int run = 0; run < kRuns; ++run)
    {
        Counts c;
        std::thread audio([&] {
            const float start = quality->getValue();
            c = runBlocks(*p, block, 6, true, [&](int b) { quality->setValue(b % 2 == 0 ? 1.0f - start : start); });
        });
        audio.join();
        runsThatAllocated += c.total() != 0 ? 1 : 0;
        all.news += c.news;
        all.deletes += c.deletes;
        all.hostNews += c.hostNews;
        all.hostDeletes += c.hostDeletes;
        pumpMessages();
    }
    print(juce::String(kRuns) + " fresh threads, 6 blocks of 64 with Quality written", all);
    EXPECT_EQ(runsThatAllocated, 0) << "of " << kRuns << " runs";
}

INSTANTIATE_TEST_SUITE_P(Formats, AllocationHost, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return std::string(formatName(info.param)); });
