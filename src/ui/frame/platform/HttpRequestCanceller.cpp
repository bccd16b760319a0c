/*
 * A mutex guards both the cancelled flag and the attached hook. cancel() sets the flag and runs
 * the hook under that lock, so an attach after a cancel is refused and detach() waits out a
 * running cancel.
 */
#include "ui/frame/platform/HttpRequestCanceller.h"

namespace orv
{
bool HttpRequestCanceller::attach(std::function<void()> cancelStream)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The refusal holds until reset(), so a cancel that came before the request still stops it.
    if (cancelled)
        return false;
    cancelAttached = std::move(cancelStream);
    return true;
}

void HttpRequestCanceller::detach()
{
    const std::lock_guard<std::mutex> guard(lock);
    cancelAttached = nullptr;
}

void HttpRequestCanceller::cancel()
{
    // The stream cannot be destroyed while its cancel runs: detach() waits for this lock.
    const std::lock_guard<std::mutex> guard(lock);
    cancelled = true;
    if (cancelAttached)
        cancelAttached();
}

bool HttpRequestCanceller::isCancelled() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return cancelled;
}

void HttpRequestCanceller::reset()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Clearing both the flag and the hook starts the next request with nothing left over from the
    // last one.
    cancelled = false;
    cancelAttached = nullptr;
}
} // namespace orv
