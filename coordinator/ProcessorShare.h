#pragma once

#include <optional>
#include <string>

namespace coordinator {

// Processor time (user + system) over wall time since the process started, from a line of
// /proc/<pid>/stat, the seconds since boot (/proc/uptime) and the clock ticks per second.
// Nothing when the line cannot be read.
std::optional<double> ProcessorShareFromStat(const std::string& stat, double uptime, long ticksPerSecond);

// The same for a process of this machine, read now.
std::optional<double> ProcessorShare(int pid);

}  // namespace coordinator
