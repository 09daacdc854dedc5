#pragma once

#include <string>
#include <vector>

// The files a PVM daemon and its tasks leave in PVM_TMP, and the processes behind them: plain
// POSIX, no PVM call, so that tests need no daemon.

namespace coordinator {

// Sets PVM_ROOT when unset and, for root, PVM_ALLOW_ROOT=yes when unset (PVM refuses root
// otherwise). Returns what it set, for --verbose. Call before the daemon is joined.
std::vector<std::string> PrepareEnvironment();

// $PVM_TMP (default /tmp).
std::string PvmTmp();
// $PVM_TMP/pvmd.<uid>: where a running daemon leaves its address.
std::string DaemonFile();
// The first line of DaemonFile: the daemon's socket; "" when there is none.
std::string DaemonAddress();

// The process id in the socket name of the address file, whether that process runs or not; 0
// when there is no file or no such name.
int AddressPid();

// The process id of the local daemon, read from the socket name in its address file; 0 when
// it cannot be told (no file, or no pvmd process by that id). Only for ending it by force.
int DaemonPid();

// A task that is killed leaves its socket ($PVM_TMP/pvmtmp<pid>.<n>) behind; removes those
// of a local task that has ended.
void RemoveTaskFiles(int pid);
// Removes the socket files in PVM_TMP of every task that is no longer running, whoever started it:
// tasks killed outright (workers of a relay killed at a crowded end) leave theirs behind.
void RemoveFilesOfEndedTasks();

// Alive and not a zombie: a daemon that died is left unreaped by whoever adopted it.
bool IsRunning(int pid);

// After the daemon this program started was halted: a daemon that died on its own could not
// clean up, and its address file would block the next run. Waits up to a second for the file
// to go; when the daemon named in it (started as startedPid, 0 if not known) is gone by then, its
// socket, the file and this program's own task files are removed.
void ClearDeadDaemonFiles(int startedPid);

}  // namespace coordinator
