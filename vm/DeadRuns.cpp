#include "vm/DeadRuns.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "vm/DaemonFiles.h"
#include "vm/DaemonMarker.h"

namespace coordinator {

namespace {

// SIGTERM first, so that a daemon ends its tasks and removes its files itself; SIGKILL for what
// is still there after seconds.
void End(const std::vector<int>& pids, double seconds) {
    for (const int pid : pids) kill(pid, SIGTERM);
    for (const int pid : AwaitEnd(pids, seconds)) kill(pid, SIGKILL);
    AwaitEnd(pids, 2);
}

std::string Pids(const std::vector<int>& pids) {
    std::string text;
    for (const int pid : pids) text += (text.empty() ? "" : ", ") + std::to_string(pid);
    return text;
}

std::string Tids(const std::vector<int>& tids) {
    std::string text;
    for (const int tid : tids) {
        char one[16];
        std::snprintf(one, sizeof one, "t%x", static_cast<unsigned>(tid));
        text += (text.empty() ? "" : ", ") + std::string(one);
    }
    return text;
}

// A marker file that is there but cannot be trusted says nothing of who started the daemon: it is
// left to the user, and the user is told.
std::string UntrustedMarker() {
    const std::string problem = MarkerProblem();
    const int daemon = DaemonPid();
    if (problem.empty() || daemon == 0) return "";
    return MarkerFile() + " " + problem + ": the PVM daemon " + std::to_string(daemon) + " (" +
           DaemonFile() + ") is taken for one you started, joined and left running; if no run " +
           "of yours is in it, halt it (pvm's halt) and remove " + MarkerFile();
}

}  // namespace

std::string ClearDaemonOfDeadRuns(const TasksOfOthers& others) {
    const std::optional<DaemonMarker> marker = ReadMarker();
    if (!marker) return UntrustedMarker();
    if (AddressPid() != marker->daemon) {
        RemoveMarker();
        return "";
    }
    const std::vector<int>& runs = marker->runs;
    if (std::find(runs.begin(), runs.end(), getpid()) != runs.end() ||
        !LiveRuns(*marker, getpid()).empty())
        return "";
    const std::string file = DaemonFile(), address = DaemonAddress();
    const std::string who = "the PVM daemon " + std::to_string(marker->daemon) + " (" + file +
                            ") of a tabu48 run that is gone" +
                            (runs.empty() ? "" : " (pid " + Pids(runs) + ")");
    std::string line;
    // Only a pvmd is ended: the pid may have gone to another process since.
    if (DaemonPid() == marker->daemon) {
        if (const std::vector<int> kept = others ? others() : std::vector<int>{}; !kept.empty())
            return who + " holds " + std::to_string(kept.size()) +
                   (kept.size() == 1 ? " task" : " tasks") + " not started by tabu48 (" +
                   Tids(kept) + "); left it running, and joining it";
        const std::vector<int> tasks = ChildrenOf(marker->daemon);
        End({marker->daemon}, 5);
        End(tasks, 3);
        for (const int task : tasks) RemoveTaskFiles(task);
        line = who + " was still running" +
               (tasks.empty()
                    ? "; ended it"
                    : " with " + std::to_string(tasks.size()) +
                          (tasks.size() == 1 ? " task; ended both" : " tasks; ended them all")) +
               ", and starting afresh";
    } else {
        line = "removed the files left by " + who;
    }
    for (const int run : runs) RemoveTaskFiles(run);
    if (!address.empty() && address[0] == '/') unlink(address.c_str());
    unlink(file.c_str());
    RemoveMarker();
    return line;
}

}  // namespace coordinator
