#pragma once

#include <optional>
#include <string>

namespace coordinator {

// Processor time (user + system) over wall time since the process started, from a line of
// /proc/<pid>/stat, the seconds since boot (/proc/uptime) and the clock ticks per second.
// Nothing when the line cannot be read.
std::optional<double> ProcessorShareFromStat(const std::string& stat, double uptime,
                                             long ticksPerSecond);

// The same for a process of this machine, read now.
std::optional<double> ProcessorShare(int pid);

// The share of its wall time a process spent ready to run but waiting for a processor, from
// /proc/<pid>/stat (its start) and /proc/<pid>/schedstat (nanoseconds on the CPU, then on the
// run queue). What is left after this and the processor share is the time it was blocked: for a
// worker, waiting for the coordinator's reply.
std::optional<double> RunQueueShareFromProc(const std::string& stat, const std::string& schedstat,
                                            double uptime, long ticksPerSecond);
std::optional<double> RunQueueShare(int pid);

}  // namespace coordinator
