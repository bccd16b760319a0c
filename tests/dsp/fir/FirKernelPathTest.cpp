// The block FIR kernel's compiled wide paths, called as the engine calls them (through firRows
// with the path chosen), on every register shape they take: whole passes, leftover registers and
// the lane-by-lane tail, mono and stereo, every accumulator count, stepped taps and tap tables.
// Each output must hold the baseline path's bits. Every buffer the kernel is handed ends where an
// inaccessible page begins, so a read or write past any of them stops the call, and the inputs
// are read-only; outputs carry marker values on both sides, so a store one register too far is
// named before it reaches the page.

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "dsp/fir/FirRows.h"
#include "dsp/fir/SimdPathTestSupport.h"

using namespace orv;

namespace firpath
{
// A mapping whose last page is inaccessible: what place() returns ends where that page begins.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t usableBytes)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        usable = (usableBytes + page - 1) / page * page;
        void* m = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED)
        {
            base = static_cast<char*>(m);
            if (mprotect(base + usable, page, PROT_NONE) != 0)
            {
                munmap(base, usable + page);
                base = nullptr;
            }
        }
    }
    ~GuardedBuffer()
    {
        if (base != nullptr)
            munmap(base, usable + page);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool valid() const { return base != nullptr; }
    // count items of T ending exactly at the inaccessible page.
    template <typename T> T* place(size_t count)
    {
        return count * sizeof(T) <= usable ? reinterpret_cast<T*>(base + usable - count * sizeof(T)) : nullptr;
    }
    // Makes the pages from the one holding from up to the inaccessible one read-only or writable.
    void setWritable(const void* from, bool writable)
    {
        const size_t start = size_t(static_cast<const char*>(from) - base) / page * page;
        mprotect(base + start, usable - start, writable ? PROT_READ | PROT_WRITE : PROT_READ);
    }
    // Whether address lies in this buffer's inaccessible page.
    bool guards(const void* address) const
    {
        const char* a = static_cast<const char*>(address);
        return base != nullptr && a >= base + usable && a < base + usable + page;
    }
    bool holds(const void* address) const
    {
        const char* a = static_cast<const char*>(address);
        return base != nullptr && a >= base && a < base + usable;
    }

private:
    char* base = nullptr;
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
__attribute__((noinline)) bool callKernel(const FirTaps& t, int lanes, const double* in, int n, double* out)
{
    const FaultCatcher catcher;
    if (sigsetjmp(faultReturn, 1) != 0)
        return false;
    if (lanes == 1)
        firRows(t, in, n, out);
    else
        firRows(t, reinterpret_cast<const S_Sample*>(in), n, reinterpret_cast<S_Sample*>(out));
    return true;
}

constexpr double kMarker = -12345.678;
// Two AVX-512 registers of doubles on either side of an output.
constexpr size_t kMarkers = 16;
constexpr size_t kMaxTaps = 1400;
constexpr size_t kMaxDoubles = 8 * 4096;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The buffers of the kernel on one path.
struct KernelBuffers
{
    GuardedBuffer coefficients{ kMaxTaps * sizeof(double) };
    GuardedBuffer offsets{ kMaxTaps * sizeof(int32_t) };
    GuardedBuffer input{ kMaxDoubles * sizeof(double) };
    GuardedBuffer output{ kMaxDoubles * sizeof(double) };

    bool valid() const { return coefficients.valid() && offsets.valid() && input.valid() && output.valid(); }

    // The same values, ending at the guard pages, for every path's buffers; read-only after.
    void fill(const std::vector<double>& values, const std::vector<double>& coefficientValues)
    {
        std::memcpy(input.place<double>(values.size()), values.data(), values.size() * sizeof(double));
        std::memcpy(coefficients.place<double>(coefficientValues.size()), coefficientValues.data(),
                    coefficientValues.size() * sizeof(double));
        input.setWritable(input.place<double>(values.size()), false);
        coefficients.setWritable(coefficients.place<double>(coefficientValues.size()), false);
        offsets.setWritable(offsets.place<int32_t>(kMaxTaps), false);
    }

    const char* whose(const void* address) const
    {
        if (coefficients.guards(address))
            return "past the coefficients' end";
        if (offsets.guards(address))
            return "past the tap table's end";
        if (input.guards(address))
            return "past the input's end";
        if (output.guards(address))
            return "past the output's markers";
        if (coefficients.holds(address) || offsets.holds(address) || input.holds(address))
            return "a write into a read-only input";
        return "elsewhere";
    }
};

struct Shape
{
    int lanes;
    uint32_t accumulators, taps;
    int step; // 0: a tap table
    int n;
};

// Runs the kernel on the active path for one shape, in run's buffers, from the same values
// for every path. Returns the outputs, or an empty vector with a failure recorded.
std::vector<double> runShape(KernelBuffers& run, const Shape& s, const std::vector<int32_t>& table)
{
    std::vector<double> result;
    const std::ptrdiff_t reach = s.step == 0 ? table[s.taps - 1] : std::ptrdiff_t(s.taps - 1) * s.step;
    const size_t inputCount = size_t(std::ptrdiff_t(s.n) + reach) * size_t(s.lanes);
    const size_t outputCount = size_t(s.n) * size_t(s.lanes);
    double* c = run.coefficients.place<double>(s.taps);
    int32_t* o = run.offsets.place<int32_t>(s.taps);
    double* in = run.input.place<double>(inputCount);
    double* marked = run.output.place<double>(kMarkers + outputCount + kMarkers);
    if (c == nullptr || o == nullptr || in == nullptr || marked == nullptr)
    {
        ADD_FAILURE() << "a shape larger than the test's buffers";
        return result;
    }
    // The coefficients and the input hold the same values for every shape (filled once, from the
    // end), so only a tap table is written here.
    if (s.step == 0)
    {
        run.offsets.setWritable(o, true);
        std::memcpy(o, table.data(), s.taps * sizeof(int32_t));
        run.offsets.setWritable(o, false);
    }
    for (size_t i = 0; i < kMarkers + outputCount + kMarkers; ++i)
        marked[i] = kMarker;
    double* out = marked + kMarkers;

    FirTaps t;
    t.coefficients = c;
    t.count = s.taps;
    t.accumulators = s.accumulators;
    t.step = s.step == 0 ? 1 : s.step;
    t.offsets = s.step == 0 ? o : nullptr;
    if (! callKernel(t, s.lanes, in, s.n, out))
    {
        ADD_FAILURE() << "the kernel touched memory " << run.whose(faultAddress);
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

class FirKernelPaths : public testing::TestWithParam<SimdPath>
{
};
} // namespace firpath

using firpath::FirKernelPaths;

INSTANTIATE_TEST_SUITE_P(, FirKernelPaths, testing::Values(SimdPath::avx2, SimdPath::avx512), simdtest::PathName());

TEST_P(FirKernelPaths, GiveTheBaselinePathsBitsAndStayInsideEveryBuffer)
{
    const SimdPath path = GetParam();
    ORV_ON_PATH_OR_SKIP(path);
    using namespace firpath;
    KernelBuffers wide, baseline;
    ASSERT_TRUE(wide.valid() && baseline.valid());

    std::mt19937 g(23);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> values(kMaxDoubles), coefficientValues(kMaxTaps);
    for (double& v : values)
        v = value(g);
    for (double& v : coefficientValues)
        v = value(g);
    wide.fill(values, coefficientValues);
    baseline.fill(values, coefficientValues);
    // A decimator's tap table: rising, uneven steps.
    std::vector<int32_t> table(kMaxTaps);
    for (size_t j = 0; j < table.size(); ++j)
        table[j] = int32_t(j * 3 + j % 2);

    // Tap counts around each accumulator group and the engine's own (half-band pairs, correction
    // filters, the decimators' phases); block lengths around every register and pass width of
    // both wide paths, up to an oversampled block.
    const uint32_t tapCounts[] = { 1, 2, 3, 4, 5, 16, 17, 33, 47, 63, 128, 173, 345 };
    const int lengths[] = { 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257 };
    int shapes = 0;
    for (int lanes : { 1, 2 })
        for (uint32_t accumulators : { 1u, 2u, 4u })
            for (uint32_t taps : tapCounts)
                for (int step : { 1, 2, 0 })
                    for (int n : lengths)
                    {
                        const Shape s{ lanes, accumulators, taps, step, n };
                        SCOPED_TRACE(testing::Message()
                                     << simdtest::pathName(path) << ", lanes " << lanes << ", accumulators "
                                     << accumulators << ", taps " << taps << ", step " << step << ", outputs " << n);
                        std::vector<double> reference;
                        {
                            const simdtest::PathLimit onBaseline(SimdPath::baseline);
                            reference = runShape(baseline, s, table);
                        }
                        ASSERT_EQ(activeSimdPath(), path);
                        const std::vector<double> y = runShape(wide, s, table);
                        ASSERT_FALSE(reference.empty() || y.empty());
                        for (size_t i = 0; i < y.size(); ++i)
                            ASSERT_TRUE(sameBits(y[i], reference[i]))
                                << "output " << i / size_t(lanes) << " lane " << i % size_t(lanes);
                        ++shapes;
                    }
    std::cout << "[ paths    ] " << simdtest::pathName(path) << " path run on " << shapes << " shapes\n";
}
