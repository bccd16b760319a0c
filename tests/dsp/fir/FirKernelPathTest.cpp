// The block FIR kernel's compiled wide paths, called as the engine calls them (through firRows
// with the path chosen), on every register shape they take: whole passes, leftover registers and
// the lane-by-lane tail, mono and stereo, every accumulator count, and the tap layouts the engine
// hands it (forward and backward steps, the decimators' tables that jump between phases and reach
// behind the first input). Each output must hold the baseline path's bits. Every buffer the kernel
// is handed lies against an inaccessible page, once ending where one begins and once starting
// where one ends, so a read or write past either end of any of them stops the call; the inputs
// are read-only, and the output carries marker values on both sides, so a store one register too
// far is named before it reaches a page.

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "dsp/fir/FirRows.h"
#include "dsp/fir/SimdPathTestSupport.h"

using namespace orv;

namespace firpath
{
// A mapping with an inaccessible page on either side of its usable pages: place() puts items
// against the one after or the one before.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t usableBytes)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        usable = (usableBytes + page - 1) / page * page;
        void* m = mmap(nullptr, page + usable + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return;
        mapping = static_cast<char*>(m);
        if (mprotect(mapping + page, usable, PROT_READ | PROT_WRITE) != 0)
        {
            munmap(mapping, page + usable + page);
            mapping = nullptr;
        }
    }
    ~GuardedBuffer()
    {
        if (mapping != nullptr)
            munmap(mapping, page + usable + page);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool valid() const { return mapping != nullptr; }
    size_t bytes() const { return usable; }
    // count items of T ending where the page after begins, or starting where the page before ends.
    template <typename T> T* place(size_t count, bool atEnd)
    {
        if (count * sizeof(T) > usable)
            return nullptr;
        char* first = mapping + page;
        return reinterpret_cast<T*>(atEnd ? first + usable - count * sizeof(T) : first);
    }
    // Makes the pages holding [from, from + size) read-only or writable.
    void setWritable(const void* from, size_t size, bool writable)
    {
        const size_t start = size_t(static_cast<const char*>(from) - mapping) / page * page;
        const size_t end = (size_t(static_cast<const char*>(from) - mapping) + size + page - 1) / page * page;
        mprotect(mapping + start, end - start, writable ? PROT_READ | PROT_WRITE : PROT_READ);
    }
    // Where address lies: -1 in the page before, 1 in the page after, 2 in the usable pages.
    int where(const void* address) const
    {
        const char* a = static_cast<const char*>(address);
        if (mapping == nullptr || a < mapping || a >= mapping + page + usable + page)
            return 0;
        if (a < mapping + page)
            return -1;
        return a < mapping + page + usable ? 2 : 1;
    }

private:
    char* mapping = nullptr;
    size_t page = 0;
    size_t usable = 0;
};

// A fault inside the kernel's call ends the call here instead of the program, with its address.
sigjmp_buf faultReturn;
void* volatile faultAddress = nullptr;

void onFault(int, siginfo_t* info, void*)
{
    faultAddress = info->si_addr;
    siglongjmp(faultReturn, 1);
}

struct FaultCatcher
{
    FaultCatcher()
    {
        struct sigaction action = {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &oldSegv);
        sigaction(SIGBUS, &action, &oldBus);
    }
    ~FaultCatcher()
    {
        sigaction(SIGSEGV, &oldSegv, nullptr);
        sigaction(SIGBUS, &oldBus, nullptr);
    }
    struct sigaction oldSegv = {}, oldBus = {};
};

// Calls the kernel; false when the call faulted. A function of its own, so nothing that
// lives on past the jump back is changed after the jump point is set.
__attribute__((noinline)) bool callKernel(const FirTaps& t, int lanes, const double* base, int n, double* out)
{
    const FaultCatcher catcher;
    if (sigsetjmp(faultReturn, 1) != 0)
        return false;
    if (lanes == 1)
        firRows(t, base, n, out);
    else
        firRows(t, reinterpret_cast<const S_Sample*>(base), n, reinterpret_cast<S_Sample*>(out));
    return true;
}

constexpr double kMarker = -12345.678;
// Two AVX-512 registers of doubles on either side of an output.
constexpr size_t kMarkers = 16;
constexpr size_t kMaxTaps = 4096;
constexpr size_t kMaxDoubles = 4 * 4096;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The buffers of the kernel on one path.
struct KernelBuffers
{
    GuardedBuffer coefficients{ kMaxTaps * sizeof(double) };
    GuardedBuffer offsets{ kMaxTaps * sizeof(int32_t) };
    GuardedBuffer input{ kMaxDoubles * sizeof(double) };
    GuardedBuffer output{ kMaxDoubles * sizeof(double) };

    bool valid() const { return coefficients.valid() && offsets.valid() && input.valid() && output.valid(); }

    // The same values for every path's buffers, filling them whole; read-only after.
    void fill(uint32_t seed)
    {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (GuardedBuffer* b : { &coefficients, &input })
        {
            const size_t count = b->bytes() / sizeof(double);
            double* d = b->place<double>(count, true);
            for (size_t i = 0; i < count; ++i)
                d[i] = value(g);
            b->setWritable(d, b->bytes(), false);
        }
        offsets.setWritable(offsets.place<int32_t>(kMaxTaps, true), kMaxTaps * sizeof(int32_t), false);
    }

    // Writes a tap table at both places a shape may take (they do not overlap).
    void setTable(const std::vector<int32_t>& table)
    {
        for (bool atEnd : { true, false })
        {
            int32_t* o = offsets.place<int32_t>(table.size(), atEnd);
            offsets.setWritable(o, table.size() * sizeof(int32_t), true);
            std::memcpy(o, table.data(), table.size() * sizeof(int32_t));
            offsets.setWritable(o, table.size() * sizeof(int32_t), false);
        }
    }

    // Where a faulting address lies.
    std::string describe(const void* address) const
    {
        const std::pair<const GuardedBuffer*, const char*> named[] = { { &coefficients, "the coefficients" },
                                                                       { &offsets, "the tap table" },
                                                                       { &input, "the input" },
                                                                       { &output, "the output" } };
        for (const auto& [buffer, name] : named)
            switch (buffer->where(address))
            {
                case -1: return std::string("before the start of ") + name;
                case 1: return std::string("past the end of ") + name;
                case 2: return std::string("inside ") + name + ", read-only: a write";
                default: break;
            }
        return "outside every buffer";
    }
};

struct Shape
{
    int lanes;
    uint32_t accumulators;
    std::vector<int32_t> offsets; // each tap's offset, however the kernel is told them
    bool table;                   // the offsets go as a table, else as offsets[1] - offsets[0] steps
    int n;
    bool atEnd; // every buffer against the page after it, else against the page before
};

// Runs the kernel on the active path for one shape in run's buffers. Returns the outputs, or an
// empty vector with a failure recorded.
std::vector<double> runShape(KernelBuffers& run, const Shape& s)
{
    std::vector<double> result;
    const uint32_t taps = uint32_t(s.offsets.size());
    const std::ptrdiff_t lowest = *std::min_element(s.offsets.begin(), s.offsets.end());
    const std::ptrdiff_t highest = *std::max_element(s.offsets.begin(), s.offsets.end());
    // Exactly the frames the taps reach: from the lowest offset of the first output to the
    // highest of the last.
    const size_t inputCount = size_t(highest - lowest + s.n) * size_t(s.lanes);
    const size_t outputCount = size_t(s.n) * size_t(s.lanes);
    double* c = run.coefficients.place<double>(taps, s.atEnd);
    int32_t* o = run.offsets.place<int32_t>(taps, s.atEnd);
    double* in = run.input.place<double>(inputCount, s.atEnd);
    double* marked = run.output.place<double>(kMarkers + outputCount + kMarkers, s.atEnd);
    if (c == nullptr || o == nullptr || in == nullptr || marked == nullptr)
    {
        ADD_FAILURE() << "a shape larger than the test's buffers";
        return result;
    }
    for (size_t i = 0; i < kMarkers + outputCount + kMarkers; ++i)
        marked[i] = kMarker;
    double* out = marked + kMarkers;

    FirTaps t;
    t.coefficients = c;
    t.count = taps;
    t.accumulators = s.accumulators;
    t.offsets = s.table ? o : nullptr;
    t.step = taps > 1 ? s.offsets[1] - s.offsets[0] : 1;
    if (! callKernel(t, s.lanes, in - lowest * s.lanes, s.n, out))
    {
        ADD_FAILURE() << "the kernel touched memory " << run.describe(faultAddress);
        return result;
    }
    for (size_t i = 0; i < kMarkers; ++i)
    {
        if (! sameBits(marked[i], kMarker))
        {
            ADD_FAILURE() << "written " << kMarkers - i << " doubles before the output";
            return result;
        }
        if (! sameBits(out[outputCount + i], kMarker))
        {
            ADD_FAILURE() << "written " << i + 1 << " doubles past the output";
            return result;
        }
    }
    result.assign(out, out + outputCount);
    return result;
}

// A decimator's table for taps at factor L (every tap kept): tap i reads phase p = (L - i mod L)
// mod L, (i + p) / L groups back, each phase a row of capacity frames.
std::vector<int32_t> decimatorTable(uint32_t taps, uint32_t factor)
{
    const int32_t capacity = int32_t((taps - 1 + factor - 1) / factor + 256);
    std::vector<int32_t> offsets;
    for (uint32_t i = 0; i < taps; ++i)
    {
        const uint32_t p = (factor - i % factor) % factor;
        offsets.push_back(int32_t(p) * capacity - int32_t((i + p) / factor));
    }
    return offsets;
}

class FirKernelPaths : public testing::TestWithParam<SimdPath>
{
};
} // namespace firpath

using firpath::FirKernelPaths;

INSTANTIATE_TEST_SUITE_P(, FirKernelPaths, testing::Values(SimdPath::avx2, SimdPath::avx512), simdtest::PathName());

TEST_P(FirKernelPaths, GiveTheBaselinePathsBitsAndStayInsideEveryBuffer)
{
    using namespace firpath;
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    KernelBuffers wide, baseline;
    ASSERT_TRUE(wide.valid() && baseline.valid());
    wide.fill(23);
    baseline.fill(23);

    // Tap counts around each accumulator group and the engine's own (half-band pairs, correction
    // filters, the interpolators' phases; the decimators' whole filters in one table); block
    // lengths around every register and pass width of both wide paths, up to a decimator's span.
    const uint32_t stepTapCounts[] = { 1, 2, 3, 4, 5, 16, 17, 24, 33, 47, 63, 128, 173, 345 };
    const uint32_t tableTapCounts[] = { 1, 2, 3, 5, 17, 93, 173, 689, 1377 };
    const int lengths[] = { 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257 };
    enum Layout
    {
        forward,
        everyOther,
        backward,
        decimatorBy4,
        decimatorBy8
    };
    const char* layoutNames[] = { "step 1", "step 2", "step -1", "decimator table, factor 4",
                                  "decimator table, factor 8" };
    int shapes = 0;
    for (int layout = forward; layout <= decimatorBy8; ++layout)
        for (uint32_t taps : layout >= decimatorBy4
                                 ? std::vector<uint32_t>(std::begin(tableTapCounts), std::end(tableTapCounts))
                                 : std::vector<uint32_t>(std::begin(stepTapCounts), std::end(stepTapCounts)))
        {
            Shape s;
            s.table = layout >= decimatorBy4;
            if (s.table)
                s.offsets = decimatorTable(taps, layout == decimatorBy4 ? 4 : 8);
            else
                for (uint32_t j = 0; j < taps; ++j)
                    s.offsets.push_back(int32_t(j) * (layout == forward ? 1 : layout == everyOther ? 2 : -1));
            if (s.table)
            {
                wide.setTable(s.offsets);
                baseline.setTable(s.offsets);
            }
            for (int lanes : { 1, 2 })
                for (uint32_t accumulators : { 1u, 2u, 4u })
                    for (int n : lengths)
                        for (bool atEnd : { true, false })
                        {
                            s.lanes = lanes;
                            s.accumulators = accumulators;
                            s.n = n;
                            s.atEnd = atEnd;
                            SCOPED_TRACE(testing::Message()
                                         << simdtest::pathName(path) << ", " << layoutNames[layout] << ", taps " << taps
                                         << ", lanes " << lanes << ", accumulators " << accumulators << ", outputs "
                                         << n << (atEnd ? ", against the page after" : ", against the page before"));
                            std::vector<double> reference;
                            {
                                const simdtest::PathLimit onBaseline(SimdPath::baseline);
                                reference = runShape(baseline, s);
                            }
                            ASSERT_EQ(activeSimdPath(), path);
                            const std::vector<double> y = runShape(wide, s);
                            ASSERT_FALSE(reference.empty() || y.empty());
                            for (size_t i = 0; i < y.size(); ++i)
                                ASSERT_TRUE(sameBits(y[i], reference[i]))
                                    << "output " << i / size_t(lanes) << " lane " << i % size_t(lanes);
                            ++shapes;
                        }
        }
    std::cout << "[ paths    ] " << simdtest::pathName(path) << " path run on " << shapes << " shapes\n";
}
