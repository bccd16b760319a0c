#include <gtest/gtest.h>

#include "ui/product/ProductEditorFixture.h"

#include <atomic>
#include <cmath>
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

// Waits, with the clock asleep, for its once-a-second look and lets it go back to sleep: a wake
// from now on that went unheard would show only a second later, at the next look.
void justAfterALook(CountingEditor& editor)
{
    runUntil([&] { return editor.isFrameClockIdle(); }, 5000.0);
    const int before = editor.frames.load();
    runUntil([&] { return editor.frames.load() > before; }, 3000.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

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
    for (const bool on : { true, false, true })
    {
        justAfterALook(editor);
        ASSERT_TRUE(editor.isFrameClockIdle());
        std::thread host([bypass, on] { bypass->setValue(on ? 1.0f : 0.0f); });
        host.join();
        const double shownAfterMs = runUntil([&] { return editor.bypassButton.getToggleState() == on; }, 3000.0);
        EXPECT_EQ(editor.bypassButton.getToggleState(), on);
        // A frame or two, not the once-a-second look of a sleeping clock.
        EXPECT_LT(shownAfterMs, 400.0) << "the window showed the host's value late";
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
        justAfterALook(editor);
        ASSERT_TRUE(editor.isFrameClockIdle());
        std::atomic<bool> stop{ false };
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
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const int before = editor.frames.load();
        const double firstFrameMs = runUntil([&] { return editor.frames.load() > before; }, 2000.0);
        // Fifteen frames more: well under a second at the frame rate, a quarter of a minute for a
        // clock that only looks once a second. A busy machine draws them late, not that late.
        const int from = editor.frames.load();
        const double fifteenFramesMs = runUntil([&] { return editor.frames.load() >= from + 15; }, 7500.0);
        stop.store(true);
        audio.join();
        EXPECT_LT(firstFrameMs, 400.0) << "the clock slept on while audio arrived";
        EXPECT_GE(editor.frames.load() - from, 15)
            << "the analyser was not drawn at the frame rate (" << fifteenFramesMs << " ms)";
    }
    EXPECT_FALSE(editor.isFrameClockIdle());

    // Once the audio has stopped and the last spectrum is drawn, the clock sleeps again.
    expectAsleep(editor, "after the audio stopped");
}
} // namespace
