#pragma once

// Memory of a process as the kernel reports it, for the tests and benchmarks
// that watch memory across many presses.

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace testing_support {

// A figure of /proc/PID/status in KiB ("VmRSS", "VmHWM"), of this process
// when pid is 0; -1 when the kernel does not give it.
inline long memoryStatusKiB(const std::string& field, pid_t pid = 0)
{
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = field + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Resident memory.
inline long residentKiB(pid_t pid = 0)
{
    return memoryStatusKiB("VmRSS", pid);
}

} // namespace testing_support
