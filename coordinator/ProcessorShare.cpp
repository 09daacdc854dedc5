#include "coordinator/ProcessorShare.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace coordinator {

std::optional<double> ProcessorShareFromStat(const std::string& stat, double uptime, long ticksPerSecond) {
    // The command name (field 2) is in parentheses and may hold spaces and parentheses itself:
    // the fields after it start behind the last ')'.
    const std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos || ticksPerSecond <= 0) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    double utime = -1, stime = -1, start = -1;
    // Field 3 (state) comes first here; utime, stime and starttime are fields 14, 15 and 22.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        try {
            if (number == 14) utime = std::stod(field);
            if (number == 15) stime = std::stod(field);
            if (number == 22) start = std::stod(field);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (utime < 0 || stime < 0 || start < 0) return std::nullopt;
    const double ticks = static_cast<double>(ticksPerSecond);
    const double wall = uptime - start / ticks;
    if (wall <= 0) return std::nullopt;
    return (utime + stime) / ticks / wall;
}

std::optional<double> ProcessorShare(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::ifstream uptimeFile("/proc/uptime");
    std::string stat;
    double uptime = 0;
    if (!std::getline(statFile, stat) || !(uptimeFile >> uptime)) return std::nullopt;
    return ProcessorShareFromStat(stat, uptime, sysconf(_SC_CLK_TCK));
}

}  // namespace coordinator
