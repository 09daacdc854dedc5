#pragma once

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

}  // namespace coordinator
