#pragma once

// The engine-side steps of switching and designing the center filter and the low-pass, shared
// by the engine objects' setters and the engine holder's setters on a bare engine.

#include <cstdint>

namespace orv
{
template <typename T> struct TessalyMEngine;

// Off byte from `on` (jumping to the end when the engine switches instantly), the cascade
// designed when on (left as it is when off), then the automatic gain unless deferred.
template <typename T> void applyCenterFilter(TessalyMEngine<T>& engine, int type, int on, double amount);

// The on byte and the design at the engine rate, then the automatic gain unless deferred. The
// fade is derived by the kernel, so the low-pass fades in every engine.
template <typename T> void applyLowPass(TessalyMEngine<T>& engine, uint32_t slope, bool on, double frequency);
} // namespace orv
