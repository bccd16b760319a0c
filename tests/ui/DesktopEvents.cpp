#include "ui/DesktopEvents.h"

namespace orvtest
{
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

void pumpBriefly() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

namespace
{
void sendMouse(juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys mods, juce::int64& time)
{
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    // Events a few milliseconds apart, as a hand would make them, so none counts as a double click.
    time += 40;
}
} // namespace

void dragWithMouse(juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    auto& top = peer->getComponent();
    const auto start = top.getLocalPoint(&component, from);
    const auto end = top.getLocalPoint(&component, to);
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);

    auto time = (juce::int64) juce::Time::getMillisecondCounter();
    sendMouse(*peer, start, {}, time);
    sendMouse(*peer, start, left, time);
    if (end != start)
        sendMouse(*peer, end, left, time);
    sendMouse(*peer, end, {}, time);
}

bool pressKey(juce::Component& component, const juce::KeyPress& key)
{
    auto* peer = component.getPeer();
    return peer != nullptr && peer->handleKeyPress(key);
}

bool typeOnDesktop(const juce::String& keyNames)
{
    // xdotool types through the display's test extension, as a keyboard would, when it is not
    // told a window to send to.
    juce::StringArray command{ "xdotool", "key", "--clearmodifiers" };
    command.addTokens(keyNames, " ", "");
    command.removeEmptyStrings();
    juce::ChildProcess xdotool;
    if (! xdotool.start(command, 0))
        return false;
    return xdotool.waitForProcessToFinish(5000) && xdotool.getExitCode() == 0;
}
} // namespace orvtest
