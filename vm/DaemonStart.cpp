#include "vm/DaemonStart.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "vm/DaemonFiles.h"
#include "vm/DaemonMarker.h"

namespace coordinator {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PVM_TMP a process was started with, as PVM reads it (unset or empty: /tmp).
std::string PvmTmpOf(int pid) {
    const std::string environ = ReadAll("/proc/" + std::to_string(pid) + "/environ");
    const std::string name = "PVM_TMP=";
    for (std::string::size_type at = 0; at < environ.size();) {
        const std::string::size_type end = environ.find('\0', at);
        const std::string entry =
            environ.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.rfind(name, 0) == 0 && entry.size() > name.size())
            return entry.substr(name.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "/tmp";
}

bool IsDaemonOfOurs(int pid) {
    struct stat info {};
    const std::string base = "/proc/" + std::to_string(pid);
    if (stat(base.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
    return ReadAll(base + "/comm") == "pvmd\n" && IsRunning(pid) && PvmTmpOf(pid) == PvmTmp();
}

// pvm_start_pvmd's launcher forks the daemon and returns before the daemon has replaced itself
// with pvmd: until then it is a copy of this program that is no child of ours, found by its
// program file and process group (forked, its environment reads as ours).
bool IsLaunchedCopyOfOurs(int pid) {
    if (pid == getpid() || getpgid(pid) != getpgrp()) return false;
    struct stat info {
    }, self{};
    const std::string base = "/proc/" + std::to_string(pid);
    if (stat(base.c_str(), &info) != 0 || info.st_uid != getuid()) return false;
    if (stat((base + "/exe").c_str(), &info) != 0 || stat("/proc/self/exe", &self) != 0)
        return false;
    return info.st_dev == self.st_dev && info.st_ino == self.st_ino && IsRunning(pid) &&
           PvmTmpOf(pid) == PvmTmpOf(getpid());
}

}  // namespace

std::vector<int> DaemonStarters() {
    std::vector<int> starters = ChildrenOf(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return starters;
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid > 0 && (IsDaemonOfOurs(pid) || IsLaunchedCopyOfOurs(pid))) starters.push_back(pid);
    }
    closedir(proc);
    std::sort(starters.begin(), starters.end());
    starters.erase(std::unique(starters.begin(), starters.end()), starters.end());
    return starters;
}

int AwaitStartedDaemon(double seconds, const std::function<std::vector<int>()>& starters,
                       const std::function<int()>& daemon) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(seconds));
    // The launcher's copy in the middle of its exec reads as neither itself nor the daemon: one
    // look that finds no starter may fall in that moment, so only a second one, a little later,
    // ends the wait.
    int emptyLooks = 0;
    for (;;) {
        if (const int pid = daemon ? daemon() : DaemonPid(); pid > 0) return pid;
        emptyLooks = (starters ? starters() : DaemonStarters()).empty() ? emptyLooks + 1 : 0;
        if (emptyLooks >= 2 || Clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DaemonFileLimit::DaemonFileLimit() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0 || saved_.rlim_cur <= kDaemonFiles) return;
    rlimit lower = saved_;
    lower.rlim_cur = kDaemonFiles;
    lowered_ = setrlimit(RLIMIT_NOFILE, &lower) == 0;
}

DaemonFileLimit::~DaemonFileLimit() {
    if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
}

}  // namespace coordinator
