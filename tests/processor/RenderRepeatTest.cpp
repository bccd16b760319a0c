// Renders made faster than real time, as a command-line renderer makes them: what a host sets
// before the first block plays from the first sample, and whatever the pace of the refresh
// thread beside it, the same input and settings come out the same, sample for sample.

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <thread>

#include "processor/ProductTestSupport.h"

namespace
{
using namespace producttest;
using orv::EqParam::bandIndex;

constexpr double kRepeatRate = 44100.0;
constexpr int kRepeatBlock = 512;
constexpr int kRepeatFrames = 4 * 44100;

// Stereo noise whose sides differ, so widths and balances are heard.
const juce::AudioBuffer<float>& repeatInput()
{
    static const juce::AudioBuffer<float> input = [] {
        juce::AudioBuffer<float> b(2, kRepeatFrames);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
        for (int i = 0; i < kRepeatFrames; ++i)
        {
            const float common = noise(random);
            b.setSample(0, i, common + 0.5f * noise(random));
            b.setSample(1, i, 0.6f * common + 0.5f * noise(random));
        }
        return b;
    }();
    return input;
}

int slotNamed(OrvanelTessalyMAudioProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name)
            return i;
    ADD_FAILURE() << "no program " << name;
    return 0;
}

// A session saved with Quality Live and a few bands moved, as a host keeps it.
juce::MemoryBlock liveState()
{
    using namespace orv::EqParam;
    OrvanelTessalyMAudioProcessor p;
    setValue(p, qualityParam, 3);
    setValue(p, bandIndex(2, bandGain), 6.0);
    setValue(p, bandIndex(4, bandGain), -4.5);
    setValue(p, bandIndex(5, bandStereoWidth), 3.0);
    setValue(p, bandIndex(6, bandGain), 3.0);
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return state;
}

enum class Setting
{
    program,
    state,
    automation // every band's gain and width written by the host at every block from setAt on
};

struct RepeatCase
{
    const char* name;
    Setting how;
    const char* program; // for Setting::program
    bool offline;
    // Set this far into the render rather than before the first block.
    int setAt;
};

// The host's automation of block `block`: what it writes is decided by the block alone.
void automate(OrvanelTessalyMAudioProcessor& p, int block)
{
    using namespace orv::EqParam;
    auto& adapters = p.getParameters();
    for (int band = 1; band <= numBands; ++band)
        for (const auto offset : { bandGain, bandStereoWidth, bandFreq })
        {
            const int index = bandIndex(band, offset);
            const float wave = 0.5f + 0.4f * std::sin(0.37f * (float) block + (float) index);
            adapters[index]->setValue(wave);
        }
}

void applySetting(OrvanelTessalyMAudioProcessor& p, const RepeatCase& c, const juce::MemoryBlock& state)
{
    if (c.how == Setting::program)
        p.setCurrentProgram(slotNamed(p, c.program));
    else
        p.setStateInformation(state.getData(), (int) state.getSize());
}

// Blocks back to back, as fast as they go, the callback lock held as the wrappers hold it.
std::vector<float> render(OrvanelTessalyMAudioProcessor& p, const RepeatCase& c, const juce::MemoryBlock& state)
{
    const auto& input = repeatInput();
    std::vector<float> output;
    output.reserve(2 * (size_t) kRepeatFrames);
    juce::AudioBuffer<float> buffer(2, kRepeatBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start + kRepeatBlock <= kRepeatFrames; start += kRepeatBlock)
    {
        if (c.how == Setting::automation && start >= c.setAt)
            automate(p, start / kRepeatBlock);
        else if (c.setAt > 0 && start == c.setAt)
            applySetting(p, c, state);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input, ch, start, kRepeatBlock);
        {
            const juce::ScopedLock sl(p.getCallbackLock());
            p.processBlock(buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            output.insert(output.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + kRepeatBlock);
    }
    return output;
}

std::unique_ptr<OrvanelTessalyMAudioProcessor> makeRenderer(bool offline)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    p->setBusesLayout(layoutOf(2));
    p->setNonRealtime(offline);
    p->setRateAndBufferSizeDetails(kRepeatRate, kRepeatBlock);
    return p;
}

// Where two renders first part (per channel block layout), or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min(a.size(), b.size());
}

// A thread that takes a core for itself, as the other work of a busy machine does.
class BusyThread
{
public:
    BusyThread()
        : thread([this] {
              volatile double x = 1.0;
              while (! stop.load(std::memory_order_relaxed))
                  x = x * 1.0000001 + 1e-9;
          })
    {
    }
    ~BusyThread()
    {
        stop.store(true);
        thread.join();
    }

private:
    std::atomic<bool> stop{ false };
    std::thread thread;
};

struct NamedRepeatCase
{
    RepeatCase c;
    const char* id; // the case's name in the test's name
};

// One test per case, so that they run side by side: each renders four seconds four times.
const NamedRepeatCase kRepeatCases[] = {
    { { "\"FX: Stereo Smear\" picked before the first block", Setting::program, "FX: Stereo Smear", false, 0 },
      "ProgramBeforeTheFirstBlock" },
    { { "a Quality Live state restored before the first block", Setting::state, nullptr, false, 0 },
      "StateBeforeTheFirstBlock" },
    { { "\"FX: Stereo Smear\" picked before the first block, offline", Setting::program, "FX: Stereo Smear", true, 0 },
      "ProgramBeforeTheFirstBlockOffline" },
    { { "a Quality Live state restored before the first block, offline", Setting::state, nullptr, true, 0 },
      "StateBeforeTheFirstBlockOffline" },
    { { "\"FX: Stereo Smear\" picked mid-render, offline", Setting::program, "FX: Stereo Smear", true,
        64 * kRepeatBlock },
      "ProgramMidRenderOffline" },
    { { "a Quality Live state restored mid-render, offline", Setting::state, nullptr, true, 64 * kRepeatBlock },
      "StateMidRenderOffline" },
    { { "every band automated at every block, offline", Setting::automation, nullptr, true, kRepeatBlock },
      "EveryBandAutomatedOffline" },
};

void PrintTo(const NamedRepeatCase& c, std::ostream* os) { *os << c.id; }

class RenderRepeatTest : public testing::TestWithParam<NamedRepeatCase>
{
};

TEST_P(RenderRepeatTest, whatIsSetBeforeTheFirstBlockPlaysFromTheFirstSampleEveryRender)
{
    const RepeatCase& c = GetParam().c;
    SCOPED_TRACE(c.name);
    const juce::MemoryBlock state = liveState();
    std::vector<float> reference;
    if (c.setAt == 0)
    {
        // The settings in place long before: applied before the preparation, which builds
        // everything for them at once.
        auto p = makeRenderer(false);
        applySetting(*p, c, state);
        p->prepareToPlay(kRepeatRate, kRepeatBlock);
        reference = render(*p, c, state);
    }
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        // Prepared first, as the LV2 client prepares when the host creates the instance;
        // the host then restores its settings and renders at once. The LV2 client learns
        // that the host renders offline (its free-wheeling port) only with the first block.
        auto p = makeRenderer(false);
        p->prepareToPlay(kRepeatRate, kRepeatBlock);
        std::vector<float> output;
        {
            const BusyThread busy;
            if (c.setAt == 0)
                applySetting(*p, c, state);
            p->setNonRealtime(c.offline);
            output = render(*p, c, state);
        }
        if (reference.empty())
        {
            reference = output;
            continue;
        }
        const long at = firstDifference(output, reference);
        EXPECT_EQ(at, -1) << "first different sample " << (at % kRepeatBlock) + (at / (2 * kRepeatBlock)) * kRepeatBlock
                          << " of channel " << (at / kRepeatBlock) % 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderRepeatTest, testing::ValuesIn(kRepeatCases),
                         [](const testing::TestParamInfo<NamedRepeatCase>& info) {
                             return std::string(info.param.id);
                         });
} // namespace
