// Which vector path the block FIR kernel runs: the widest that both the build (the compiler and
// the build option ORV_FIR_MAX_ISA) and the processor (its flags in /proc/cpuinfo) allow, from
// the start and whatever a caller asks for later.

#include <gtest/gtest.h>

#include <iostream>

#include "dsp/fir/FirRows.h"
#include "dsp/fir/SimdPathTestSupport.h"

using namespace orv;
using namespace simdtest;

TEST(SimdPathChoice, TheKernelRunsTheWidestPathTheBuildAndTheProcessorAllow)
{
    const SimdPath expected = uint32_t(buildPath()) < uint32_t(processorPath()) ? buildPath() : processorPath();
    std::cout << "[ paths    ] processor: " << processorModel() << ", avx512f " << (cpuHas("avx512f") ? "yes" : "no")
              << ", avx2 " << (cpuHas("avx2") ? "yes" : "no") << "; build: ORV_FIR_MAX_ISA=" << ORV_FIR_MAX_ISA
#if defined(__clang__)
              << ", clang (baseline only)"
#endif
              << "; the kernel runs " << pathName(activeSimdPath()) << "\n";
    EXPECT_EQ(supportedSimdPath(), expected) << pathName(supportedSimdPath()) << " vs " << pathName(expected);
    // Every test that narrows the path gives the widest back, so this is the start-up choice too.
    EXPECT_EQ(activeSimdPath(), expected) << pathName(activeSimdPath()) << " vs " << pathName(expected);

    const PathLimit restore(SimdPath::baseline);
    for (SimdPath asked : kAllPaths)
    {
        limitSimdPath(asked);
        const SimdPath runs = uint32_t(asked) < uint32_t(expected) ? asked : expected;
        EXPECT_EQ(activeSimdPath(), runs) << "asked for " << pathName(asked);
    }
}
