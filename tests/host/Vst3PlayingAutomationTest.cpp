// A host of the framework's VST3 hosting that automates every value after a program change, with
// audio playing through the plug-in (blocks on a thread of their own, a play head that says
// playing) and without, its window open and closed, at natural timing and with the host writing
// values while it takes a reread: rounds of every value, each value once, and rounds with other
// programs picked among the writes (and, measured on request, other patterns).

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/TestEnvironment.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace playingautomation
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 220; // 5 ms
constexpr int kValues = 81; // the equaliser's; the program the VST3 client lists follows them

// The bundle measured: the one built here, or another build's (ORV_AUTOMATION_VST3_BUNDLE) to
// put two builds side by side.
juce::String measuredBundle()
{
    const auto other = juce::SystemStats::getEnvironmentVariable("ORV_AUTOMATION_VST3_BUNDLE", {});
    if (other.isNotEmpty())
        return other;
    return juce::File(ORV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3(juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, measuredBundle());
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
}

struct Playing final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(samples.load());
        info.setBpm(120.0);
        return info;
    }
    std::atomic<juce::int64> samples{ 0 };
};

// What the host's copy tells its listeners (it tells them only of values it read back from the
// plug-in, never of its own writes): each told value is checked against the host's last write to
// that parameter while the check is on. One count orders the host's writes and its reads back: a
// value its copy holds older at the end must have been read back after its last write was made.
struct Told final : juce::AudioProcessorParameter::Listener
{
    explicit Told(juce::Array<juce::AudioProcessorParameter*> all) : parameters(std::move(all))
    {
        for (auto& w : lastWrite)
            w = -1.0f;
    }
    // The host writes a value (the writing thread's history of it, read once that thread is done).
    void write(int index, float value)
    {
        lastWrite[(size_t) index] = value;
        lastWriteAt[(size_t) index] = ++order;
        written[(size_t) index].push_back(value);
        parameters[index]->setValue(value);
    }
    // The host picks a program: the values it wrote before are the program's from now on.
    void pick(int program, int programs)
    {
        pickAnswered_ = false;
        picked = (float) program / (float) (programs - 1);
        pickTolerance = 0.5f / (float) (programs - 1);
        pickedAt = ++order;
        parameters[kValues]->setValue(picked);
    }
    // Whether the plug-in has answered the last pick: the host read back the program it picked.
    // Any earlier reread reads the program the plug-in held before, as the framework's hosting
    // hands its cached writes on (the pick among them) only at its next flush.
    bool pickAnswered() const { return pickAnswered_.load(); }
    void parameterValueChanged(int index, float value) override
    {
        if (index == kValues && pickedAt.load() > 0 && std::abs(value - picked.load()) < pickTolerance.load())
            pickAnswered_ = true;
        if (index < 0 || index >= kValues)
            return;
        lastReadBackAt[(size_t) index] = ++order;
        if (! checking.load())
            return;
        const auto written = lastWrite[(size_t) index].load();
        if (written < 0.0f)
            return;
        auto* p = parameters[index];
        if (p->getText(value, 100) != p->getText(written, 100))
            ++older;
    }
    void parameterGestureChanged(int, bool) override {}
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::array<std::atomic<float>, kValues> lastWrite;
    std::atomic<bool> checking{ false };
    std::atomic<int> older{ 0 };
    std::atomic<int> order{ 0 };
    std::atomic<int> pickedAt{ 0 };
    std::atomic<float> picked{ -1.0f }, pickTolerance{ 0.0f };
    std::atomic<bool> pickAnswered_{ false };
    std::array<std::atomic<int>, kValues> lastWriteAt{}, lastReadBackAt{};
    std::array<std::vector<float>, kValues> written;
};

// A reread tells the host's listeners every value it read back, once each: a listener on one
// value counts rereads.
struct Rereads final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++count; }
    void parameterGestureChanged(int, bool) override {}
    std::atomic<int> count{ 0 };
};

// The host ends every notice it takes on its message thread by telling its listeners the program
// changed (after reading the values back for "values changed").
struct Notices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++count;
    }
    std::atomic<int> count{ 0 };
};

// On the first value the program's reread tells, the host's other thread writes every value
// while the message thread waits for it, and the message thread is held a while longer.
struct WritesWhileTaking final : juce::AudioProcessorParameter::Listener
{
    WritesWhileTaking(juce::Array<juce::AudioProcessorParameter*> all, Told& toldIn)
        : parameters(std::move(all)), told(toldIn)
    {
    }
    void parameterValueChanged(int, float) override
    {
        if (! armed.exchange(false))
            return;
        std::thread writer([this] {
            juce::Random random(11);
            for (int i = 0; i < kValues; ++i)
                told.write(i, random.nextFloat());
        });
        writer.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        fired = true;
    }
    void parameterGestureChanged(int, bool) override {}
    juce::Array<juce::AudioProcessorParameter*> parameters;
    Told& told;
    std::atomic<bool> armed{ false }, fired{ false };
    int holdMs = 0;
};

// How the host writes after the program: every value in order round after round (spread over
// about a frame of its own), each value once at a gap, six random values a round, every value in
// a shuffled order each round, rounds with another program picked in the middle of two of them,
// four programs in a row and then each value once, or rounds from two threads at once.
enum class Pattern
{
    rounds,
    onceEvery1200us,
    onceEvery5ms,
    sixARound,
    shuffledRounds,
    programsWhileWriting,
    fourProgramsThenOnce,
    twoThreads
};

// Runs its work on the first value a reread tells once armed.
struct OnReread final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        if (! armed.exchange(false))
            return;
        work();
        fired = true;
    }
    void parameterGestureChanged(int, bool) override {}
    std::function<void()> work;
    std::atomic<bool> armed{ false }, fired{ false };
};

struct Row
{
    bool window, audio, forced;
    Pattern pattern = Pattern::rounds;
};

struct Figures
{
    int offAtEnd = 0;     // the host's copy against what plays
    int notLastWrite = 0; // what plays against the host's last write
    // Values the host's copy holds off that break the bound below: not read back after the
    // host's last write of them, or holding no value the host's copy had before that write.
    int offOutsideBound = 0;
    // Values played other than the host's last write that hold no value the host's copy had
    // before that write (a reread's value its block handed back is one it had).
    int playedOutsideBound = 0;
    double olderPerSecond = 0.0;
    double rereadsPerSecond = 0.0;
    int rereads = 0;
};

void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

void sleepUs(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Every value the host writes after its last program pick, so its last writes are what must play.
void writeAutomation(Pattern pattern, Told& told, int seed, int programs, int taken)
{
    juce::Random random(seed);
    std::vector<int> order((size_t) kValues);
    const auto shuffle = [&] {
        for (int i = 0; i < kValues; ++i)
            order[(size_t) i] = i;
        for (int i = kValues - 1; i > 0; --i)
            std::swap(order[(size_t) i], order[(size_t) random.nextInt(i + 1)]);
    };
    const auto round = [&](bool shuffled) {
        if (shuffled)
            shuffle();
        for (int i = 0; i < kValues; ++i)
        {
            told.write(shuffled ? order[(size_t) i] : i, random.nextFloat());
            sleepUs(150);
        }
    };
    const auto once = [&](int gapUs) {
        shuffle();
        for (const int i : order)
        {
            told.write(i, random.nextFloat());
            sleepUs(gapUs);
        }
    };
    // Factory programs other than the one taken, picked in turn.
    int nextProgram = taken;
    const auto anotherProgram = [&] {
        nextProgram = nextProgram % 6 + 1;
        if (nextProgram == taken)
            nextProgram = nextProgram % 6 + 1;
        return nextProgram;
    };

    switch (pattern)
    {
        case Pattern::rounds:
        case Pattern::shuffledRounds:
            for (int r = 0; r < 60; ++r)
            {
                round(pattern == Pattern::shuffledRounds);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            break;
        case Pattern::onceEvery1200us: once(1200); break;
        case Pattern::onceEvery5ms: once(5000); break;
        case Pattern::sixARound:
            for (int r = 0; r < 200; ++r)
            {
                for (int k = 0; k < 6; ++k)
                {
                    told.write(random.nextInt(kValues), random.nextFloat());
                    sleepUs(150);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Every value once more, so each has a last write of the host's.
            once(1200);
            break;
        case Pattern::programsWhileWriting:
            for (int r = 0; r < 60; ++r)
            {
                if (r == 20 || r == 40)
                {
                    // Half the round before the pick, half after it.
                    for (int i = 0; i < kValues; ++i)
                    {
                        if (i == kValues / 2)
                        {
                            told.pick(anotherProgram(), programs);
                            // The framework's hosting hands a frame's cached writes over in the
                            // parameters' order, the program last, so writes cached with the pick
                            // would reach the plug-in before it and be the program's: the host's
                            // order, not the plug-in's. The writes after the pick wait until the
                            // plug-in has answered it (the wait's bound only ends a run where no
                            // answer comes, which the figures then show).
                            const auto start = juce::Time::getMillisecondCounterHiRes();
                            while (! told.pickAnswered() && juce::Time::getMillisecondCounterHiRes() - start < 60000.0)
                                sleepUs(500);
                        }
                        told.write(i, random.nextFloat());
                        sleepUs(150);
                    }
                }
                else
                {
                    round(false);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            break;
        case Pattern::fourProgramsThenOnce:
            for (int k = 0; k < 4; ++k)
            {
                told.pick(anotherProgram(), programs);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            once(1200);
            break;
        case Pattern::twoThreads:
        {
            // Each thread writes every other value, round after round.
            std::thread second([&] {
                juce::Random other(seed * 7 + 1);
                for (int r = 0; r < 60; ++r)
                {
                    for (int i = 1; i < kValues; i += 2)
                    {
                        told.write(i, other.nextFloat());
                        sleepUs(300);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            for (int r = 0; r < 60; ++r)
            {
                for (int i = 0; i < kValues; i += 2)
                {
                    told.write(i, random.nextFloat());
                    sleepUs(300);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            second.join();
            break;
        }
    }
}

Figures runRow(const Row& row, juce::AudioPluginInstance& reference, int seed)
{
    Figures figures;
    juce::VST3PluginFormat format;
    auto p = loadVst3(format);
    EXPECT_NE(p, nullptr);
    if (p == nullptr)
        return figures;
    auto& parameters = p->getParameters();
    EXPECT_EQ(parameters.size(), kValues + 1);
    if (parameters.size() != kValues + 1)
        return figures;
    Playing head;
    p->setPlayHead(&head);
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    pump(50);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (row.window)
    {
        editor.reset(p->createEditorIfNeeded());
        EXPECT_NE(editor, nullptr);
        if (editor != nullptr)
        {
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        pump(200);
    }

    std::atomic<bool> stopAudio{ false };
    std::thread audio;
    if (row.audio)
    {
        audio = std::thread([&] {
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            while (! stopAudio.load())
            {
                buffer.clear();
                p->processBlock(buffer, midi);
                head.samples += kBlock;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // The host plays before it picks the program.
        const auto playStart = juce::Time::getMillisecondCounterHiRes();
        while (head.samples.load() == 0 && juce::Time::getMillisecondCounterHiRes() - playStart < 120000.0)
            pump(5);
    }

    Told told(parameters);
    for (int i = 0; i <= kValues; ++i)
        parameters[i]->addListener(&told);
    Notices notices;
    p->addListener(&notices);

    // A factory program the plug-in does not play yet, taken by the host's message thread.
    WritesWhileTaking writes(parameters, told);
    writes.holdMs = 1000;
    // Each value once, forced: the race is the one at the reread that answers the program's.
    const bool forcedOnce = row.forced && row.pattern == Pattern::onceEvery1200us;
    writes.armed = row.forced && ! forcedOnce;
    parameters[0]->addListener(&writes);
    auto* program = parameters[kValues];
    const int programs = p->getNumPrograms();
    const int factory = p->getCurrentProgram() == 3 ? 4 : 3;
    const int noticesBefore = notices.count.load();
    std::thread([&] { program->setValue((float) factory / (float) (programs - 1)); }).join();
    // The wait is for the host to take the program, its bound only ends a run where it never does.
    const auto waitStart = juce::Time::getMillisecondCounterHiRes();
    while ((notices.count.load() == noticesBefore || (row.forced && ! forcedOnce && ! writes.fired.load()))
           && juce::Time::getMillisecondCounterHiRes() - waitStart < 120000.0)
        pump(10);
    EXPECT_GT(notices.count.load(), noticesBefore) << "the host never took the program";
    parameters[0]->removeListener(&writes);

    // What the host's copy holds once it took the program: the oldest value it may hold again.
    std::array<float, kValues> taken{};
    for (int i = 0; i < kValues; ++i)
        taken[(size_t) i] = parameters[i]->getValue();

    // The automation: every value, spread over about a frame of the host's, round after round.
    told.checking = true;
    Rereads rereads;
    parameters[40]->addListener(&rereads);
    const auto automationStart = juce::Time::getMillisecondCounterHiRes();
    std::atomic<bool> done{ false };
    // Forced: half the values written once, and the other half by another thread of the host's
    // while its message thread takes the first reread after them, so that reread overwrites
    // them in the copy before they are handed over.
    OnReread onReread;
    if (forcedOnce)
    {
        onReread.work = [&] {
            std::thread([&] {
                juce::Random random(seed + 1);
                for (int i = 1; i < kValues; i += 2)
                    told.write(i, random.nextFloat());
            }).join();
        };
        onReread.armed = true;
        parameters[0]->addListener(&onReread);
    }
    std::thread automation([&] {
        if (forcedOnce)
        {
            juce::Random random(seed);
            for (int i = 0; i < kValues; i += 2)
            {
                told.write(i, random.nextFloat());
                sleepUs(1200);
            }
            // The wait is for the reread, its bound only ends a run where none comes.
            const auto start = juce::Time::getMillisecondCounterHiRes();
            while (! onReread.fired.load() && juce::Time::getMillisecondCounterHiRes() - start < 120000.0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        else
        {
            writeAutomation(row.pattern, told, seed, programs, factory);
        }
        done = true;
    });
    while (! done.load())
        pump(5);
    automation.join();
    if (forcedOnce)
    {
        EXPECT_TRUE(onReread.fired.load()) << "the host never reread after the writes";
        parameters[0]->removeListener(&onReread);
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - automationStart) / 1000.0;
    // With no more writes the host plays on (and runs what it was told) for a second and a half.
    pump(1500);
    told.checking = false;
    parameters[40]->removeListener(&rereads);
    figures.rereads = rereads.count.load();
    figures.rereadsPerSecond = figures.rereads / seconds;
    figures.olderPerSecond = told.older.load() / seconds;

    stopAudio = true;
    if (audio.joinable())
        audio.join();
    for (int i = 0; i <= kValues; ++i)
        parameters[i]->removeListener(&told);
    p->removeListener(&notices);

    // Another thread of the host's reads its copy; what plays is read through a second instance
    // restored with the state the host would save.
    std::vector<float> held;
    std::thread([&] {
        for (int i = 0; i < kValues; ++i)
            held.push_back(parameters[i]->getValue());
    }).join();
    editor.reset();
    juce::MemoryBlock state;
    p->getStateInformation(state);
    reference.setStateInformation(state.getData(), (int) state.getSize());
    pump(100);
    for (int i = 0; i < kValues; ++i)
    {
        auto* mine = parameters[i];
        auto* played = reference.getParameters()[i];
        const auto playedText = played->getText(played->getValue(), 100);
        const auto heldText = mine->getText(held[(size_t) i], 100);
        if (heldText != playedText)
        {
            ++figures.offAtEnd;
            // Read back after the host's last write, holding a value the copy had before it.
            const auto& history = told.written[(size_t) i];
            const bool readBackAfter = told.lastReadBackAt[(size_t) i].load() > told.lastWriteAt[(size_t) i].load();
            bool heldEarlier = mine->getText(taken[(size_t) i], 100) == heldText;
            for (size_t w = 0; w + 1 < history.size() && ! heldEarlier; ++w)
                heldEarlier = mine->getText(history[w], 100) == heldText;
            if (! readBackAfter || ! heldEarlier)
                ++figures.offOutsideBound;
        }
        if (mine->getText(told.lastWrite[(size_t) i].load(), 100) != playedText)
        {
            ++figures.notLastWrite;
            const auto& history = told.written[(size_t) i];
            bool heldEarlier = mine->getText(taken[(size_t) i], 100) == playedText;
            for (size_t w = 0; w + 1 < history.size() && ! heldEarlier; ++w)
                heldEarlier = mine->getText(history[w], 100) == playedText;
            if (! heldEarlier)
                ++figures.playedOutsideBound;
        }
    }
    p->releaseResources();
    return figures;
}
juce::String patternName(Pattern pattern)
{
    switch (pattern)
    {
        case Pattern::rounds: return "rounds of every value";
        case Pattern::onceEvery1200us: return "each value once, 1.2 ms apart";
        case Pattern::onceEvery5ms: return "each value once, 5 ms apart";
        case Pattern::sixARound: return "six random values a round";
        case Pattern::shuffledRounds: return "shuffled rounds";
        case Pattern::programsWhileWriting: return "programs picked while writing";
        case Pattern::fourProgramsThenOnce: return "four programs, then each value once";
        case Pattern::twoThreads: return "two threads writing";
    }
    return {};
}

juce::String rowName(const Row& row)
{
    return patternName(row.pattern) + ", " + (row.window ? "window open" : "window closed")
           + (row.audio ? ", audio playing" : ", no audio") + (row.forced ? ", forced race" : ", natural timing");
}

void print(const Row& row, const Figures& f)
{
    std::cout << "[playing automation] " << rowName(row) << ": " << f.offAtEnd << " off at the end ("
              << f.offOutsideBound << " outside the bound), " << f.notLastWrite << " not the last write, "
              << juce::String(f.olderPerSecond, 1) << " older values told a second, "
              << juce::String(f.rereadsPerSecond, 1) << " rereads a second (" << f.rereads << ")" << std::endl;
}
// With no audio the host's copy ends as what plays; with audio it holds the bound.
void expectBound(const Row& row, const Figures& f)
{
    if (! row.audio)
    {
        EXPECT_EQ(f.offAtEnd, 0) << "values the host holds that the plug-in does not play";
        return;
    }
    EXPECT_EQ(f.offOutsideBound, 0) << "values the host holds that the plug-in does not play, not read back after its "
                                       "last write or older than the copy ever held";
}
// The plug-in the rows measure, with a virtual display where there is a display (`display` says).
std::unique_ptr<juce::AudioPluginInstance> loadMeasured(juce::VST3PluginFormat& format, bool& display)
{
    display = ! juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty();
    if (display)
        orvtest::prepareVirtualDisplay();
    return loadVst3(format);
}

// Runs each row through the framework's hosting (the window's rows only where there is a display),
// prints its figures, holds them to the copy's bound and hands them to `check`.
void runRows(const std::vector<Row>& rows, int seed, const std::function<void(const Row&, const Figures&)>& check)
{
    bool display = false;
    juce::VST3PluginFormat format;
    auto reference = loadMeasured(format, display);
    ASSERT_NE(reference, nullptr) << measuredBundle();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(rowName(row));
        if (row.window && ! display)
        {
            std::cout << "[playing automation] " << rowName(row) << ": left out, no display" << std::endl;
            continue;
        }
        const auto f = runRow(row, *reference, ++seed);
        print(row, f);
        expectBound(row, f);
        check(row, f);
    }
}
} // namespace playingautomation

// Each row's figures: what plays and what a saved project holds is the host's last write. With no
// audio the host's copy ends holding it too, whatever reread came among its writes. With audio
// automating after the program costs the host one reread at most (the one that mends writes its
// program's reread overwrote), so it is told no value older than one it wrote while it automates,
// and the copy's bound, which a slow host (a user's loaded machine, an instrumented build) meets:
// a write the host caches before that one reread runs and hands over after it, and never writes
// again, stays older in its copy, holding a value the copy had before that write, until the host
// writes it again; what plays is the host's last write whatever the copy holds.
TEST(Vst3PlayingAutomation, WhatPlaysAndTheHostsCopyAreItsLastWritesWithAndWithoutAudio)
{
    using namespace playingautomation;
    std::vector<Row> rows;
    for (const bool window : { false, true })
        for (const bool audio : { true, false })
            for (const bool forced : { false, true })
                rows.push_back({ window, audio, forced });
    runRows(rows, 300, [](const Row& row, const Figures& f) {
        EXPECT_EQ(f.notLastWrite, 0) << "values the plug-in plays that are not the host's last write";
        if (row.audio)
        {
            EXPECT_LE(f.rereads, 1) << "rereads while the host automates";
        }
    });
}

// Each value written once after the program (1.2 ms apart, so the rereads come among the writes
// and the host never writes a value again), and rounds of writes with another program picked in
// the middle of two of them. With no audio the host's copy and what plays end as the host's last
// writes. With audio the copy holds the bound above; what plays is the host's last write, or,
// for a value written once, a value the copy had before that write which the host's block handed
// back after a reread overwrote the write in its copy (left to the host, see HostNotices.h).
TEST(Vst3PlayingAutomation, EachValueOnceAndProgramsPickedWhileWriting)
{
    using namespace playingautomation;
    std::vector<Row> rows;
    for (const auto pattern : { Pattern::onceEvery1200us, Pattern::programsWhileWriting })
        for (const bool window : { false, true })
            for (const bool audio : { true, false })
                for (const bool forced : { false, true })
                    if (! forced || pattern == Pattern::onceEvery1200us)
                        rows.push_back({ window, audio, forced, pattern });
    runRows(rows, 500, [](const Row& row, const Figures& f) {
        if (row.audio && row.pattern == Pattern::onceEvery1200us)
        {
            EXPECT_EQ(f.playedOutsideBound, 0) << "values the plug-in plays that are neither the host's last "
                                                  "write nor one its copy had before";
        }
        else
        {
            EXPECT_EQ(f.notLastWrite, 0) << "values the plug-in plays that are not the host's last write";
        }
    });
}
} // namespace

// Patterns other than the rounds: measured on request (ORV_AUTOMATION_MEASURE: how many seeds per
// row, ORV_AUTOMATION_PATTERNS: the patterns' numbers, comma-separated, all by default), printing
// each row's figures and the count of rows with any value off.
TEST(Vst3PlayingAutomation, MeasuredPatterns)
{
    using namespace playingautomation;
    const auto seeds = juce::SystemStats::getEnvironmentVariable("ORV_AUTOMATION_MEASURE", "0").getIntValue();
    if (seeds <= 0)
        GTEST_SKIP() << "measured on request: ORV_AUTOMATION_MEASURE=<seeds per row>";
    bool display = false;
    juce::VST3PluginFormat format;
    auto reference = loadMeasured(format, display);
    ASSERT_NE(reference, nullptr) << measuredBundle();

    auto patterns = juce::StringArray::fromTokens(
        juce::SystemStats::getEnvironmentVariable("ORV_AUTOMATION_PATTERNS", "1,2,3,4,5,6,7"), ",", {});
    for (const auto& token : patterns)
    {
        const auto pattern = (Pattern) token.getIntValue();
        int rows = 0, rowsOff = 0, rowsPlayedOff = 0, audioRows = 0;
        for (int seed = 0; seed < seeds; ++seed)
        {
            for (const bool window : { false, true })
            {
                if (window && ! display)
                    continue;
                for (const bool audio : { true, false })
                {
                    const Row row{ window, audio, false, pattern };
                    const auto f = runRow(row, *reference, 1000 + seed * 17 + (int) pattern);
                    print(row, f);
                    ++rows;
                    audioRows += audio ? 1 : 0;
                    rowsOff += (f.offAtEnd != 0 || f.notLastWrite != 0) ? 1 : 0;
                    rowsPlayedOff += f.notLastWrite != 0 ? 1 : 0;
                }
            }
        }
        std::cout << "[playing automation] " << patternName(pattern) << ": " << rowsOff << " of " << rows
                  << " rows off, " << rowsPlayedOff << " played a value not the last write (" << audioRows
                  << " with audio)" << std::endl;
    }
}
