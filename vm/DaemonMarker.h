#pragma once

#include <optional>
#include <string>
#include <vector>

// Two tabu48 runs of one user share PVM's one daemon per PVM_TMP. The marker beside the daemon
// file says that a tabu48 run started the daemon, and which runs are in it, so that the last run
// to leave halts it and a run that finds it left by dead runs can clean it up. A daemon without a
// marker is the user's own and is never halted. Plain POSIX, no PVM call.

namespace coordinator {

struct DaemonMarker {
    int daemon = 0;         // the daemon's process id
    std::vector<int> runs;  // the coordinators in it (a run's process id, once each)
};

// $PVM_TMP/pvmd.<uid>.tabu48
std::string MarkerFile();
// nullopt when there is none, or it is not one of ours (then the daemon counts as the user's).
std::optional<DaemonMarker> ReadMarker();
// What makes the marker file there one ReadMarker cannot trust (e.g. "belongs to uid 1000, not to
// this user (uid 0)"); "" when there is none, or it is one of ours.
std::string MarkerProblem();
// Written whole or not at all; false when it could not be.
bool WriteMarker(const DaemonMarker& marker);
void RemoveMarker();
std::string MarkerText(const DaemonMarker& marker);
std::optional<DaemonMarker> ParseMarker(const std::string& text);

// A live tabu48 process (its name, not only its pid: pids are reused).
bool IsTabu48Run(int pid);
// The runs of the marker still alive, but for except.
std::vector<int> LiveRuns(const DaemonMarker& marker, int except);
// The live processes whose parent is pid: the tasks a local daemon started.
std::vector<int> ChildrenOf(int pid);
// Waits until none of pids runs, up to seconds; the ones still running.
std::vector<int> AwaitEnd(const std::vector<int>& pids, double seconds);

// Held while a run joins, starts, leaves or halts the shared daemon, so that what it reads of the
// daemon, its tasks and the marker stays true until it has acted on it ($PVM_TMP/pvmd.<uid>.lock,
// flock). On release the file goes when no marker is left, so an idle PVM_TMP holds nothing of
// ours; a run waiting on the removed file notices and takes the new one.
class DaemonLock {
public:
    DaemonLock();
    ~DaemonLock();
    DaemonLock(const DaemonLock&) = delete;
    DaemonLock& operator=(const DaemonLock&) = delete;
    // False when the file could not be made or locked within the wait: the run goes on unlocked.
    bool Held() const { return fd_ >= 0; }
    static std::string Path();

private:
    int fd_ = -1;
};

}  // namespace coordinator
