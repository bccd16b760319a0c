#include <gtest/gtest.h>

#include "processor/WindowWake.h"
#include "ui/product/ProductEditorFixture.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>

// An open window showing a still picture lets its frame clock sleep, so the process is not woken
// for frames that would change nothing; whatever can change the picture wakes it at once: the
// host writing a value from its own thread, audio arriving for the shown analyser.

namespace
{
namespace EqParam = orv::EqParam;

// The product window with its own clock running, counting the frames it is given.
struct CountingEditor : orv::OrvanelTessalyMAudioProcessorEditor
{
    CountingEditor(orv::OrvanelTessalyMAudioProcessor& p)
        : OrvanelTessalyMAudioProcessorEditor(p, p.getEditorViewByte())
    {
    }
    void timerTick() override
    {
        ++frames;
        OrvanelTessalyMAudioProcessorEditor::timerTick();
    }
    std::atomic<int> frames{ 0 };
};

// Runs the message loop until the condition holds or the time is up; the milliseconds it took.
double runUntil(const std::function<bool()>& condition, double timeoutMs)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > timeoutMs)
            break;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return juce::Time::getMillisecondCounterHiRes() - start;
}

int framesDuring(CountingEditor& editor, int ms)
{
    const int before = editor.frames.load();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
    return editor.frames.load() - before;
}

juce::AudioProcessorParameter* hostParameter(juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (withId->getParameterID() == id)
                return parameter;
    return nullptr;
}

// Settles the window (start-up frames, then half a second of still frames) until its clock
// sleeps, and checks that it then stays asleep but for its once-a-second look.
void expectAsleep(CountingEditor& editor, const char* when)
{
    runUntil([&] { return editor.isFrameClockIdle(); }, 10000.0);
    ASSERT_TRUE(editor.isFrameClockIdle()) << when << ": the clock never went to sleep";
    const int frames = framesDuring(editor, 2500);
    // At 25 frames a second this would be about 62.
    EXPECT_LE(frames, 4) << when << ": a still window kept getting frames";
}

// Waits, with the clock asleep, for its once-a-second look and until it sleeps again: a wake from
// now on that went unheard would show only a second later, at the next look.
void asleepJustAfterALook(CountingEditor& editor, orv::WindowWake& wake)
{
    runUntil([&] { return editor.isFrameClockIdle(); }, 5000.0);
    const int before = editor.frames.load();
    runUntil([&] { return editor.frames.load() > before; }, 3000.0);
    runUntil([&] { return wake.isSleeping(); }, 5000.0);
}

// How a sleep of the clock ended, seen by the thread that should wake it, right after it acted:
// it counted a wake, and the sleep is over. Only the waker (or the sleep's time-out, a second
// after it began) ends it, and a busy machine can delay the clock's frame, never this.
struct WakeSeen
{
    void lookRightAfter(const orv::WindowWake& wake, uint32_t newsBefore)
    {
        counted = wake.newsCount() != newsBefore;
        ended = ! wake.isSleeping();
    }
    bool counted = false, ended = false;
};

TEST(ProductWindowClock, SleepsWhileStillAndWakesAtOnceForTheHostAndForAudio)
{
    orvtest::ProductEditorFixture f;
    auto& p = *f.processor;
    CountingEditor editor(p);
    ASSERT_EQ(editor.getTimerInterval(), 40);

    expectAsleep(editor, "at rest");

    // The host writes a value from a thread of its own, as it does while automating.
    auto* bypass = hostParameter(p, p.getParamManager().getParameter(EqParam::bypassParam).getId());
    ASSERT_NE(bypass, nullptr);
    ASSERT_FALSE(editor.bypassButton.getToggleState());
    auto& wake = p.getWindowWake();
    for (const bool on : { true, false, true })
    {
        asleepJustAfterALook(editor, wake);
        ASSERT_TRUE(editor.isFrameClockIdle());
        ASSERT_TRUE(wake.isSleeping());
        const auto newsBefore = wake.newsCount();
        WakeSeen seen;
        std::thread host([&] {
            bypass->setValue(on ? 1.0f : 0.0f);
            seen.lookRightAfter(wake, newsBefore);
        });
        host.join();
        EXPECT_TRUE(seen.counted) << "the host's value was not news to the window";
        EXPECT_TRUE(seen.ended) << "the host's value left the clock asleep";
        // The next frame shows it, not the clock's look a second later: however late a busy
        // machine draws that frame, no other comes before it.
        const int framesBefore = editor.frames.load();
        const double shownAfterMs = runUntil([&] { return editor.bypassButton.getToggleState() == on; }, 10000.0);
        EXPECT_EQ(editor.bypassButton.getToggleState(), on);
        EXPECT_LE(editor.frames.load() - framesBefore, 2)
            << "the window showed the host's value late (" << shownAfterMs << " ms)";
    }

    expectAsleep(editor, "after the host's change");

    // With the analyser shown, audio that starts to arrive wakes the clock, and the window keeps
    // its full frame rate while it flows.
    producttest::setValue(p, EqParam::showFreqMagnitudeParam, 1.0);
    producttest::setValue(p, EqParam::analyzerSourceParam, 1.0);
    editor.wakeFrameClock();
    expectAsleep(editor, "with the analyser shown and no audio");

    // Twice: the first frame comes at once, not at the clock's next look, and the frames keep
    // coming while the audio flows.
    for (int round = 0; round < 2; ++round)
    {
        asleepJustAfterALook(editor, wake);
        ASSERT_TRUE(editor.isFrameClockIdle());
        ASSERT_TRUE(wake.isSleeping());
        const auto newsBefore = wake.newsCount();
        WakeSeen seen;
        std::atomic<bool> stop{ false };
        const int before = editor.frames.load();
        std::thread audio([&] {
            juce::AudioBuffer<double> buffer(2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; ! stop.load(); ++b)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample(c, i, 0.25 * std::sin(0.05 * (double) (b * 512 + i)));
                {
                    const juce::ScopedLock sl(p.getCallbackLock());
                    p.processBlock(buffer, midi);
                }
                if (b == 0)
                    seen.lookRightAfter(wake, newsBefore);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const double firstFrameMs = runUntil([&] { return editor.frames.load() > before; }, 10000.0);
        // Fifteen frames more: well under a second at the frame rate, a quarter of a minute for a
        // clock that only looks once a second. A busy machine draws them late, not that late.
        const int from = editor.frames.load();
        const double fifteenFramesMs = runUntil([&] { return editor.frames.load() >= from + 15; }, 7500.0);
        stop.store(true);
        audio.join();
        EXPECT_TRUE(seen.counted && seen.ended)
            << "the clock slept on while audio arrived (its first frame after " << firstFrameMs << " ms)";
        EXPECT_GE(editor.frames.load() - from, 15)
            << "the analyser was not drawn at the frame rate (" << fifteenFramesMs << " ms)";
    }
    EXPECT_FALSE(editor.isFrameClockIdle());

    // Once the audio has stopped and the last spectrum is drawn, the clock sleeps again.
    expectAsleep(editor, "after the audio stopped");
}
} // namespace
