#pragma once

#include <functional>
#include <mutex>

namespace orv
{
// Lets a thread that closes a window end a web request that another thread is blocked in,
// whether it is still connecting or already reading. The fetching thread attaches the way to
// cancel its stream for as long as the stream lives; the closing thread calls cancel(). A cancel
// that comes before the request starts keeps it from starting at all.
class HttpRequestCanceller
{
public:
    // Fetching thread: false when cancel() already ran, so the request must not start.
    bool attach(std::function<void()> cancelStream);
    // Fetching thread, before the stream goes: waits for a cancel that is running on it.
    void detach();
    // Any thread: ends the attached request, or the next one that tries to attach.
    void cancel();
    bool isCancelled() const;
    // Fetching thread, when a new request begins.
    void reset();

private:
    mutable std::mutex lock;
    std::function<void()> cancelAttached;
    bool cancelled = false;
};
} // namespace orv
