#pragma once

namespace orv
{
// Xlib reads every event that is waiting on the display connection into a queue of its own
// whenever it waits for a reply (the pointer query of the tooltip window and the help layer, the
// focus query, a window property). The framework's event loop only wakes when the connection's
// socket has something to read, so an event that was read that way (the expose events of a tip,
// menu or tooltip that just closed, or of a window that was just resized) waits in that queue
// until some later event arrives: without a compositor the window keeps stale pixels meanwhile.
// A bare framework window does not poll the pointer and hardly meets it; the product window
// does several times a second.
namespace XEventQueue
{
// Hands events that already wait in Xlib's queue to the framework's event handler; false when
// none were waiting (or there is no X display). Message thread only.
bool dispatchQueuedEvents();
} // namespace XEventQueue
} // namespace orv
