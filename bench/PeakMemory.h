// The process's peak resident size for the benchmarks that report memory (Linux's VmHWM).
#pragma once

#include <fstream>
#include <string>

// Starts a new peak: the kernel lowers VmHWM to what is resident now.
inline void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident size since the last ResetPeakMemory, in MB.
inline double PeakMemoryMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}
