/*
 * Turns the kernel's per-process counters into fractions of the time since the process started.
 * ProcessorShare and RunQueueShare read the /proc files and hand their text to the two FromStat
 * and FromProc functions, which touch no files themselves. Both go through ReadStat for the start
 * time and Wall for the elapsed seconds, and a value that is missing or unusable on the way ends
 * in nullopt.
 */
#include "vm/ProcessorShare.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace coordinator {

namespace {

struct StatTimes {
    double utime, stime, start;  // clock ticks
};

std::optional<StatTimes> ReadStat(const std::string& stat) {
    // The command name (field 2) is in parentheses and may hold spaces and parentheses itself:
    // the fields after it start behind the last ')'.
    const std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // -1 means not seen: a line that ends before field 22 leaves start at -1 and is rejected
    // below.
    double utime = -1, stime = -1, start = -1;
    // Field 3 (state) comes first here; utime, stime and starttime are fields 14, 15 and 22.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        try {
            if (number == 14) utime = std::stod(field);
            if (number == 15) stime = std::stod(field);
            if (number == 22) start = std::stod(field);
        } catch (const std::exception&) {
            // stod throws on text that is no number and on one out of range.
            return std::nullopt;
        }
    }
    if (utime < 0 || stime < 0 || start < 0) return std::nullopt;
    return StatTimes{utime, stime, start};
}

// Seconds since the process started.
std::optional<double> Wall(const StatTimes& times, double uptime, long ticksPerSecond) {
    if (ticksPerSecond <= 0) return std::nullopt;
    // The start is counted in ticks since boot: 5000 at 100 ticks per second is 50 s, so at uptime
    // 60 the wall time is 10 s.
    const double wall = uptime - times.start / static_cast<double>(ticksPerSecond);
    if (wall <= 0) return std::nullopt;
    return wall;
}

// Empty when the file cannot be opened, as when the process has ended; the callers test for that.
std::string ReadLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

double Uptime() {
    std::ifstream file("/proc/uptime");
    // An unreadable file leaves 0, which Wall then turns down because no positive time remains.
    double uptime = 0;
    file >> uptime;
    return uptime;
}

}  // namespace

std::optional<double> ProcessorShareFromStat(const std::string& stat, double uptime,
                                             long ticksPerSecond) {
    const std::optional<StatTimes> times = ReadStat(stat);
    if (!times) return std::nullopt;
    const std::optional<double> wall = Wall(*times, uptime, ticksPerSecond);
    if (!wall) return std::nullopt;
    // 300 user and 100 system ticks at 100 per second over 10 s give 0.4. Several busy threads can
    // bring it above 1.
    return (times->utime + times->stime) / static_cast<double>(ticksPerSecond) / *wall;
}

std::optional<double> ProcessorShare(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string stat = ReadLine("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return std::nullopt;
    return ProcessorShareFromStat(stat, Uptime(), sysconf(_SC_CLK_TCK));
}

std::optional<double> RunQueueShareFromProc(const std::string& stat, const std::string& schedstat,
                                            double uptime, long ticksPerSecond) {
    const std::optional<StatTimes> times = ReadStat(stat);
    if (!times) return std::nullopt;
    const std::optional<double> wall = Wall(*times, uptime, ticksPerSecond);
    std::istringstream fields(schedstat);
    double onCpu = -1, waiting = -1;
    // onCpu is read only to reach the second number.
    if (!wall || !(fields >> onCpu >> waiting) || waiting < 0) return std::nullopt;
    // Nanoseconds to seconds: 2e9 waiting over 10 s of wall time is 0.2.
    return waiting / 1e9 / *wall;
}

std::optional<double> RunQueueShare(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = ReadLine(base + "/stat");
    const std::string schedstat = ReadLine(base + "/schedstat");
    if (stat.empty() || schedstat.empty()) return std::nullopt;
    return RunQueueShareFromProc(stat, schedstat, Uptime(), sysconf(_SC_CLK_TCK));
}

}  // namespace coordinator
