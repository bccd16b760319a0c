#pragma once

#include <atomic>
#include <cstdint>

#include "processor/TimedSemaphore.h"

namespace orv
{
// What an open window's frame clock sleeps on while the window shows a still picture, and what
// everything that can change the picture pokes: the host writing a value, a state or program
// restored, a latency settled, audio arriving for a shown analyser, the pointer or a key in the
// window. The processor owns it, so a waker never reaches a window that is already gone.
//
// Waking takes no lock and allocates nothing (a semaphore post, and only while a clock sleeps),
// so the audio thread may wake too. Every wake is counted: a clock that is about to sleep
// compares the count with the one its last frame started from, so a change that came in during
// that frame is never slept through.
class WindowWake
{
public:
    WindowWake() = default;
    WindowWake(const WindowWake&) = delete;
    WindowWake& operator=(const WindowWake&) = delete;

    // Any thread.
    void wake() noexcept
    {
        news.fetch_add(1);
        if (sleeping.load() && sleeping.exchange(false))
            signal.post();
    }

    // The audio thread, once per block: audio wakes a sleeping window only while it shows
    // something that audio moves (the analyser). Two relaxed loads while the window is awake.
    void audioArrived() noexcept
    {
        if (wakeOnAudio.load(std::memory_order_relaxed) && sleeping.load(std::memory_order_relaxed))
            wake();
    }

    // The window, after each frame: whether audio arriving changes what it shows.
    void setWakeOnAudio(bool on) noexcept { wakeOnAudio.store(on, std::memory_order_relaxed); }

    // How many wakes there were so far; a frame notes it before it looks at anything.
    uint32_t newsCount() const noexcept { return news.load(); }

    // The clock's thread: sleeps until a wake or timeoutMs, unless a wake came after `seen`.
    // Returns at once when one did.
    void sleep(uint32_t seen, int timeoutMs) noexcept;

    bool isSleeping() const noexcept { return sleeping.load(); }

private:
    TimedSemaphore signal;
    std::atomic<uint32_t> news{ 0 };
    std::atomic<bool> sleeping{ false };
    std::atomic<bool> wakeOnAudio{ false };
};
} // namespace orv
