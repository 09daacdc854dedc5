#pragma once

#include <functional>
#include <string>
#include <vector>

namespace coordinator {

// The tids of the daemon's tasks that no tabu48 run that is gone can have left there: started by
// hand (the user's pvm console, the user's programs), or by such a task that is still there.
using TasksOfOthers = std::function<std::vector<int>()>;

// Before a run joins the daemon in PVM_TMP, under DaemonLock: a marker of a daemon that is no
// longer the one in the address file is dropped (that daemon is someone else's); a daemon that
// tabu48 runs started and that every one of them has left without halting it (killed, say) is
// ended with the tasks it started, and its files and theirs are removed, unless others() names a
// task of someone else's in it: then it stays, marked, for the last to leave to halt. Returns the
// line that tells what was cleared or kept, or what is wrong with a marker that cannot be trusted
// (the daemon it stands beside is then taken for the user's); "" when there is nothing to tell.
std::string ClearDaemonOfDeadRuns(const TasksOfOthers& others = {});

}  // namespace coordinator
