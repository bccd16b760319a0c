#pragma once

namespace orv
{
// The first time a thread runs a function, or reads a constant table, of a binary that the
// process has not used there yet, the kernel maps that page on the spot: a page fault, and
// one that waits for the disk where the page was not read yet. A chain taken over runs code
// the process may never have run before (its quality's filters, the fade), on the audio
// thread. So every page of this binary's code and constant data is mapped beforehand, off the
// audio thread, by reading one byte of each. Once mapped, a call only walks the pages (tens of
// microseconds), so it runs for each chain built, before the chain is offered, which also
// brings back a page the kernel took away meanwhile. Linux only; elsewhere it does nothing.
void mapOwnCode();
} // namespace orv
