#pragma once

#include <mutex>

namespace orv
{
// FFTW's planner is not thread-safe; every plan and every destruction goes through this one
// process-wide lock (RealFft takes it). Never taken on the audio thread.
std::mutex& fftPlannerLock();
} // namespace orv
