#include "vm/DaemonMarker.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "vm/DaemonFiles.h"

namespace coordinator {

namespace {

// A run that halts a daemon holds the lock until the daemon is gone: seconds at most. Longer
// means a run stuck in PVM; going on unlocked is then better than waiting for ever.
constexpr double kLockWait = 30;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string MarkerFile() { return DaemonFile() + ".tabu48"; }

std::string MarkerText(const DaemonMarker& marker) {
    std::string text = "daemon " + std::to_string(marker.daemon) + "\n";
    for (const int run : marker.runs) text += "run " + std::to_string(run) + "\n";
    return text;
}

std::optional<DaemonMarker> ParseMarker(const std::string& text) {
    DaemonMarker marker;
    std::istringstream lines(text);
    std::string word;
    long value = 0;
    while (lines >> word) {
        if (!(lines >> value) || value <= 0 || value > 0x7fffffff) return std::nullopt;
        if (word == "daemon" && marker.daemon == 0) {
            marker.daemon = static_cast<int>(value);
        } else if (word == "run") {
            if (std::find(marker.runs.begin(), marker.runs.end(), value) == marker.runs.end())
                marker.runs.push_back(static_cast<int>(value));
        } else {
            return std::nullopt;
        }
    }
    if (marker.daemon == 0) return std::nullopt;
    return marker;
}

// PVM_TMP may be a folder others can write to: a marker is ours only as a plain file of this
// user's, never through a link.
std::optional<DaemonMarker> ReadMarker() {
    struct stat info {};
    if (lstat(MarkerFile().c_str(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode) || info.st_uid != getuid()) return std::nullopt;
    return ParseMarker(ReadAll(MarkerFile()));
}

std::string MarkerProblem() {
    struct stat info {};
    const std::string file = MarkerFile();
    if (lstat(file.c_str(), &info) != 0) return "";
    if (S_ISLNK(info.st_mode)) return "is a symbolic link, not a marker of tabu48's";
    if (!S_ISREG(info.st_mode)) return "is not a plain file, not a marker of tabu48's";
    if (info.st_uid != getuid())
        return "belongs to uid " + std::to_string(info.st_uid) + ", not to this user (uid " +
               std::to_string(getuid()) + ")";
    if (access(file.c_str(), R_OK) != 0)
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    if (!ParseMarker(ReadAll(file))) return "does not hold what tabu48 writes there";
    return "";
}

bool WriteMarker(const DaemonMarker& marker) {
    const std::string file = MarkerFile(), fresh = file + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string text = MarkerText(marker);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written || rename(fresh.c_str(), file.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

void RemoveMarker() { unlink(MarkerFile().c_str()); }

bool IsTabu48Run(int pid) {
    if (pid <= 0 || !IsRunning(pid)) return false;
    return ReadAll("/proc/" + std::to_string(pid) + "/comm").rfind("tabu48", 0) == 0;
}

std::vector<int> LiveRuns(const DaemonMarker& marker, int except) {
    std::vector<int> live;
    for (const int run : marker.runs) {
        if (run != except && IsTabu48Run(run)) live.push_back(run);
    }
    return live;
}

std::vector<int> ChildrenOf(int pid) {
    std::vector<int> children;
    if (pid <= 0) return children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = readdir(proc)) {
        const int child = std::atoi(entry->d_name);
        if (child <= 0) continue;
        // The parent is the field after the state, which follows the name's closing bracket.
        const std::string stat = ReadAll("/proc/" + std::to_string(child) + "/stat");
        const std::string::size_type close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        if (std::atoi(stat.c_str() + close + 4) == pid) children.push_back(child);
    }
    closedir(proc);
    std::sort(children.begin(), children.end());
    return children;
}

namespace {

// Waits up to milliseconds for pid to end. The kernel tells the moment through a descriptor of
// the process (Linux 5.3 on), also of one that is no child of ours, such as a daemon; without
// one, the caller looks again after a short sleep.
void AwaitOneEnd(int pid, int milliseconds) {
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        poll(&ended, 1, milliseconds);
        close(fd);
        return;
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 10)));
}

}  // namespace

std::vector<int> AwaitEnd(const std::vector<int>& pids, double seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(seconds));
    for (;;) {
        std::vector<int> running;
        for (const int pid : pids) {
            if (pid > 0 && IsRunning(pid)) running.push_back(pid);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (running.empty() || left <= 0) return running;
        AwaitOneEnd(running.front(), static_cast<int>(std::min<long long>(left, 1000)) + 1);
    }
}

std::string DaemonLock::Path() { return DaemonFile() + ".lock"; }

DaemonLock::DaemonLock() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(kLockWait));
    const std::string path = Path();
    while (Clock::now() < until) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        struct stat held {
        }, named{};
        // Locked, and still the file of that name: the holder before us may have removed it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
            stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        close(fd);
    }
}

DaemonLock::~DaemonLock() {
    if (fd_ < 0) return;
    if (access(MarkerFile().c_str(), F_OK) != 0) unlink(Path().c_str());
    close(fd_);
}

}  // namespace coordinator
