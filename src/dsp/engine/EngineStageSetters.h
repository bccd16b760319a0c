#pragma once

// The engine-side steps of switching and designing the bands, the center filter and the low-pass,
// shared by the engine objects' setters and the engine holder's setters on a bare engine, so the
// same settings leave the same engine state whichever of them applied it.

#include <cstdint>

#include "dsp/engine/BandParams.h"

namespace orv
{
template <typename T> struct TessalyMEngine;

// Off byte from `on` (jumping to the end when the engine switches instantly), the cascade
// designed when on (left as it is when off), then the automatic gain unless deferred.
template <typename T> void applyCenterFilter(TessalyMEngine<T>& engine, int type, int on, double amount);

// The on byte and the design at the engine rate, then the automatic gain unless deferred. The
// fade is derived by the kernel, so the low-pass fades in every engine.
template <typename T> void applyLowPass(TessalyMEngine<T>& engine, uint32_t slope, bool on, double frequency);

// The band's on byte in every unit and its bit in the enable mask, the relink, then the automatic
// gain unless deferred.
template <typename T> void applyBandEnabled(TessalyMEngine<T>& engine, int band, bool on);

// The band designed from its parameter values (its on byte is left to applyBandEnabled): the
// balance b splits the gain between left and right at equal power (g·√(2/(b⁴ + 1)) and
// g·√(2/(b⁻⁴ + 1))), and in SumDiff the side unit runs on the mid's output, so its width is taken
// relative to the band's gain. Then the automatic gain unless deferred.
template <typename T> void applyBand(TessalyMEngine<T>& engine, int band, const BandParams& params);
} // namespace orv
