#pragma once

#include <string>

namespace coordinator {

// Before a run joins the daemon in PVM_TMP, under DaemonLock: a marker of a daemon that is no
// longer the one in the address file is dropped (that daemon is someone else's); a daemon that
// tabu48 runs started and that every one of them has left without halting it (killed, say) is
// ended with the tasks it started, and its files and theirs are removed. Returns the line that
// tells what was cleared, "" when nothing was.
std::string ClearDaemonOfDeadRuns();

}  // namespace coordinator
