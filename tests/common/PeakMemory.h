#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace orvtest
{
// The most memory this process has held (its peak resident size, in bytes) since the last
// restartPeakMemory(); -1 where the system does not tell.
inline long long peakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
        {
            long long kilobytes = -1;
            std::istringstream(line.substr(6)) >> kilobytes;
            return kilobytes < 0 ? -1 : kilobytes * 1024;
        }
    return -1;
}

// Starts the peak over from what the process holds now; false where the system cannot.
inline bool restartPeakMemory()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}
} // namespace orvtest
