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
    auto& editor = *w.editor;
    editor.setTopLeftPosition(200, 200);
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto& desktop = juce::Desktop::getInstance();
    desktop.setMousePosition({ 5, 5 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    ASSERT_GT(timerThreadWakeUps(), 0) << "no timer thread found";

    const double atRest = wakeUpsPerSecond(1500);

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

    // The measure sees a pointer watcher: a listener to the whole desktop, as the window's
    // tooltips were, and the pointer moved once more.
    struct DesktopWatcher : juce::MouseListener
    {
    } watcher;
    desktop.addGlobalMouseListener(&watcher);
    desktop.setMousePosition({ 25, 35 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    const double watched = wakeUpsPerSecond(1500);
    desktop.removeGlobalMouseListener(&watcher);
    RecordProperty("wakeUpsPerSecondWithADesktopListener", juce::String(watched, 1).toStdString());
    EXPECT_GT(watched, afterPointer + 30.0) << "the measure does not see a pointer watcher";

    editor.removeFromDesktop();
}
} // namespace
