#pragma once

#include <sys/resource.h>

#include <functional>
#include <vector>

// A signal (the user stopping the run) cuts short pvm_start_pvmd's wait for the daemon it starts,
// but not the start itself: the daemon comes up all the same a moment later, and with nobody
// knowing of it, it would outlive the run. Plain POSIX, no PVM call.

namespace coordinator {

// The processes that may still bring a daemon up in this PVM_TMP: this user's pvmd processes that
// keep their files there, this program's own children (pvm_start_pvmd's launcher, before it
// has started the daemon), and the copies of this program the launcher forked that have not yet
// become the daemon.
std::vector<int> DaemonStarters();

// After a start of the daemon that failed: waits, up to seconds, while a daemon may still be
// coming up. The daemon's process id once its address file names it; 0 when none came.
// `starters` and `daemon` look the processes and the address file up (DaemonStarters and
// DaemonPid unless given).
int AwaitStartedDaemon(double seconds, const std::function<std::vector<int>()>& starters = {},
                       const std::function<int()>& daemon = {});

// Descriptors a daemon this program starts may hold open: room for the workers of several runs
// at their most, each with a socket and its output's pipes, and the daemon's own.
constexpr rlim_t kDaemonFiles = 2048;

// While it lives, this process's limit of open files is at most kDaemonFiles, and the daemon
// started meanwhile inherits that limit. pvm_start_pvmd's launcher, the daemon as it starts, and
// the daemon again for every task it spawns, each close every descriptor below the limit one
// call at a time: under a limit of tens of thousands that is tens of milliseconds a process.
// A lower limit is kept as it is; the hard limit is never touched.
class DaemonFileLimit {
public:
    DaemonFileLimit();
    ~DaemonFileLimit();
    DaemonFileLimit(const DaemonFileLimit&) = delete;
    DaemonFileLimit& operator=(const DaemonFileLimit&) = delete;

private:
    rlimit saved_{};
    bool lowered_ = false;
};

}  // namespace coordinator
