#include "common/TestEnvironment.h"
#include "ui/frame/HeaderTestSupport.h"

#include <fstream>
#include <string>

// An open window with nothing happening must leave the process asleep, also once the pointer has
// passed over it and gone elsewhere on the screen: the framework's timers wake the process only
// as often as the window needs, not to watch the pointer.
namespace
{
using namespace orvtest;

// How often the framework's timer thread has gone to sleep and woken again: every timer that
// falls due wakes it (and through it the message thread).
long long timerThreadWakeUps()
{
    long long total = 0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        if (task.getChildFile("comm").loadFileAsString().trim() != "JUCE Timer")
            continue;
        std::ifstream status(task.getChildFile("status").getFullPathName().toStdString());
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

double wakeUpsPerSecond(int ms)
{
    const auto before = timerThreadWakeUps();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return (double) (timerThreadWakeUps() - before) / seconds;
}

TEST_F(Header, AnIdleWindowStaysQuietAfterThePointerPassedOverIt)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    HeaderWindow w;
    // Settled past the moment the window lets its back buffer go, three seconds after its last
    // paint, which its frame timer waits for at a slow tick.
    auto& editor = w.showOnScreenAndSettle(3500);
    auto& desktop = juce::Desktop::getInstance();
    ASSERT_GT(timerThreadWakeUps(), 0) << "no timer thread found";

    const double atRest = wakeUpsPerSecond(1500);
    // With no timer due, the timer thread looks once a second (it used to wake ten times, and a
    // window's frame timer at rest four times more).
    EXPECT_LT(atRest, 6.0);

    // Over the window, then away from it, then on elsewhere on the screen, where the window hears
    // nothing of the pointer.
    desktop.setMousePosition(editor.getScreenBounds().getCentre());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    desktop.setMousePosition({ 5, 5 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    desktop.setMousePosition({ 15, 25 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    const double afterPointer = wakeUpsPerSecond(1500);
    RecordProperty("wakeUpsPerSecondAtRest", juce::String(atRest, 1).toStdString());
    RecordProperty("wakeUpsPerSecondAfterPointer", juce::String(afterPointer, 1).toStdString());
    // A timer that polls the pointer every 20 ms would add 50 a second.
    EXPECT_LT(afterPointer, atRest + 15.0) << "at rest " << atRest << "/s";

    // The pointer comes to rest over a plain part of the window, where no tip is due: the tooltip
    // window looks once a second, not eight times (about 20 wake-ups a second).
    desktop.setMousePosition(editor.getScreenBounds().getCentre() + juce::Point<int>(3, 3));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1200);
    const double restingOver = wakeUpsPerSecond(2000);
    RecordProperty("wakeUpsPerSecondRestingOverTheWindow", juce::String(restingOver, 1).toStdString());
    EXPECT_LT(restingOver, atRest + 10.0) << "at rest " << atRest << "/s";
    desktop.setMousePosition({ 15, 25 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    // A text field listens to the whole desktop for as long as it exists, so the framework
    // watches the pointer; once the pointer has moved and come to rest, that watch must go back
    // to its resting pace instead of polling every 20 ms for good.
    juce::TextEditor field;
    field.setBounds(10, 40, 120, 24);
    editor.addAndMakeVisible(field);
    desktop.setMousePosition({ 25, 35 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    desktop.setMousePosition({ 35, 45 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    const double withField = wakeUpsPerSecond(1500);
    RecordProperty("wakeUpsPerSecondWithATextField", juce::String(withField, 1).toStdString());
    // The field has a caret timer of its own (about 2.6 a second, each with a repaint and its
    // frames); a pointer poll stuck at 20 ms would add about a hundred.
    EXPECT_LT(withField, atRest + 50.0) << "at rest " << atRest << "/s";
    editor.removeChildComponent(&field);

    // The measure sees a timer that falls due every 20 ms.
    struct Poller : juce::Timer
    {
        void timerCallback() override {}
    } poller;
    poller.startTimer(20);
    const double polled = wakeUpsPerSecond(1500);
    poller.stopTimer();
    RecordProperty("wakeUpsPerSecondWithA20msTimer", juce::String(polled, 1).toStdString());
    EXPECT_GT(polled, afterPointer + 30.0) << "the measure does not see a 20 ms timer";

    editor.removeFromDesktop();
}

// A window ticking slowly because it shows a still picture must answer the pointer at once, not
// at its next slow frame.
TEST_F(Header, ThePointerOverASlowWindowWakesItsClock)
{
    if (! haveDisplay())
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    HeaderWindow w;
    auto& editor = w.showOnScreenAndSettle(600);

    editor.setFrameClockIdle(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(editor.isFrameClockIdle()) << "woken with the pointer away from the window";

    // The pointer arrives over the window, as the window system reports it.
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto centre = editor.getLocalBounds().getCentre().toFloat();
    for (auto offset : { 0.0f, 10.0f })
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               centre + juce::Point<float>(offset, offset), juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    EXPECT_FALSE(editor.isFrameClockIdle());
    editor.removeFromDesktop();
}
} // namespace
