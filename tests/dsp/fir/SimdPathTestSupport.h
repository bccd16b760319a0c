#pragma once

// What the tests of the block FIR kernel's vector paths need to say which paths they ran and why
// they could not run the others. The processor's flags are read from /proc/cpuinfo, not through
// the kernel's own detection, and the build's limit from the build option as CMake gave it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dsp/fir/FirRows.h"

// The build option as CMake set it for the test program (tests/CMakeLists.txt): a program that
// lacked it would take a narrowed build's skipped path for a fault, or the other way round.
#ifndef ORV_FIR_MAX_ISA
#error "ORV_FIR_MAX_ISA must name the build's limit"
#endif

namespace simdtest
{
inline const char* pathName(orv::SimdPath p)
{
    switch (p)
    {
        case orv::SimdPath::avx512: return "avx512";
        case orv::SimdPath::avx2: return "avx2";
        default: return "baseline";
    }
}

inline const orv::SimdPath kAllPaths[] = { orv::SimdPath::baseline, orv::SimdPath::avx2, orv::SimdPath::avx512 };

// The flags of the first processor /proc/cpuinfo lists, with a space either side of each.
inline const std::string& cpuFlags()
{
    static const std::string flags = [] {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 5, "flags") == 0)
            {
                const auto colon = line.find(':');
                return " " + (colon == std::string::npos ? std::string() : line.substr(colon + 1)) + " ";
            }
        return std::string();
    }();
    return flags;
}

inline bool cpuHas(const char* flag) { return cpuFlags().find(" " + std::string(flag) + " ") != std::string::npos; }

inline const char* processorModel()
{
    static const std::string model = [] {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 10, "model name") == 0)
                return line.substr(line.find(':') + 2);
        return std::string("unknown");
    }();
    return model.c_str();
}

inline orv::SimdPath processorPath()
{
    if (cpuHas("avx512f"))
        return orv::SimdPath::avx512;
    return cpuHas("avx2") ? orv::SimdPath::avx2 : orv::SimdPath::baseline;
}

// The widest path the build holds: GCC compiles the wide paths, clang the baseline alone, and the
// build option ORV_FIR_MAX_ISA leaves out those above it.
inline orv::SimdPath buildPath()
{
#if defined(__clang__)
    return orv::SimdPath::baseline;
#else
    const std::string limit = ORV_FIR_MAX_ISA;
    if (limit == "baseline")
        return orv::SimdPath::baseline;
    return limit == "avx2" ? orv::SimdPath::avx2 : orv::SimdPath::avx512;
#endif
}

// Why path p cannot run here; empty when it can.
inline std::string whyNot(orv::SimdPath p)
{
    std::ostringstream why;
    if (uint32_t(p) > uint32_t(buildPath()))
    {
#if defined(__clang__)
        why << "the " << pathName(p) << " path is built by GCC only (this is a clang build)";
#else
        why << "the build leaves the " << pathName(p) << " path out (ORV_FIR_MAX_ISA=" << ORV_FIR_MAX_ISA << ")";
#endif
    }
    else if (uint32_t(p) > uint32_t(processorPath()))
        why << "the processor (" << processorModel() << ") has no " << (p == orv::SimdPath::avx512 ? "avx512f" : "avx2")
            << " in /proc/cpuinfo";
    return why.str();
}

// Limits the kernel to one path for a scope and gives back the path it ran before.
struct PathLimit
{
    explicit PathLimit(orv::SimdPath p) : before(orv::activeSimdPath()) { orv::limitSimdPath(p); }
    ~PathLimit() { orv::limitSimdPath(before); }
    const orv::SimdPath before;
    PathLimit(const PathLimit&) = delete;
    PathLimit& operator=(const PathLimit&) = delete;
};

// Names a parameterised test's instance after its path.
struct PathName
{
    std::string operator()(const testing::TestParamInfo<orv::SimdPath>& info) const { return pathName(info.param); }
};
} // namespace simdtest

namespace orv
{
// Names the path in the test's failure lines.
inline void PrintTo(SimdPath p, std::ostream* os) { *os << simdtest::pathName(p); }
} // namespace orv

// Skips the test, with the reason, when its path cannot run here; otherwise limits the kernel to
// that path for the rest of the test.
#define ORV_ON_PATH_OR_SKIP(path)                                                                                      \
    if (const std::string orvWhyNot = simdtest::whyNot(path); ! orvWhyNot.empty())                                     \
        GTEST_SKIP() << "not run on the " << simdtest::pathName(path) << " path: " << orvWhyNot;                       \
    const simdtest::PathLimit orvPathLimit(path);                                                                      \
    ASSERT_EQ(orv::activeSimdPath(), path)
