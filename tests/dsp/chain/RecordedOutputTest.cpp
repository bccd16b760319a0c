// The engine's output for a fixed input and fixed settings, compared with outputs recorded from
// an earlier, known-good build. Optimising the band filters, the resamplers or the FIRs must not
// change what a user hears: the comparison is bit for bit.
//
// Each case stores, in tests/dsp/data/<case>.bin, a 64-bit hash of every output sample's bits
// and every kStride-th stereo frame in full, so a failure reports the worst difference in dB
// re full scale at the stored frames.
//
// To record the outputs again (only after a deliberate change of the sound), run
//     ORV_RECORD_OUTPUTS=1 build/tests/orv_dsp_tests --gtest_filter='RecordedOutput.*'
// which rewrites the files in the source tree instead of comparing; commit them with the change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/DspChainTestSupport.h"
#include "dsp/chain/TessalyMDsp.h"

using namespace orv;
using chaintest::makeDsp;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kFrames = 4800;
constexpr int kStride = 7;
constexpr uint32_t kPanWidth = 3;
const char kMagic[8] = { 'O', 'R', 'V', 'R', 'E', 'C', '1', 0 };

enum class Bands
{
    shaped,        // six bands with gains, widths and balances of their own
    paired,        // balanced bands that boost or cut on both sides, one at unity, widened bands
    defaultPreset, // six bands on at 0 dB, as the "Default" preset
    changing       // the Default preset, with one band raised and lowered again during the run
};

struct Case
{
    const char* name;
    uint32_t quality;
    uint32_t mixedPhase;
    Bands bands;
    bool exciters;
    uint32_t channelMode;
};

const Case kCases[] = {
    { "precise-off-bands", kQualityPrecise, 0, Bands::shaped, false, kModeStereo },
    { "precise-off-bands-exciters", kQualityPrecise, 0, Bands::shaped, true, kModeStereo },
    { "precise-panwidth-bands", kQualityPrecise, kPanWidth, Bands::shaped, false, kModeStereo },
    { "precise-panwidth-bands-exciters", kQualityPrecise, kPanWidth, Bands::shaped, true, kModeStereo },
    { "insane-off-bands", kQualityInsane, 0, Bands::shaped, false, kModeStereo },
    { "insane-off-bands-exciters", kQualityInsane, 0, Bands::shaped, true, kModeStereo },
    { "insane-panwidth-bands", kQualityInsane, kPanWidth, Bands::shaped, false, kModeStereo },
    { "insane-panwidth-bands-exciters", kQualityInsane, kPanWidth, Bands::shaped, true, kModeStereo },
    // Eco runs neither exciter.
    { "eco-bands", kQualityEco, 0, Bands::shaped, false, kModeStereo },
    { "live-bands", kQualityLive, 0, Bands::shaped, false, kModeStereo },
    { "live-bands-exciters", kQualityLive, 0, Bands::shaped, true, kModeStereo },
    { "precise-off-default", kQualityPrecise, 0, Bands::defaultPreset, false, kModeStereo },
    { "precise-panwidth-default", kQualityPrecise, kPanWidth, Bands::defaultPreset, false, kModeStereo },
    { "insane-off-default", kQualityInsane, 0, Bands::defaultPreset, false, kModeStereo },
    { "insane-panwidth-default", kQualityInsane, kPanWidth, Bands::defaultPreset, false, kModeStereo },
    { "eco-default", kQualityEco, 0, Bands::defaultPreset, false, kModeStereo },
    { "live-default", kQualityLive, 0, Bands::defaultPreset, false, kModeStereo },
    // A band leaving and regaining unity gain while the signal runs.
    { "precise-off-changing", kQualityPrecise, 0, Bands::changing, false, kModeStereo },
    { "live-changing", kQualityLive, 0, Bands::changing, false, kModeStereo },
    { "precise-panwidth-changing", kQualityPrecise, kPanWidth, Bands::changing, false, kModeStereo },
    // Left and right gains differ, band by band of the same kind (boost, cut, unity).
    { "precise-off-paired", kQualityPrecise, 0, Bands::paired, false, kModeStereo },
    { "precise-panwidth-paired", kQualityPrecise, kPanWidth, Bands::paired, false, kModeStereo },
    { "live-paired", kQualityLive, 0, Bands::paired, false, kModeStereo },
    // The side unit in mid/side routing, and the one-channel chain.
    { "precise-off-bands-sumdiff", kQualityPrecise, 0, Bands::shaped, false, kModeSumDiff },
    { "live-bands-sumdiff", kQualityLive, 0, Bands::shaped, false, kModeSumDiff },
    { "precise-off-bands-mono", kQualityPrecise, 0, Bands::shaped, false, kModeMono },
    { "live-bands-mono", kQualityLive, 0, Bands::shaped, false, kModeMono },
};

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

template <typename T> void setBands(TessalyMDspHolder<T>& holder, Bands bands)
{
    struct Band
    {
        uint32_t shape, qIndex;
        double hz, gainDb, widthDb, balance;
    };
    // Shapes as the dispatch numbers them: 0 bell, 1 shelf.
    const Band shaped[6] = {
        { 1, 2, 80.0, 3.5, 0.0, 1.0 },     { 0, 1, 180.0, -4.0, 2.0, 1.0 }, { 0, 3, 700.0, 2.5, 0.0, 1.4 },
        { 0, 0, 2200.0, -3.0, -3.0, 0.8 }, { 0, 4, 6500.0, 5.0, 0.0, 1.0 }, { 1, 2, 11000.0, -2.0, 4.0, 1.0 },
    };
    const Band flat[6] = {
        { 1, 2, 80.0, 0.0, 0.0, 1.0 },   { 0, 2, 120.0, 0.0, 0.0, 1.0 },  { 0, 2, 600.0, 0.0, 0.0, 1.0 },
        { 0, 2, 1200.0, 0.0, 0.0, 1.0 }, { 0, 2, 4000.0, 0.0, 0.0, 1.0 }, { 1, 2, 10000.0, 0.0, 0.0, 1.0 },
    };
    const Band paired[6] = {
        { 1, 2, 80.0, 3.5, 0.0, 1.1 },   { 0, 1, 180.0, -4.0, 2.0, 0.9 }, { 0, 3, 700.0, 2.5, 0.0, 1.0 },
        { 0, 0, 2200.0, 0.0, 0.0, 1.0 }, { 0, 4, 6500.0, 5.0, 0.0, 1.2 }, { 1, 2, 11000.0, -2.0, 4.0, 1.0 },
    };
    const Band* set = bands == Bands::shaped ? shaped : (bands == Bands::paired ? paired : flat);
    const double engineRate = kRate * holder.oversamplingFactor;
    for (int b = 0; b < 6; ++b)
    {
        BandParams p;
        p.on = 1;
        p.shape = set[b].shape;
        p.qIndex = set[b].qIndex;
        p.frequency = set[b].hz / engineRate;
        p.gain = dbToGain(set[b].gainDb);
        p.width = dbToGain(set[b].widthDb);
        p.balance = set[b].balance;
        holder.setBandEnabled(b, true);
        holder.setBand(b, p);
    }
}

template <typename T> void setBandGain(TessalyMDspHolder<T>& holder, int b, double gainDb)
{
    BandParams p;
    p.on = 1;
    p.shape = 0;
    p.qIndex = 2;
    p.frequency = 1200.0 / (kRate * holder.oversamplingFactor);
    p.gain = dbToGain(gainDb);
    p.width = 1.0;
    p.balance = 1.0;
    holder.setBand(b, p);
}

std::unique_ptr<TessalyMDsp> makeCase(const Case& c)
{
    auto dsp = makeDsp(kRate, c.quality, false, c.mixedPhase, c.channelMode);
    // Tells the engines about mid/side before the bands are designed, as the dispatch does.
    dsp->setChannelMode(c.channelMode);
    setBands(dsp->stereo, c.bands);
    setBands(dsp->mono, c.bands);
    dsp->setLowNonlinearity(c.exciters, 1, c.exciters ? 0.8 : 0.0, 90.0);
    dsp->setHighNonlinearity(c.exciters, 1, c.exciters ? 0.6 : 0.0, 5000.0);
    dsp->refreshActiveObject();
    return dsp;
}

// Two sines a little apart on each side, a low one shared, and a quiet pseudo-random noise.
std::vector<S_Sample> makeInput()
{
    std::vector<S_Sample> x(kFrames);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) - 0.5;
    };
    for (int i = 0; i < kFrames; ++i)
    {
        const double t = i / kRate;
        const double low = 0.3 * std::sin(2.0 * M_PI * 97.0 * t);
        const double left = low + 0.25 * std::sin(2.0 * M_PI * 1031.0 * t) + 0.1 * noise();
        const double right = 0.8 * low + 0.2 * std::sin(2.0 * M_PI * 5813.0 * t + 0.4) + 0.1 * noise();
        x[size_t(i)] = S_Sample(left, right);
    }
    return x;
}

// Odd chunk sizes up to the engine's 32, so chunk edges fall everywhere in the kernels' blocks.
std::vector<S_Sample> run(const Case& c)
{
    auto dsp = makeCase(c);
    const std::vector<S_Sample> x = makeInput();
    std::vector<S_Sample> y(x.size());
    const int sizes[] = { 7, 32, 13, 1, 29, 17, 31, 3, 32, 19 };
    SampleBlock<S_Sample> block;
    // The changing case raises band 4 by 4 dB at frame 1500 and returns it to unity at 3000.
    const int changeAt[2] = { 1500, 3000 };
    const double changeDb[2] = { 4.0, 0.0 };
    int nextChange = c.bands == Bands::changing ? 0 : 2;
    int from = 0;
    for (int k = 0; from < kFrames; ++k)
    {
        if (nextChange < 2 && from >= changeAt[nextChange])
        {
            setBandGain(dsp->stereo, 3, changeDb[nextChange]);
            dsp->refreshActiveObject();
            ++nextChange;
        }
        block.count = std::min(sizes[k % 10], kFrames - from);
        for (int i = 0; i < block.count; ++i)
            block.frames[i] = x[size_t(from + i)];
        dsp->processBlock(block, false, 0);
        for (int i = 0; i < block.count; ++i)
            y[size_t(from + i)] = block.frames[i];
        from += block.count;
    }
    return y;
}

uint64_t hashOf(const std::vector<S_Sample>& y)
{
    uint64_t h = 1469598103934665603ull;
    for (const S_Sample& s : y)
        for (double v : { s.left(), s.right() })
        {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int byte = 0; byte < 8; ++byte)
            {
                h ^= (bits >> (8 * byte)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

struct Recording
{
    uint32_t frames = 0, stride = 0;
    uint64_t hash = 0;
    std::vector<double> samples; // left, right of every stride-th frame
};

std::string pathFor(const Case& c) { return std::string(ORV_SOURCE_DIR) + "/tests/dsp/data/" + c.name + ".bin"; }

Recording record(const std::vector<S_Sample>& y)
{
    Recording r;
    r.frames = uint32_t(y.size());
    r.stride = kStride;
    r.hash = hashOf(y);
    for (size_t i = 0; i < y.size(); i += kStride)
    {
        r.samples.push_back(y[i].left());
        r.samples.push_back(y[i].right());
    }
    return r;
}

bool write(const std::string& path, const Recording& r)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kMagic, sizeof kMagic);
    out.write(reinterpret_cast<const char*>(&r.frames), sizeof r.frames);
    out.write(reinterpret_cast<const char*>(&r.stride), sizeof r.stride);
    out.write(reinterpret_cast<const char*>(&r.hash), sizeof r.hash);
    out.write(reinterpret_cast<const char*>(r.samples.data()), std::streamsize(r.samples.size() * sizeof(double)));
    return bool(out);
}

bool read(const std::string& path, Recording& r)
{
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, sizeof magic);
    in.read(reinterpret_cast<char*>(&r.frames), sizeof r.frames);
    in.read(reinterpret_cast<char*>(&r.stride), sizeof r.stride);
    in.read(reinterpret_cast<char*>(&r.hash), sizeof r.hash);
    if (! in || std::memcmp(magic, kMagic, sizeof magic) != 0 || r.stride == 0 || r.frames > 1000000)
        return false;
    r.samples.resize(2 * ((size_t(r.frames) + r.stride - 1) / r.stride));
    in.read(reinterpret_cast<char*>(r.samples.data()), std::streamsize(r.samples.size() * sizeof(double)));
    return bool(in) && in.peek() == std::char_traits<char>::eof();
}

std::string describeWorst(const Recording& expected, const Recording& actual)
{
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < expected.samples.size(); ++i)
    {
        const double d = std::abs(expected.samples[i] - actual.samples[i]);
        if (! (d <= worst)) // NaN counts as the worst
        {
            worst = d;
            at = i;
        }
    }
    std::ostringstream text;
    if (worst == 0.0)
        text << "stored frames identical";
    else
        text << "worst difference " << 20.0 * std::log10(worst) << " dB re full scale at frame "
             << (at / 2) * expected.stride << (at % 2 == 0 ? " left" : " right");
    return text.str();
}

bool recordingRequested()
{
    const char* flag = std::getenv("ORV_RECORD_OUTPUTS");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}
} // namespace

// Every quality (Mixed Phase off and Pan+Width, six shaped bands, exciters on and off, the
// Default preset, a band leaving and regaining unity, mid/side and one channel) reproduces its
// recorded output.
TEST(RecordedOutput, EveryCaseReproducesItsRecording)
{
    for (const Case& c : kCases)
    {
        const Recording actual = record(run(c));
        if (recordingRequested())
        {
            EXPECT_TRUE(write(pathFor(c), actual)) << pathFor(c);
            continue;
        }
        Recording expected;
        ASSERT_TRUE(read(pathFor(c), expected)) << "no valid recording at " << pathFor(c);
        ASSERT_EQ(expected.frames, actual.frames) << c.name;
        ASSERT_EQ(expected.stride, actual.stride) << c.name;
        EXPECT_TRUE(expected.hash == actual.hash && expected.samples == actual.samples)
            << c.name << ": output differs from the recording; " << describeWorst(expected, actual);
    }
}

// The recordings hold real signal: a chain that went silent or passed the input unchanged
// would make the comparison above meaningless.
TEST(RecordedOutput, RecordingsCarrySignal)
{
    if (recordingRequested())
        GTEST_SKIP() << "recording";
    for (const Case& c : kCases)
    {
        Recording r;
        ASSERT_TRUE(read(pathFor(c), r)) << pathFor(c);
        double peak = 0.0;
        for (double v : r.samples)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1) << c.name;
        EXPECT_LT(peak, 4.0) << c.name;
    }
}
